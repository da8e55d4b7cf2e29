#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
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

// A mutex of four bytes, for objects that a project holds by the hundred
// thousand and whose lock is seldom contended: an uncontended lock and
// unlock are one atomic operation each, and a waiter sleeps rather than
// spins. Not re-entrant; usable with std::lock_guard.
class TSmallLock
{
public:
  TSmallLock() = default;
  TSmallLock(const TSmallLock&) = delete;
  TSmallLock& operator=(const TSmallLock&) = delete;

  void lock()
  {
    std::uint32_t expected = Unlocked;
    if (FState.compare_exchange_strong(expected, Locked, std::memory_order_acquire, std::memory_order_relaxed))
      return;
    // Marked contended while anyone waits, so that the unlock wakes one.
    while (FState.exchange(Contended, std::memory_order_acquire) != Unlocked)
      FState.wait(Contended, std::memory_order_relaxed);
  }

  void unlock()
  {
    if (FState.exchange(Unlocked, std::memory_order_release) == Contended)
      FState.notify_one();
  }

private:
  static constexpr std::uint32_t Unlocked = 0;
  static constexpr std::uint32_t Locked = 1;
  static constexpr std::uint32_t Contended = 2;
  std::atomic<std::uint32_t> FState = Unlocked;
};

// A number for the calling thread, never 0: each thread gets its own when it
// first asks, and no two threads share one until four billion have asked.
KAVLO_API std::uint32_t CurrentThreadNumber();

// A re-entrant TSmallLock of twelve bytes: the thread that holds it may take
// it again, and lets go at its last unlock. For the monitors of objects that
// a project holds by the hundred thousand.
class TSmallRecursiveLock
{
public:
  TSmallRecursiveLock() = default;
  TSmallRecursiveLock(const TSmallRecursiveLock&) = delete;
  TSmallRecursiveLock& operator=(const TSmallRecursiveLock&) = delete;

  void lock()
  {
    // Only this thread ever stores its own number, so a relaxed read of it
    // tells whether this thread holds the lock.
    const std::uint32_t self = CurrentThreadNumber();
    if (FOwner.load(std::memory_order_relaxed) == self) {
      ++FDepth;
      return;
    }
    FLock.lock();
    FOwner.store(self, std::memory_order_relaxed);
    FDepth = 1;
  }

  void unlock()
  {
    if (--FDepth != 0)
      return;
    FOwner.store(NoOwner, std::memory_order_relaxed);
    FLock.unlock();
  }

private:
  static constexpr std::uint32_t NoOwner = 0;
  TSmallLock FLock;
  std::uint32_t FDepth = 0; // guarded by FLock
  std::atomic<std::uint32_t> FOwner = NoOwner;
};

} // namespace Kavlo::Platform
