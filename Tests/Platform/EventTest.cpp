#include "Platform/Kavlo.Platform.Event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>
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

// Six threads that take the lock by turns, most of them finding it held,
// each adding one a round to a plain counter that only the lock guards; a
// recursive lock is taken again inside. Gives the count they reached.
template <class TLock>
long long CountedByTurns(int rounds)
{
  TLock lock;
  long long counter = 0;
  constexpr int Threads = 6;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < Threads; ++thread)
    threads.emplace_back([&] {
      for (int round = 0; round < rounds; ++round) {
        std::lock_guard guard(lock);
        const long long seen = counter;
        if (round % 64 == 0)
          std::this_thread::yield(); // holds the lock long enough for others to queue
        if constexpr (std::is_same_v<TLock, TSmallRecursiveLock>) {
          std::lock_guard inner(lock);
          counter = seen + 1;
        } else {
          counter = seen + 1;
        }
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  return counter;
}

// No update is lost: the waiters sleep and each unlock wakes one.
TEST(SmallLock, ContendedThreadsTakeItByTurns)
{
  EXPECT_EQ(CountedByTurns<TSmallLock>(20000), 6LL * 20000);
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

// The holder takes the recursive lock again without waiting; another thread
// gets it only after the holder's last unlock, and then sees what it wrote.
TEST(SmallRecursiveLock, TheHolderReentersAndOthersWaitForItsLastUnlock)
{
  TSmallRecursiveLock lock;
  std::atomic<bool> taken = false;
  int value = 0;
  int seen = -1;
  lock.lock();
  lock.lock();
  std::thread waiter([&] {
    std::lock_guard guard(lock);
    taken = true;
    seen = value;
  });
  lock.unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken.load()) << "one unlock of two lets go";
  value = 42;
  lock.unlock();
  waiter.join();
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(seen, 42);
}

// Threads that take the recursive lock nested, by turns, lose no update.
TEST(SmallRecursiveLock, ContendedThreadsTakeItNestedByTurns)
{
  EXPECT_EQ(CountedByTurns<TSmallRecursiveLock>(10000), 6LL * 10000);
}

// Each thread keeps one number of its own, never 0.
TEST(SmallRecursiveLock, ThreadNumbersAreStableAndDistinct)
{
  const std::uint32_t mine = CurrentThreadNumber();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(CurrentThreadNumber(), mine);
  std::vector<std::uint32_t> others(4);
  std::vector<std::thread> threads;
  for (std::uint32_t& other : others)
    threads.emplace_back([&other] { other = CurrentThreadNumber(); });
  for (std::thread& thread : threads)
    thread.join();
  others.push_back(mine);
  std::sort(others.begin(), others.end());
  EXPECT_EQ(std::adjacent_find(others.begin(), others.end()), others.end());
  EXPECT_NE(others.front(), 0u);
}
