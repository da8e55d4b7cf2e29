#include "Core/CustomActions/Kavlo.Core.CustomActions.TimeoutMonitor.h"

#include <algorithm>
#include <chrono>

namespace Kavlo {

TTimeoutMonitorThread::TTimeoutMonitorThread(IZBTimeoutTargetPtr target)
  : FThread(&TTimeoutMonitorThread::Execute, this, std::move(target))
{}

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
  using Clock = std::chrono::steady_clock;
  const std::int64_t minutes = std::max<std::int32_t>(0, target->GetTimeoutMinutes());
  const std::chrono::milliseconds wait(minutes * 60000);
  // Thousands of years of minutes do not fit the clock: such a deadline is
  // never reached.
  const Clock::time_point start = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - start);
  const Clock::time_point deadline = wait < room ? start + wait : Clock::time_point::max();
  bool timedOut = false;
  {
    // Waits an hour at most at a time: a far deadline is never handed to
    // the platform's wait in one piece.
    std::unique_lock lock(FLock);
    while (!FTerminated) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) {
        timedOut = true;
        break;
      }
      FWake.wait_until(lock, std::min(deadline, now + std::chrono::hours(1)));
    }
  }
  if (timedOut)
    target->DoTimeout();
  target.reset();
}

} // namespace Kavlo
