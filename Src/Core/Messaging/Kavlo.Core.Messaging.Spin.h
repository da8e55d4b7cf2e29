#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <chrono>
#include <mutex>

namespace Kavlo {

// Spinning, for waits that another running thread usually ends within
// microseconds, where sleeping and being woken would cost two system calls
// and a trip through the scheduler. The processor is never given up while
// spinning, and a spin never outlasts its bound.
class KAVLO_API TSpin
{
public:
  // Spins until done() answers true or bound has passed; answers whether
  // done() answered true.
  template <class TDone>
  static bool Until(std::chrono::nanoseconds bound, TDone done)
  {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      for (int i = 0; i < ChecksPerClockRead; ++i) {
        if (done())
          return true;
        Relax();
      }
      if (std::chrono::steady_clock::now() >= deadline)
        return done();
    }
  }

  TSpin() = delete;

private:
  static constexpr int ChecksPerClockRead = 32;

  // Tells the processor this is a spin loop: it eases off the memory bus and
  // the sibling hardware thread.
  static void Relax()
  {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
};

// A mutex for critical sections of a few instructions that two busy threads
// share: lock() spins for at most LockSpin while the other holds it, and only
// then blocks, so a brief collision costs neither thread a system call.
class KAVLO_API TSpinningMutex
{
public:
  static constexpr std::chrono::microseconds LockSpin{5};

  // Standard mutex members; try_lock and unlock never block.
  void lock();
  bool try_lock() { return FMutex.try_lock(); }
  void unlock() { FMutex.unlock(); }

private:
  std::mutex FMutex;
};

} // namespace Kavlo
