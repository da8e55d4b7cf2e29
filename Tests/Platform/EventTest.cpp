#include "Platform/Kavlo.Platform.Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Kavlo::Platform;

TEST(Event, ManualResetStaysSignalledUntilReset)
{
  TEvent event(true, false);
  EXPECT_EQ(event.WaitFor(10), TWaitResult::wrTimeout);
  event.SetEvent();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
}

TEST(Event, AutoResetReleasesOneWaiterPerSignal)
{
  TEvent event(false, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (event.WaitFor(5000) == TWaitResult::wrSignaled)
        ++released;
    });
  for (int i = 0; i < 3; ++i) {
    event.SetEvent();
    while (released.load() < i + 1)
      std::this_thread::yield();
    EXPECT_FALSE(event.IsSet());
  }
  for (std::thread& waiter : waiters)
    waiter.join();
  EXPECT_EQ(released.load(), 3);
}
