#include "Runner/Kavlo.Runner.Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

using namespace Kavlo::Runner;

namespace {

// Polls until the condition holds; a generous bound guards against a hang.
template <class TCondition>
bool Eventually(TCondition condition)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return condition();
}

} // namespace

// The counts are the process's, as in kavlo-run: the case runs once per
// process (as CTest runs it).
TEST(RunnerSignals, EachOfTheFirstTwoSignalsIsAnsweredOnceOnTheWatchThread)
{
  // A signal that waits, blocked, as the program starts is taken at once.
  sigset_t hangUp;
  sigemptyset(&hangUp);
  sigaddset(&hangUp, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &hangUp, nullptr);
  kill(getpid(), SIGHUP);
  CatchStopSignals();
  EXPECT_EQ(StopSignalCount(), 1);
  EXPECT_EQ(FirstStopSignal(), SIGHUP);

  std::atomic<int> firsts{0};
  std::atomic<int> seconds{0};
  std::thread::id answeredOn;
  {
    // The signal that came before the watch is answered as it starts.
    const TStopSignalWatch watch(
      [&] {
        answeredOn = std::this_thread::get_id();
        ++firsts;
      },
      [&] { ++seconds; });
    EXPECT_TRUE(Eventually([&] { return firsts == 1; }));
    // What one thread of the process sends another is no stop (a runtime's
    // crash reporter ends its threads with SIGTERM); the count stays.
    std::raise(SIGTERM);
    std::thread([self = pthread_self()] { pthread_kill(self, SIGINT); }).join();
    sigval value{};
    pthread_sigqueue(pthread_self(), SIGTERM, value);
    EXPECT_EQ(StopSignalCount(), 1);
    kill(getpid(), SIGTERM);
    EXPECT_TRUE(Eventually([&] { return seconds == 1; }));
    kill(getpid(), SIGINT);
    EXPECT_TRUE(Eventually([] { return StopSignalCount() == 3; }));
  }
  EXPECT_EQ(firsts, 1);
  EXPECT_EQ(seconds, 1);
  EXPECT_NE(answeredOn, std::this_thread::get_id());
  EXPECT_EQ(FirstStopSignal(), SIGHUP);
  EXPECT_EQ(LastStopSignal(), SIGINT);
  EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
  EXPECT_EQ(SignalExitCode(SIGTERM), 143);
}
