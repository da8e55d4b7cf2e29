#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <mutex>

namespace Kavlo {

// A re-entrant critical section for hosts and packages, 128 bytes and
// aligned to them, so two instances never share a processor cache line.
// Usable with std::lock_guard. Nothing inside the engine makes one.
class KAVLO_API TCriticalSection
{
public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Acquire();
  void Release();
  void Enter() { Acquire(); }
  void Leave() { Release(); }
  bool TryEnter();

  void lock() { Acquire(); }
  void unlock() { Release(); }
  bool try_lock() { return TryEnter(); }

private:
  alignas(128) std::recursive_mutex FSection;
};

static_assert(sizeof(TCriticalSection) == 128 && alignof(TCriticalSection) == 128);

} // namespace Kavlo
