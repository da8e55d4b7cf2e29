#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace Kavlo;
using namespace MessagingTest;
using Platform::TEvent;
using Platform::TWaitResult;

namespace {

// A channel and one threaded dispatcher delivering to Target. The record
// with Seq 0 holds the worker inside its handler until Gate opens.
struct TGatedBus
{
  TGatedBus()
  {
    Target.OnRecord = [this](const TSeqMessage& msg) {
      if (msg.Seq == 0) {
        Entered.SetEvent();
        Gate.WaitFor(MustEndWithinMs);
      }
    };
    Dispatcher->SetTarget(&Target);
    Dispatcher->SetEnabled(true);
    Dispatcher->SetChannel(Channel);
  }

  ~TGatedBus() { Gate.SetEvent(); }

  void Send(int seq) { Channel->GetQueue().Send(TSeqMessage(seq)); }

  // Posts Seq 0 and waits until the worker is held in its handler.
  void HoldWorker()
  {
    Send(0);
    ASSERT_EQ(Entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  }

  TRecordingTarget Target;
  TEvent Entered{true, false};
  TEvent Gate{true, false};
  IMessageChannelPtr Channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr Dispatcher = TMessageDispatcherFactory::CreateDispatcher();
};

// What a TWatchedDispatcher saw; owned by the test, so it outlives the
// dispatcher.
struct TWatch
{
  TEvent Gate{true, false};            // holds the worker in its handler
  TEvent AskedForChannel{true, false}; // the worker reported a handler's error
  std::atomic<bool> Gone{false};       // the descendant's destruction began
  std::atomic<bool> CalledWhenGone{false};
};

// A descendant whose override notes a call from the worker after its
// destruction began. Stopping the dispatcher (SetTarget(nullptr)) opens the
// gate; when the destructor finds it still shut, the worker is still
// running: the destructor opens it and waits until the worker has called in.
class TWatchedDispatcher : public TThreadedMessageDispatcher
{
  friend class TThreadedMessageDispatcher;

public:
  ~TWatchedDispatcher() override
  {
    FWatch.Gone = true;
    if (!FWatch.Gate.IsSet()) {
      FWatch.Gate.SetEvent();
      FWatch.AskedForChannel.WaitFor(MustEndWithinMs);
    }
  }

  void SetTarget(TMessageTarget* value) override
  {
    if (!value)
      FWatch.Gate.SetEvent();
    TThreadedMessageDispatcher::SetTarget(value);
  }

  IMessageChannelPtr GetChannel() override
  {
    if (FWatch.Gone)
      FWatch.CalledWhenGone = true;
    FWatch.AskedForChannel.SetEvent();
    return TThreadedMessageDispatcher::GetChannel();
  }

protected:
  explicit TWatchedDispatcher(TWatch& watch) : FWatch(watch) {}

private:
  TWatch& FWatch;
};

} // namespace

TEST(ThreadedDispatcher, DeliversInOrderInBatchesOfAtMost20)
{
  TGatedBus bus;
  bus.HoldWorker();
  for (int seq = 1; seq <= 50; ++seq)
    bus.Send(seq);
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 50);
  bus.Gate.SetEvent();
  ASSERT_TRUE(bus.Target.WaitForCount(51));

  EXPECT_EQ(bus.Target.Seqs(), Range(0, 50));
  // The count falls by a whole batch when it is taken, so the count seen by
  // each handler shows which batch the record came in.
  std::vector<std::int32_t> depths;
  for (const TDelivery& delivery : bus.Target.Deliveries()) {
    depths.push_back(delivery.QueueDepth);
    EXPECT_NE(delivery.Thread, std::this_thread::get_id());
  }
  std::vector<std::int32_t> expected{50};
  expected.insert(expected.end(), 20, 30);
  expected.insert(expected.end(), 20, 10);
  expected.insert(expected.end(), 10, 0);
  EXPECT_EQ(depths, expected);
}

TEST(ThreadedDispatcher, HandlerErrorsGoToOnErrorAndDeliveryGoesOn)
{
  TGatedBus bus;
  std::mutex lock;
  std::vector<std::string> errors;
  bus.Channel->SetOnError([&](const std::string& text) {
    std::lock_guard guard(lock);
    errors.push_back(text);
  });
  bus.Target.OnRecord = [](const TSeqMessage& msg) {
    if (msg.Seq == 2)
      throw Exception("bad record 2");
    if (msg.Seq == 4)
      throw 4;
  };
  for (int seq = 1; seq <= 5; ++seq)
    bus.Send(seq);
  bus.Channel->GetQueue().Send(TOtherMessage());
  bus.Send(6);
  ASSERT_TRUE(bus.Target.WaitForCount(4));

  EXPECT_EQ(bus.Target.Seqs(), (std::vector<int>{1, 3, 5, 6}));
  std::lock_guard guard(lock);
  EXPECT_EQ(errors,
            (std::vector<std::string>{
              "bad record 2",
              "Unknown exception in a message handler",
              "Message 5121 carries a TOtherMessage where its handler takes a TSeqMessage",
            }));
}

TEST(ThreadedDispatcher, SetTargetWaitsForTheHandlerInProgress)
{
  TRecordingTarget next; // declared first: it must outlive the dispatcher that delivers to it
  TGatedBus bus;
  std::atomic<bool> handlerDone{false};
  bus.Target.OnRecord = [&](const TSeqMessage& msg) {
    if (msg.Seq == 0) {
      bus.Entered.SetEvent();
      bus.Gate.WaitFor(MustEndWithinMs);
      handlerDone = true;
    }
  };
  bus.HoldWorker();
  bool doneWhenReturned = false;
  std::thread clearing([&] {
    bus.Dispatcher->SetTarget(nullptr);
    doneWhenReturned = handlerDone;
  });
  bus.Gate.SetEvent();
  clearing.join();
  EXPECT_TRUE(doneWhenReturned);

  // The old target gets nothing more; records go to the new one.
  bus.Send(1);
  bus.Dispatcher->SetTarget(&next);
  bus.Send(2);
  ASSERT_TRUE(next.WaitForCount(1));
  EXPECT_EQ(bus.Target.Seqs(), std::vector<int>{0});
}

