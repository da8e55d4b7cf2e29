/*
 * Implements the event as a flag under a mutex, with a condition variable for the waiters, and
 * numbers threads from a shared counter.
 */
#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>

namespace Kavlo::Platform {

std::uint32_t CurrentThreadNumber()
{
  static std::atomic<std::uint32_t> last = 0;
  thread_local const std::uint32_t number = [] {
    std::uint32_t next = 0;
    // After 0xFFFFFFFF the counter wraps to 0, which TSmallRecursiveLock uses for "no owner", so
    // another number is drawn.
    while (next == 0)
      next = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return next;
  }();
  return number;
}

void TEvent::SetEvent()
{
  {
    std::lock_guard lock(FLock);
    FSignaled = true;
  }
  if (FManualReset)
    FChanged.notify_all();
  else
    FChanged.notify_one();
}

void TEvent::ResetEvent()
{
  std::lock_guard lock(FLock);
  FSignaled = false;
}

bool TEvent::IsSet() const
{
  std::lock_guard lock(FLock);
  return FSignaled;
}

TWaitResult TEvent::WaitFor(std::uint32_t timeoutMs)
{
  std::unique_lock lock(FLock);
  const auto signaled = [this] { return FSignaled; };
  if (timeoutMs == INFINITE)
    FChanged.wait(lock, signaled);
  else if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), signaled))
    return TWaitResult::wrTimeout;
  // Cleared under the same lock that saw the flag set, so a single waiter consumes the signal.
  if (!FManualReset)
    FSignaled = false;
  return TWaitResult::wrSignaled;
}

} // namespace Kavlo::Platform
