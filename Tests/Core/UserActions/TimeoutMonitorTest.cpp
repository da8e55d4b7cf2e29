/*
 * Runs the timeout watchdog against a target that counts its calls. The target's lock and
 * condition let the test thread wait for a call made on the watchdog's thread. The tests cover a
 * time already used up, a watchdog stopped early and one destroyed while waiting, and each also
 * checks by use_count that no reference to the target is left.
 */
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.TimeoutMonitor.h"

#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <mutex>

namespace {

using namespace Kavlo;

// Counts the time-outs it is told of.
class TCountingTarget : public TWeakReferencedObject, public virtual IZBTimeoutTarget
{
public:
  explicit TCountingTarget(std::int32_t minutes) : Minutes(minutes) {}

  std::int32_t GetTimeoutMinutes() override { return Minutes; }
  void DoTimeout() override
  {
    {
      std::lock_guard lock(Lock);
      ++Timeouts;
    }
    Told.notify_all();
  }
  void WaitForTimeout()
  {
    std::unique_lock lock(Lock);
    // Testing the count first means that a time-out told before this wait began is not missed.
    Told.wait(lock, [&] { return Timeouts > 0; });
  }
  int TimeoutCount()
  {
    std::lock_guard lock(Lock);
    return Timeouts;
  }

  const std::int32_t Minutes;
  std::mutex Lock;
  std::condition_variable Told;
  int Timeouts = 0;
};

TEST(TimeoutMonitorTest, NoMinutesLeftTellsTheTargetAtOnceAndLetsItGo)
{
  for (const std::int32_t minutes : {0, -5, INT_MIN}) {
    const auto target = std::make_shared<TCountingTarget>(minutes);
    TTimeoutMonitorThread monitor(target);
    target->WaitForTimeout();
    // The target is told before the thread has ended. Without this wait the watchdog could still
    // hold its reference and use_count could be 2.
    monitor.WaitFor();
    EXPECT_EQ(target->TimeoutCount(), 1) << minutes;
    EXPECT_EQ(target.use_count(), 1) << "the watchdog released its target, " << minutes;
  }
}

TEST(TimeoutMonitorTest, AWatchdogStoppedBeforeItsTimeNeverCallsTheTarget)
{
  // INT_MAX minutes overflow 32 bits of milliseconds.
  for (const std::int32_t minutes : {1, INT_MAX}) {
    // INT_MAX times 60000 wraps to -60000 in 32 bits, which would look like no time left and call
    // the target at once.
    const auto target = std::make_shared<TCountingTarget>(minutes);
    {
      TTimeoutMonitorThread monitor(target);
      monitor.Terminate();
      monitor.WaitFor();
    }
    EXPECT_EQ(target->TimeoutCount(), 0) << minutes;
    EXPECT_EQ(target.use_count(), 1) << minutes;
  }
}

TEST(TimeoutMonitorTest, DestroyingAWaitingWatchdogEndsItsWait)
{
  const auto target = std::make_shared<TCountingTarget>(INT_MAX);
  // Neither Terminate nor WaitFor is called here, so the destructor alone has to end a wait of
  // some 4000 years.
  std::make_unique<TTimeoutMonitorThread>(target).reset();
  EXPECT_EQ(target->TimeoutCount(), 0);
  EXPECT_EQ(target.use_count(), 1);
}

} // namespace
