#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>

namespace Kavlo::Platform {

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
  if (!FManualReset)
    FSignaled = false;
  return TWaitResult::wrSignaled;
}

} // namespace Kavlo::Platform
