#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.DispatcherThread.h"
#include "Core/Messaging/MessagingTestSupport.h"
#include "Platform/Kavlo.Platform.MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Kavlo;
using namespace MessagingTest;
using Platform::TEvent;
using Platform::TWaitResult;

// The test's own thread loaded the library, so it is the main thread: it
// posts past the limit without waiting, while other threads are held back.

namespace {

constexpr int BlockDepth = TMessagingControl::BlockDepth;
constexpr int UnblockDepth = TMessagingControl::UnblockDepth;
constexpr int BatchSize = static_cast<int>(TMessageDispatcherThread::BatchSize);

// Records 1 to Queued stand queued; the worker uncounts them a batch at a
// time as each batch starts. The first record of the batch whose start
// brings the count down to UnblockDepth, and of the batch before it.
constexpr int Queued = BlockDepth + 1;
constexpr int ReleasingBatch = (Queued - UnblockDepth + BatchSize - 1) / BatchSize - 1;
constexpr int FirstReleasedSeq = 1 + BatchSize * ReleasingBatch;
constexpr int LastHeldSeq = FirstReleasedSeq - BatchSize;
static_assert(Queued - (LastHeldSeq + BatchSize - 1) > UnblockDepth);
static_assert(Queued - (FirstReleasedSeq + BatchSize - 1) <= UnblockDepth);
// The record a held-back poster sends, after every queued one.
constexpr int PosterSeq = 10 * Queued;

} // namespace

TEST(BackPressure, HoldsPostersAtTheBlockDepthAndReleasesThemAtTheUnblockDepth)
{
  ASSERT_TRUE(Platform::IsMainThread());
  TRecordingTarget target;
  TEvent entered(true, false);
  TEvent gate(true, false);
  TEvent posterDone(true, false);
  bool doneWhileHeld = true;
  bool doneWhenReleased = false;
  target.OnRecord = [&](const TSeqMessage& msg) {
    if (msg.Seq == 0) {
      entered.SetEvent();
      gate.WaitFor(MustEndWithinMs);
    } else if (msg.Seq == LastHeldSeq) {
      doneWhileHeld = posterDone.IsSet(); // still above UnblockDepth
    } else if (msg.Seq == FirstReleasedSeq) {
      doneWhenReleased = posterDone.WaitFor(MustEndWithinMs) == TWaitResult::wrSignaled;
    }
  };
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);

  channel->GetQueue().Send(TSeqMessage(0));
  ASSERT_EQ(entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  for (int seq = 1; seq <= Queued; ++seq)
    channel->GetQueue().Send(TSeqMessage(seq));
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), Queued);

  std::thread poster([&] {
    channel->GetQueue().Send(TSeqMessage(PosterSeq));
    posterDone.SetEvent();
  });
  ASSERT_TRUE(WaitUntil([] { return TMessagingControl::GetWaitingPosterCount() == 1; }));
  EXPECT_FALSE(posterDone.IsSet());

  gate.SetEvent();
  poster.join();
  ASSERT_TRUE(target.WaitForCount(Queued + 2));
  EXPECT_FALSE(doneWhileHeld);
  EXPECT_TRUE(doneWhenReleased);
  EXPECT_EQ(target.Seqs().back(), PosterSeq);
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
  EXPECT_EQ(TMessagingControl::GetWaitingPosterCount(), 0);
  dispatcher->SetChannel(nullptr);
}

TEST(BackPressure, DestroyingADispatcherUncountsItsQueueAndReleasesPosters)
{
  // A user-interface dispatcher that nobody pumps keeps its records queued.
  TRecordingTarget target;
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateUIDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);

  channel->GetQueue().Send(TSeqMessage(0));
  // The worker took record 0 and waits for the main thread to pump it.
  ASSERT_TRUE(WaitUntil([] { return TMessagingControl::GetGlobalQueueDepth() == 0; }));
  for (int seq = 1; seq <= BlockDepth + BatchSize; ++seq)
    channel->GetQueue().Send(TSeqMessage(seq));
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), BlockDepth + BatchSize);

  std::thread poster([&] { channel->GetQueue().Send(TSeqMessage(PosterSeq)); });
  ASSERT_TRUE(WaitUntil([] { return TMessagingControl::GetWaitingPosterCount() == 1; }));

  dispatcher->SetChannel(nullptr);
  dispatcher.reset();
  poster.join(); // released: the count fell to 0 at once
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);

  // The batch handed to the main thread was taken back undelivered.
  Platform::CheckSynchronize();
  EXPECT_TRUE(target.Seqs().empty());
}

TEST(BackPressure, HandlersMayPostWhileTheCountIsHigh)
{
  // The worker holding its own queue back would wait for itself.
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageChannelPtr other = TMessageChannelFactory::CreateChannel();
  TRecordingTarget target;
  TEvent entered(true, false);
  TEvent gate(true, false);
  TEvent posted(true, false);
  target.OnRecord = [&](const TSeqMessage& msg) {
    if (msg.Seq == 0) {
      entered.SetEvent();
      gate.WaitFor(MustEndWithinMs);
      other->GetQueue().Send(TSeqMessage(PosterSeq));
      posted.SetEvent();
    }
  };
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);

  channel->GetQueue().Send(TSeqMessage(0));
  ASSERT_EQ(entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  for (int seq = 1; seq <= BlockDepth; ++seq)
    channel->GetQueue().Send(TSeqMessage(seq));
  gate.SetEvent();
  EXPECT_EQ(posted.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  EXPECT_TRUE(target.WaitForCount(BlockDepth + 1));
  dispatcher->SetChannel(nullptr);
}
