/*
 * Covers how a channel hands records to its subscribed dispatchers and how a message target picks
 * the handler for a record. A record sent through the channel's queue helper goes to the enabled
 * dispatchers, which deliver it to their targets later, so the channel tests wait for a flush or a
 * count before they compare. Other tests change subscriptions during posting and let a channel go
 * before its dispatcher. The target tests call Dispatch directly and need no waiting.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.ChannelProxy.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace Kavlo;
using namespace MessagingTest;

namespace {

// SeqsAfterFlush erases every record with this number, so a test that calls it must not send 999
// as a record of its own.
constexpr int Flush = 999;

void Send(const IMessageChannelPtr& channel, int seq)
{
  channel->GetQueue().Send(TSeqMessage(seq));
}

// Sends Flush and waits for it: what was posted before it has arrived. The
// records received so far, without the flushes.
std::vector<int> SeqsAfterFlush(const IMessageChannelPtr& channel, TSubscriber& subscriber)
{
  const auto flushes = [&] { return std::ranges::count(subscriber.Target.Seqs(), Flush); };
  // Counted before sending, since every flush has the same number: the first call waits for the
  // count to go from 0 to 1, the next from 1 to 2. Counted after sending, a flush that had already
  // arrived would be included and the wait would run into its time limit.
  const auto before = flushes();
  Send(channel, Flush);
  EXPECT_TRUE(WaitUntil([&] { return flushes() == before + 1; }));
  std::vector<int> seqs = subscriber.Target.Seqs();
  std::erase(seqs, Flush);
  return seqs;
}

} // namespace

TEST(MessageChannel, SubscriptionsAndEnabledFlags)
{
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  Send(channel, 0); // nobody listens: dropped
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);

  TSubscriber subscriber(channel);
  // This call and the next two must change nothing. A second subscription of the same dispatcher
  // would deliver record 1 twice and give {1, 1, 4}.
  channel->Subscribe(subscriber.Dispatcher);                           // already subscribed
  subscriber.Dispatcher->SetChannel(channel);                          // the channel it has
  channel->UnSubscribe(TMessageDispatcherFactory::CreateDispatcher()); // never subscribed
  Send(channel, 1);

  // Disabling affects what is posted meanwhile, not what is already queued: record 1 may still be
  // on its way here and is expected all the same, while 2 is lost for good.
  channel->SetEnabled(false);
  Send(channel, 2);
  channel->SetEnabled(true);

  subscriber.Dispatcher->SetEnabled(false);
  Send(channel, 3);
  subscriber.Dispatcher->SetEnabled(true);
  Send(channel, 4);

  EXPECT_EQ(SeqsAfterFlush(channel, subscriber), (std::vector<int>{1, 4}));

  channel->UnSubscribe(subscriber.Dispatcher);
  Send(channel, 5);
  subscriber.Dispatcher->SetChannel(nullptr); // no longer subscribed: stays so
  channel->Subscribe(subscriber.Dispatcher);
  // The flush can only arrive if Subscribe alone connected the dispatcher again; 5 was sent while
  // it was unsubscribed and stays missing.
  EXPECT_EQ(SeqsAfterFlush(channel, subscriber), (std::vector<int>{1, 4}));
}

TEST(MessageChannel, HasReceiversWhileAnEnabledDispatcherListensOnAnEnabledChannel)
{
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  EXPECT_FALSE(HasReceivers(*channel));
  TSubscriber first(channel);
  TSubscriber second(channel);
  struct TCase
  {
    const char* Change;
    std::function<void()> Make;
    bool Expected;
  };
  // The rows run in order on the same channel and build on each other. "second unsubscribed"
  // expects false only because first is still disabled from the second row, so moving a row
  // changes what the later ones should expect.
  const std::vector<TCase> cases = {
    {"two listen", [] {}, true},
    {"first disabled", [&] { first.Dispatcher->SetEnabled(false); }, true},
    {"both disabled", [&] { second.Dispatcher->SetEnabled(false); }, false},
    {"second enabled again", [&] { second.Dispatcher->SetEnabled(true); }, true},
    {"channel disabled", [&] { channel->SetEnabled(false); }, false},
    {"channel enabled again", [&] { channel->SetEnabled(true); }, true},
    {"second unsubscribed", [&] { channel->UnSubscribe(second.Dispatcher); }, false},
    {"first enabled again", [&] { first.Dispatcher->SetEnabled(true); }, true},
    {"first unsubscribed", [&] { first.Dispatcher->SetChannel(nullptr); }, false},
    {"second subscribed again", [&] { channel->Subscribe(second.Dispatcher); }, true},
  };
  for (const TCase& change : cases) {
    change.Make();
    EXPECT_EQ(HasReceivers(*channel), change.Expected) << change.Change;
  }
}

TEST(MessageChannel, AProxyHasReceiversWhileEnabled)
{
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  const auto proxy = std::make_shared<TKavloMessageChannelProxy>(channel);
  // No dispatcher listens on the wrapped channel, yet the answer is true: for a proxy the enabled
  // flag decides, whereas a plain channel without subscribers answers false.
  EXPECT_TRUE(HasReceivers(*proxy));
  proxy->SetEnabled(false);
  EXPECT_FALSE(HasReceivers(*proxy));
}

TEST(MessageChannel, EveryDispatcherGetsTheSameRecord)
{
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSubscriber first(channel);
  TSubscriber second(channel);
  Send(channel, 1);
  // Asserted, not just expected, because indexing an empty delivery list below would be undefined.
  ASSERT_TRUE(first.Target.WaitForCount(1));
  ASSERT_TRUE(second.Target.WaitForCount(1));
  // The addresses are compared and not followed: both receivers saw one object, not a copy each.
  EXPECT_EQ(first.Target.Deliveries()[0].Record, second.Target.Deliveries()[0].Record);
}

TEST(MessageChannel, SubscriptionsChangingWhilePostingLoseNothingAndKeepNoDispatcher)
{
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSubscriber steady(channel);
  std::atomic<bool> done{false};
  // A plain int is enough: only the poster thread touches it until join, and it is read here only
  // afterwards.
  int posted = 0;
  std::thread poster([&] {
    while (!done)
      Send(channel, posted++);
  });
  std::vector<std::weak_ptr<IMessageDispatcher>> passing;
  // Each round subscribes a dispatcher, repeats the subscription to no effect and takes it off
  // again, all while the poster is sending. The list keeps weak pointers, so it does not keep a
  // dispatcher alive itself.
  for (int i = 0; i < 200; ++i) {
    IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
    dispatcher->SetChannel(channel);
    channel->Subscribe(dispatcher);
    dispatcher->SetChannel(nullptr);
    passing.push_back(dispatcher);
  }
  // The thread is joined before the first assertion, because a failed ASSERT returns from the test
  // and destroying a thread still joinable would end the process.
  done = true;
  poster.join();

  ASSERT_TRUE(steady.Target.WaitForCount(static_cast<std::size_t>(posted)));
  // With n records posted the numbers are 0 to n - 1, each once and in order. If the poster never
  // got to send, both sides are empty.
  EXPECT_EQ(steady.Target.Seqs(), Range(0, posted - 1));
  // The channel is still alive here, so a reference it had kept to a removed dispatcher would show
  // up.
  EXPECT_TRUE(std::ranges::all_of(passing, [](const auto& dispatcher) { return dispatcher.expired(); }));
}

TEST(MessageChannel, DispatcherOutlivesItsChannel)
{
  // Declared before the dispatcher, which is given its bare address, so that it is destroyed after
  // it.
  TRecordingTarget target;
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  IMessageChannelPtr old = TMessageChannelFactory::CreateChannel();
  dispatcher->SetChannel(old);
  EXPECT_EQ(dispatcher->GetChannel(), old);
  // This was the last owning reference: the dispatcher does not keep its channel alive and reports
  // null once it is gone. It must still accept a new channel after that.
  old.reset();
  EXPECT_EQ(dispatcher->GetChannel(), nullptr);

  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  dispatcher->SetChannel(channel);
  Send(channel, 1);
  ASSERT_TRUE(target.WaitForCount(1));
  dispatcher->SetChannel(nullptr);
}

TEST(MessageChannel, HelperNeedsAPostingProcedure)
{
  try {
    // The braces matter: with parentheses this line would declare a function. The empty procedure
    // is refused at construction, before anything can be posted through it.
    TChannelHelper helper{TPostMessageProc()};
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "proc cannot be nil!");
  }
}

TEST(MessageTarget, UnhandledIDsReachTheDefaultHandler)
{
  struct TTarget : TMessageTarget
  {
    std::vector<std::uint32_t> Unhandled;
    void DefaultHandler(const TMessageRecord& record) override { Unhandled.push_back(record.MsgID); }
  } target;
  int handled = 0;
  target.RegisterHandler<TSeqMessage>(SeqMsgID, [&](const TSeqMessage& msg) { handled += msg.Seq; });
  target.Dispatch(TSeqMessage(5));
  // No handler is registered for 7, so it goes to DefaultHandler and leaves handled at 5.
  target.Dispatch(TMessageRecord(7));
  EXPECT_EQ(handled, 5);
  EXPECT_EQ(target.Unhandled, std::vector<std::uint32_t>{7});
}

TEST(MessageTarget, HandlersTakeTheirTypeAndItsDescendantsOnly)
{
  // Inherits the constructor and with it the ID 5121, so its records find the handler registered
  // for TSeqMessage.
  struct TDerivedSeqMessage : TSeqMessage
  {
    using TSeqMessage::TSeqMessage;
  };
  TMessageTarget target;
  std::vector<int> handled;
  target.RegisterHandler<TSeqMessage>(SeqMsgID, [&](const TSeqMessage& msg) { handled.push_back(msg.Seq); });
  target.Dispatch(TSeqMessage(1));
  target.Dispatch(TDerivedSeqMessage(2));
  EXPECT_EQ(handled, (std::vector<int>{1, 2}));
  try {
    // The ID matches, so the handler is found, but the record is no TSeqMessage. Dispatch raises
    // before the handler runs, which is why the list is still {1, 2} afterwards.
    target.Dispatch(TOtherMessage());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Message 5121 carries a TOtherMessage where its handler takes a TSeqMessage");
  }
  EXPECT_EQ(handled, (std::vector<int>{1, 2}));
}