// A handler may destroy its own dispatcher, in any batch of what the worker
// took (it takes the 50 queued records at once): the rest is uncounted and
// not delivered.
TEST(ThreadedDispatcher, HandlerMayDestroyItsOwnDispatcherInAnyBatch)
{
  for (const int destroyAt : {0, 5, 25, 50}) {
    TGatedBus bus;
    TEvent destroyed(true, false);
    bus.Target.OnRecord = [&](const TSeqMessage& msg) {
      if (msg.Seq == 0) {
        bus.Entered.SetEvent();
        bus.Gate.WaitFor(MustEndWithinMs);
      }
      if (msg.Seq == destroyAt) {
        bus.Dispatcher->SetChannel(nullptr);
        bus.Dispatcher.reset(); // the last reference
        destroyed.SetEvent();
      }
    };
    bus.HoldWorker();
    for (int seq = 1; seq <= 50; ++seq)
      bus.Send(seq);
    bus.Gate.SetEvent();
    ASSERT_EQ(destroyed.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled) << destroyAt;
    ASSERT_TRUE(bus.Target.WaitForCount(static_cast<std::size_t>(destroyAt) + 1)) << destroyAt;

    EXPECT_TRUE(WaitUntil([] { return TMessagingControl::GetGlobalQueueDepth() == 0; })) << destroyAt;
    EXPECT_EQ(bus.Target.Seqs(), Range(0, destroyAt)) << destroyAt;
  }
}

TEST(ThreadedDispatcher, WorkerEndsBeforeADescendantIsDestroyed)
{
  TWatch watch;
  TRecordingTarget target;
  TEvent entered(true, false);
  target.OnRecord = [&](const TSeqMessage&) {
    entered.SetEvent();
    watch.Gate.WaitFor(MustEndWithinMs);
    throw Exception("reported through the channel");
  };
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr dispatcher = TThreadedMessageDispatcher::New<TWatchedDispatcher>(watch);
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);
  channel->GetQueue().Send(TSeqMessage(0));
  ASSERT_EQ(entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  dispatcher->SetChannel(nullptr);

  dispatcher.reset(); // the last reference, while the worker is in the handler
  EXPECT_TRUE(watch.Gone);
  EXPECT_TRUE(watch.AskedForChannel.IsSet());
  EXPECT_FALSE(watch.CalledWhenGone) << "the worker called the dispatcher after its destruction began";
}

// Each record is posted only once the one before it was delivered, after a
// pause that grows from none to well past the worker's idle spinning, so that
// posts land at every point of the worker's way from delivering to sleeping.
// A trigger lost on that way leaves its record undelivered.
TEST(ThreadedDispatcher, NoRecordIsLostWhileTheWorkerGoesToSleep)
{
  constexpr int Records = 3000;
  TRecordingTarget target;
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);

  for (int seq = 0; seq < Records; ++seq) {
    const auto postAt = std::chrono::steady_clock::now() + std::chrono::microseconds(seq % 150);
    while (std::chrono::steady_clock::now() < postAt) {
    }
    channel->GetQueue().Send(TSeqMessage(seq));
    ASSERT_TRUE(target.WaitForCount(static_cast<std::size_t>(seq) + 1)) << "record " << seq << " was not delivered";
  }
  EXPECT_EQ(target.Seqs(), Range(0, Records - 1));
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
  dispatcher->SetChannel(nullptr);
}

// One poster trickles, so the worker keeps taking a few records and pausing
// for more, while others post in bursts past the depth that holds them back:
// each poster's records arrive once and in its order, and nobody is left
// held back.
TEST(ThreadedDispatcher, TricklingAndBurstingPostersKeepTheirOrderAcrossTheWorkersPauses)
{
  constexpr int Bursters = 3;
  constexpr int PerPoster = 2000;
  constexpr int Burst = 4 * TMessagingControl::BlockDepth;
  TRecordingTarget target;
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);

  std::vector<std::thread> posters;
  posters.emplace_back([&] {
    for (int i = 0; i < PerPoster; ++i) {
      channel->GetQueue().Send(TSeqMessage(i));
      std::this_thread::sleep_for(std::chrono::microseconds(i % 40));
    }
  });
  for (int poster = 1; poster <= Bursters; ++poster)
    posters.emplace_back([&, poster] {
      for (int i = 0; i < PerPoster; ++i) {
        channel->GetQueue().Send(TSeqMessage(poster * PerPoster + i));
        if (i % Burst == Burst - 1)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  for (std::thread& poster : posters)
    poster.join();

  ASSERT_TRUE(target.WaitForCount(static_cast<std::size_t>((Bursters + 1) * PerPoster)));
  const std::vector<int> seqs = target.Seqs();
  for (int poster = 0; poster <= Bursters; ++poster) {
    std::vector<int> ofPoster;
    std::ranges::copy_if(seqs, std::back_inserter(ofPoster), [poster](int seq) { return seq / PerPoster == poster; });
    EXPECT_EQ(ofPoster, Range(poster * PerPoster, (poster + 1) * PerPoster - 1)) << "poster " << poster;
  }
  EXPECT_EQ(seqs.size(), static_cast<std::size_t>((Bursters + 1) * PerPoster));
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
  EXPECT_EQ(TMessagingControl::GetWaitingPosterCount(), 0);
  dispatcher->SetChannel(nullptr);
}
