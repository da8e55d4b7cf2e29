/*
 * Checks the states of a cancellation token, who shares it, and how a blocked thread is released.
 * Cancel and Reset on the source change what the token's IsCancelled and WaitFor report, and the
 * token's handle can be polled directly. The last test replaces the token class registered with
 * the factory, which affects later Create calls, so it must register TCancellationToken again.
 */
#include "HttpClient/Kavlo.HttpClient.CancellationToken.Impl.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>

using namespace Kavlo::Http;
using Kavlo::Platform::INFINITE;

TEST(CancellationToken, CancelAndResetMoveBetweenTheTwoStates)
{
  const ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  const ICancellationTokenPtr token = source->Token();
  EXPECT_FALSE(token->IsCancelled());
  EXPECT_EQ(token->WaitFor(0), TWaitResult::wrTimeout);

  source->Cancel();
  source->Cancel();
  EXPECT_TRUE(token->IsCancelled());
  // Waiting does not use the signal up. If it did, the second round would block for good.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(token->WaitFor(i == 0 ? 0 : INFINITE), TWaitResult::wrSignaled);

  source->Reset();
  EXPECT_FALSE(token->IsCancelled());
  EXPECT_EQ(token->WaitFor(0), TWaitResult::wrTimeout);
  source->Reset();
  EXPECT_EQ(token->WaitFor(0), TWaitResult::wrTimeout);
}

TEST(CancellationToken, SourcesNeverShareTokens)
{
  const ICancellationTokenSourcePtr first = TCancellationTokenSourceFactory::Create();
  const ICancellationTokenSourcePtr second = TCancellationTokenSourceFactory::Create();
  const ICancellationTokenPtr a = first->Token();
  const ICancellationTokenPtr b = first->Token();
  first->Cancel();
  EXPECT_EQ(a, b);
  EXPECT_TRUE(b->IsCancelled());
  EXPECT_FALSE(second->Token()->IsCancelled());
}

TEST(CancellationToken, CancelFromAnotherThreadWakesAWaiterThatThenSeesTheFlag)
{
  const ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  const ICancellationTokenPtr token = source->Token();
  // A plain bool is enough, as it is read only after join. Cancel may run before the waiter starts
  // waiting; the signal stays set, so both orders pass.
  bool sawFlag = false;
  std::thread waiter([&] {
    if (token->WaitFor(INFINITE) == TWaitResult::wrSignaled)
      sawFlag = token->IsCancelled();
  });
  source->Cancel();
  waiter.join();
  EXPECT_TRUE(sawFlag);
}

TEST(CancellationToken, DestroyingTheTokenReleasesAThreadPollingItsHandle)
{
  ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  // The token pointer is a temporary, so from here on the test holds only the number and the
  // source keeps the token alive.
  const int handle = source->Token()->GetHandle();
  int ready = -1;
  std::thread waiter([&] {
    pollfd event{handle, POLLIN, 0};
    ready = poll(&event, 1, 60000);
  });
  // Gives the waiter time to enter poll before the token behind the handle goes away.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  source.reset();
  waiter.join();
  // poll returns the number of descriptors with events: 0 would mean the 60 seconds ran out, -1 an
  // error.
  EXPECT_EQ(ready, 1);
}

namespace {

// Derives from the base alone and adds no ICancellationTokenManage, which Create asks for.
class TTokenWithoutManage : public TCancellationTokenBase
{};

} // namespace

TEST(CancellationToken, ARegisteredClassWithoutTheInterfacesMakesCreateFail)
{
  TCancellationTokenSourceFactory::RegisterTokenClass<TTokenWithoutManage>();
  try {
    TCancellationTokenSourceFactory::Create();
    ADD_FAILURE() << "Create did not raise";
  } catch (const Kavlo::Exception& e) {
    EXPECT_EQ(e.Message(), "Registered Token class does not implement required interface ICancellationTokenManage");
  }
  TCancellationTokenSourceFactory::RegisterTokenClass<TCancellationToken>();
  EXPECT_FALSE(TCancellationTokenSourceFactory::Create()->Token()->IsCancelled());
}
