#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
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

TEST(BackPressure, HoldsPostersAt100AndReleasesThemAt50)
{
  ASSERT_TRUE(Platform::IsMainThread());
  TRecordingTarget target;
  TEvent entered(true, false);
  TEvent gate(true, false);
  TEvent posterDone(true, false);
  bool doneAtSeq21 = true;
  bool doneAtSeq41 = false;
  target.OnRecord = [&](const TSeqMessage& msg) {
    if (msg.Seq == 0) {
      entered.SetEvent();
      gate.WaitFor(MustEndWithinMs);
    } else if (msg.Seq == 21) {
      doneAtSeq21 = posterDone.IsSet(); // 61 queued: still held back
    } else if (msg.Seq == 41) {
      // Taking records 41 to 60 brought the count to 41, past 50.
      doneAtSeq41 = posterDone.WaitFor(MustEndWithinMs) == TWaitResult::wrSignaled;
    }
  };
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);

  channel->GetQueue().Send(TSeqMessage(0));
  ASSERT_EQ(entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  for (int seq = 1; seq <= 101; ++seq)
    channel->GetQueue().Send(TSeqMessage(seq));
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 101);

  std::thread poster([&] {
    channel->GetQueue().Send(TSeqMessage(1000));
    posterDone.SetEvent();
  });
  ASSERT_TRUE(WaitUntil([] { return TMessagingControl::GetWaitingPosterCount() == 1; }));
  EXPECT_FALSE(posterDone.IsSet());

  gate.SetEvent();
  poster.join();
  ASSERT_TRUE(target.WaitForCount(103));
  EXPECT_FALSE(doneAtSeq21);
  EXPECT_TRUE(doneAtSeq41);
  EXPECT_EQ(target.Seqs().back(), 1000);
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
  for (int seq = 1; seq <= 120; ++seq)
    channel->GetQueue().Send(TSeqMessage(seq));
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 120);

  std::thread poster([&] { channel->GetQueue().Send(TSeqMessage(1000)); });
  ASSERT_TRUE(WaitUntil([] { return TMessagingControl::GetWaitingPosterCount() == 1; }));

  dispatcher->SetChannel(nullptr);
  dispatcher.reset();
  poster.join(); // released: the count fell past 50 at once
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
      other->GetQueue().Send(TSeqMessage(1000));
      posted.SetEvent();
    }
  };
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);

  channel->GetQueue().Send(TSeqMessage(0));
  ASSERT_EQ(entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  for (int seq = 1; seq <= 100; ++seq)
    channel->GetQueue().Send(TSeqMessage(seq));
  gate.SetEvent();
  EXPECT_EQ(posted.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  EXPECT_TRUE(target.WaitForCount(101));
  dispatcher->SetChannel(nullptr);
}
