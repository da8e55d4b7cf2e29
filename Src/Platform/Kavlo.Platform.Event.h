#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Kavlo::Platform {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

// An event as the Windows kernel has it: a manual-reset event stays signalled
// until reset; an auto-reset event releases one waiter and resets itself.
class KAVLO_API TEvent
{
public:
  TEvent(bool manualReset, bool initialState) : FManualReset(manualReset), FSignaled(initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  // Signal the event and clear it. Never raise.
  void SetEvent();
  void ResetEvent();
  // Waits at most timeoutMs milliseconds (INFINITE: without limit).
  // wrSignaled (an auto-reset event is cleared again) or wrTimeout.
  TWaitResult WaitFor(std::uint32_t timeoutMs = INFINITE);
  // Whether the event is signalled now. Never raises.
  bool IsSet() const;

private:
  const bool FManualReset;
  bool FSignaled;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
};

} // namespace Kavlo::Platform
