/*
 * Exercises a lock addressed by name, with letter case ignored, and the re-entrant critical
 * section. The list tests lock and unlock a TZBLockList of their own, often from a second thread,
 * and read GetCount to see how many names are still on record. A name stays on record until it has
 * been unlocked as often as it was locked. The process-wide list and TCriticalSection are checked
 * on their own at the end.
 */
#include "Core/Classes/Kavlo.Core.Classes.CriticalSection.h"
#include "Core/Classes/Kavlo.Core.Classes.LockList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace Kavlo;
using namespace std::chrono_literals;

namespace {

// Safety net for a wait that must end; the outcome is asserted, not the time.
constexpr auto MustEndWithin = 30s;

} // namespace

TEST(LockList, NestsOnOneThreadAndExcludesOtherThreads)
{
  TZBLockList locks;
  // Mirrors how many holds the main thread still has. The other thread copies it while owning the
  // lock, so a copied 2 or 1 would prove that it got in too early.
  std::atomic<int> mainDepth{2};
  locks.Lock("Action-1");
  locks.Lock("ACTION-1"); // same name, other case

  std::atomic<int> depthSeen{-1};
  std::thread other([&] {
    locks.Lock("action-1");
    depthSeen = mainDepth.load();
    locks.Unlock("action-1");
  });

  // Lowered before the matching Unlock, not after it; otherwise the other thread could get the
  // lock and still read the old depth.
  mainDepth = 1;
  locks.Unlock("action-1");
  EXPECT_EQ(locks.GetCount(), 1u); // still held once
  mainDepth = 0;
  locks.Unlock("Action-1");
  other.join();
  EXPECT_EQ(depthSeen.load(), 0);
  EXPECT_EQ(locks.GetCount(), 0u);

  // A new lock of the name makes a new record.
  locks.Lock("action-1");
  EXPECT_EQ(locks.GetCount(), 1u);
  locks.Unlock("action-1");
}

TEST(LockList, DifferentNamesDoNotWaitForEachOther)
{
  TZBLockList locks;
  locks.Lock("first");
  auto other = std::async(std::launch::async, [&] {
    locks.Lock("second");
    locks.Unlock("second");
  });
  EXPECT_EQ(other.wait_for(MustEndWithin), std::future_status::ready);
  // Has to come before the end of the test: the future of std::async waits for its task when
  // destroyed.
  locks.Unlock("first");
}

TEST(LockList, KeepsThreadsMutuallyExclusive)
{
  TZBLockList locks;
  constexpr int threads = 4;
  constexpr int rounds = 2000;
  long counter = 0; // guarded by the named lock only
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // Odd threads use one spelling and even threads the other, so the total is right only if
      // both lead to the same lock.
      const std::string name = t % 2 ? "Shared" : "sHARED";
      for (int i = 0; i < rounds; ++i) {
        locks.Lock(name);
        locks.Lock(name);
        const long seen = counter;
        // Yielding between read and write invites a lost update if two threads are ever inside
        // together. Intact, the count is 4 * 2000 = 8000.
        std::this_thread::yield();
        counter = seen + 1;
        locks.Unlock(name);
        locks.Unlock(name);
      }
    });
  for (std::thread& worker : workers)
    worker.join();
  EXPECT_EQ(counter, long{threads} * rounds);
  EXPECT_EQ(locks.GetCount(), 0u);
}

TEST(LockList, UnlockOfANameNobodyHoldsIsIgnored)
{
  TZBLockList locks;
  EXPECT_NO_THROW(locks.Unlock("never-locked"));
  EXPECT_EQ(locks.GetCount(), 0u);

  locks.Lock("released");
  locks.Unlock("released");
  EXPECT_NO_THROW(locks.Unlock("RELEASED"));
  EXPECT_EQ(locks.GetCount(), 0u);

  // The name stays usable afterwards.
  locks.Lock("released");
  EXPECT_EQ(locks.GetCount(), 1u);
  locks.Unlock("released");
  EXPECT_EQ(locks.GetCount(), 0u);
}

TEST(LockList, UnlockByAThreadThatDoesNotHoldTheNameFails)
{
  TZBLockList locks;
  locks.Lock("held");
  std::thread([&] {
    // Caught inside the thread, since an exception leaving a thread function ends the process. The
    // expected text repeats the spelling passed to Unlock, not the one that was locked.
    try {
      locks.Unlock("HELD");
      ADD_FAILURE();
    } catch (const EZBLockException& e) {
      EXPECT_EQ(e.Message(), "Cannot unlock \"HELD\": the calling thread does not hold this lock");
    }
  }).join();
  // The holder's lock is untouched.
  EXPECT_EQ(locks.GetCount(), 1u);
  locks.Unlock("held");
  EXPECT_EQ(locks.GetCount(), 0u);
}

TEST(LockList, ProcessWideListIsOne)
{
  ASSERT_NE(LockList(), nullptr);
  EXPECT_EQ(LockList(), LockList());
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads)
{
  static_assert(alignof(TCriticalSection) == 128);
  TCriticalSection sections[2];
  EXPECT_GE(reinterpret_cast<char*>(&sections[1]) - reinterpret_cast<char*>(&sections[0]), 128);

  TCriticalSection& section = sections[0];
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  // Tried from another thread because the owner's own TryEnter succeeds, as the line before shows.
  std::thread([&] { EXPECT_FALSE(section.TryEnter()); }).join();
  section.Leave();
  section.Leave();
  std::thread([&] { std::lock_guard lock(section); }).join();
}
