#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.TimeoutMonitor.h"

#include <algorithm>
#include <chrono>

namespace Kavlo {

TTimeoutMonitorThread::TTimeoutMonitorThread(IZBTimeoutTargetPtr target)
  : FThread(&TTimeoutMonitorThread::Execute, this, std::move(target))
{
}

TTimeoutMonitorThread::~TTimeoutMonitorThread()
{
  Terminate();
  // A target that drops the watchdog from DoTimeout runs on its thread,
  // which touches nothing of the watchdog after the call.
  if (FThread.joinable() && FThread.get_id() == std::this_thread::get_id())
    FThread.detach();
  WaitFor();
}

void TTimeoutMonitorThread::Terminate()
{
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FWake.notify_all();
}

void TTimeoutMonitorThread::WaitFor()
{
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
}

void TTimeoutMonitorThread::Execute(IZBTimeoutTargetPtr target)
{
  const std::int64_t minutes = std::max<std::int32_t>(0, target->GetTimeoutMinutes());
  const auto wait = std::chrono::milliseconds(minutes * 60000);
  bool timedOut = false;
  {
    std::unique_lock lock(FLock);
    timedOut = !FWake.wait_for(lock, wait, [this] { return FTerminated; });
  }
  if (timedOut)
    target->DoTimeout();
  target.reset();
}

} // namespace Kavlo
