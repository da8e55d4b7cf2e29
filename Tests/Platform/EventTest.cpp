#include "Platform/Kavlo.Platform.Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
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

// Threads that take the lock by turns, most of them finding it held, lose
// no update of what it guards: the waiters sleep and each unlock wakes one.
TEST(SmallLock, ContendedThreadsTakeItByTurns)
{
  TSmallLock lock;
  long long counter = 0; // plain on purpose: only the lock orders the writes
  constexpr int Threads = 6;
  constexpr int Rounds = 20000;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < Threads; ++thread)
    threads.emplace_back([&] {
      for (int round = 0; round < Rounds; ++round) {
        std::lock_guard guard(lock);
        const long long seen = counter;
        if (round % 64 == 0)
          std::this_thread::yield(); // holds the lock long enough for others to queue
        counter = seen + 1;
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(counter, static_cast<long long>(Threads) * Rounds);
}

// A thread that waits for a held lock sees what the holder wrote before
// letting go.
TEST(SmallLock, AWaiterSeesWhatTheHolderWrote)
{
  TSmallLock lock;
  int value = 0;
  int seen = -1;
  lock.lock();
  std::thread waiter([&] {
    std::lock_guard guard(lock);
    seen = value;
  });
  value = 42;
  lock.unlock();
  waiter.join();
  EXPECT_EQ(seen, 42);
}
