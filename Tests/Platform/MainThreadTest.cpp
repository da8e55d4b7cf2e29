#include "Platform/Kavlo.Platform.MainThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Kavlo::Platform;

TEST(MainThread, IsTheLoadingThreadUntilTheHostNamesAnother)
{
  EXPECT_TRUE(IsMainThread());
  std::thread([] { EXPECT_FALSE(IsMainThread()); }).join();

  const std::thread::id loader = MainThreadID();
  std::thread([] {
    SetMainThreadID(std::this_thread::get_id());
    EXPECT_TRUE(IsMainThread());
  }).join();
  EXPECT_FALSE(IsMainThread());
  SetMainThreadID(loader);
  EXPECT_TRUE(IsMainThread());
}

TEST(MainThread, PumpRunsQueuedCallsInOrderOnThePumpingThread)
{
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::vector<std::shared_ptr<TMainThreadCall>> calls;
  for (int i = 1; i <= 3; ++i) {
    calls.push_back(std::make_shared<TMainThreadCall>([&, i] {
      order.push_back(i);
      threads.push_back(std::this_thread::get_id());
    }));
  }
  std::thread([&] {
    for (const auto& call : calls)
      QueueMainThreadCall(call);
  }).join();
  calls[1]->Cancel(); // taken back before the pump: never runs

  EXPECT_TRUE(CheckSynchronize());
  EXPECT_FALSE(CheckSynchronize());
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
  EXPECT_EQ(threads, std::vector<std::thread::id>(2, std::this_thread::get_id()));
  EXPECT_TRUE(calls[0]->WaitFor());
  EXPECT_FALSE(calls[1]->WaitFor());
}

TEST(MainThread, WaiterSeesTheCallsErrorOrItsCancellation)
{
  auto failing = std::make_shared<TMainThreadCall>([] { throw std::runtime_error("call failed"); });
  std::string error;
  std::thread waiter([&] {
    QueueMainThreadCall(failing);
    try {
      failing->WaitFor();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  });
  while (!CheckSynchronize())
    std::this_thread::yield();
  waiter.join();
  EXPECT_EQ(error, "call failed");

  // Cancel ends a wait that no pump would end.
  auto unpumped = std::make_shared<TMainThreadCall>([] {});
  bool ran = true;
  std::thread blocked([&] {
    QueueMainThreadCall(unpumped);
    ran = unpumped->WaitFor();
  });
  unpumped->Cancel();
  blocked.join();
  EXPECT_FALSE(ran);
  CheckSynchronize();
}

// A host without an event loop waits between pumps for what another thread
// brings, and misses nothing that came before its wait.
TEST(MainThread, WaitEndsForWorkThatCameBeforeOrDuringIt)
{
  CheckSynchronize();
  WaitForMainThreadWork(std::chrono::milliseconds(0)); // forgets earlier work
  int hooked = 0;
  SetWakeMainThread([&hooked] { ++hooked; });
  struct TCase
  {
    const char* Name;
    std::function<void()> Bring;
  };
  const std::vector<TCase> cases = {
    {"a queued call", [] { QueueMainThreadCall(std::make_shared<TMainThreadCall>([] {})); }},
    {"a wake without a call", [] { WakeMainThread(); }},
  };
  for (const TCase& item : cases) {
    SCOPED_TRACE(item.Name);
    const int hookedBefore = hooked;
    // Brought before the wait: the wait ends at once, however long it may last.
    std::thread(item.Bring).join();
    EXPECT_TRUE(WaitForMainThreadWork(std::chrono::hours(1)));
    CheckSynchronize();
    // Brought while the host waits.
    std::thread bringer(item.Bring);
    EXPECT_TRUE(WaitForMainThreadWork(std::chrono::hours(1)));
    bringer.join();
    CheckSynchronize();
    EXPECT_EQ(hooked, hookedBefore + 2);
    // Nothing new: the wait ends empty.
    WaitForMainThreadWork(std::chrono::milliseconds(0));
    EXPECT_FALSE(WaitForMainThreadWork(std::chrono::milliseconds(1)));
  }
  SetWakeMainThread(nullptr);
}
