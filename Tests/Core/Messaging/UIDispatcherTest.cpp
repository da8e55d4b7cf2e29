/*
 * Drives a UI dispatcher the way a host application would, with the test's own thread as the main
 * thread. Records sent to the channel are handed over in batches; the wake callback sets an event,
 * and PumpUntil answers it by running the queued work through CheckSynchronize. Handlers therefore
 * run inside the pump, on the thread that calls it.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/MessagingTestSupport.h"
#include "Platform/Kavlo.Platform.MainThread.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace MessagingTest;
using Platform::TEvent;
using Platform::TWaitResult;

namespace {

// Plays the host: wakes when a batch is queued for the main thread.
class UIDispatcherTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Platform::SetWakeMainThread([this] { FWake.SetEvent(); });
    FDispatcher->SetTarget(&FTarget);
    FDispatcher->SetChannel(FChannel);
  }

  void TearDown() override
  {
    // Detach and destroy the dispatcher before removing the callback, which captures this fixture.
    // The depth must then be 0 even when a test left records undelivered.
    FDispatcher->SetChannel(nullptr);
    FDispatcher.reset();
    Platform::SetWakeMainThread(nullptr);
    EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
  }

  // Pumps the main-thread queue until count records arrived.
  bool PumpUntil(std::size_t count)
  {
    // One wake may bring only part of the records, so the count is checked again after each pump.
    // The time limit applies to each wait, not to the whole loop.
    while (FTarget.Deliveries().size() < count) {
      if (FWake.WaitFor(MustEndWithinMs) != TWaitResult::wrSignaled)
        return false;
      Platform::CheckSynchronize();
    }
    return true;
  }

  void Send(int seq) { FChannel->GetQueue().Send(TSeqMessage(seq)); }

  TEvent FWake{false, false};
  TRecordingTarget FTarget;
  IMessageChannelPtr FChannel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr FDispatcher = TMessageDispatcherFactory::CreateUIDispatcher();
};

} // namespace

TEST_F(UIDispatcherTest, DeliversInOrderOnTheMainThreadWhenPumped)
{
  for (int seq = 1; seq <= 45; ++seq)
    Send(seq);
  ASSERT_TRUE(PumpUntil(45));
  EXPECT_EQ(FTarget.Seqs(), Range(1, 45));
  for (const TDelivery& delivery : FTarget.Deliveries())
    EXPECT_EQ(delivery.Thread, std::this_thread::get_id());
}

TEST_F(UIDispatcherTest, HandlerErrorsAreDroppedAndDisablingStopsTheBatch)
{
  bool errorReported = false;
  FChannel->SetOnError([&](const std::string&) { errorReported = true; });
  FTarget.OnRecord = [this](const TSeqMessage& msg) {
    if (msg.Seq == 1)
      throw Exception("ignored");
    if (msg.Seq == 3)
      FDispatcher->SetEnabled(false);
  };
  for (int seq = 1; seq <= 5; ++seq)
    Send(seq);
  // Record 1 throws before it is recorded, so only 2 and 3 count; 3 still counts although its own
  // handler disables the dispatcher.
  ASSERT_TRUE(PumpUntil(2));
  // Whatever batch 4 and 5 are in, a disabled dispatcher delivers nothing:
  // the worker takes no batch while the one it handed over runs.
  EXPECT_FALSE(Platform::CheckSynchronize());
  EXPECT_EQ(FTarget.Seqs(), (std::vector<int>{2, 3}));
  EXPECT_FALSE(errorReported);
}
