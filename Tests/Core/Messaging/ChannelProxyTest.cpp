/*
 * Shows that a proxy channel passes posting, subscribing, the enabled flag and the error handler
 * through to the channel it wraps, while its owner ID and the flag that chains it stay its own.
 * The tests wrap a factory-made channel, act on one side and look at the effect on the other.
 * Delivery is asynchronous, so received records are compared only once a flush sent on the parent
 * has come through.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.ChannelProxy.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Kavlo;
using namespace MessagingTest;

namespace {

// Flush records are numbered from here on, so that each wait is for the
// flush it sent: one sent for another subscriber may still be on its way.
constexpr int FirstFlush = 1000;

// The records a subscriber received once a flush sent on the parent
// channel has arrived, flushes left out.
std::vector<int> SeqsAfterParentFlush(const IMessageChannelPtr& parent, TSubscriber& subscriber)
{
  // Static, so the number moves on with each call: 1000, then 1001. Test records must stay below
  // FirstFlush, or the filter below drops them too.
  static int nextFlush = FirstFlush;
  const int flush = nextFlush++;
  parent->GetQueue().Send(TSeqMessage(flush));
  EXPECT_TRUE(WaitUntil([&] { return std::ranges::count(subscriber.Target.Seqs(), flush) == 1; }));
  std::vector<int> seqs = subscriber.Target.Seqs();
  std::erase_if(seqs, [](int seq) { return seq >= FirstFlush; });
  return seqs;
}

} // namespace

TEST(MessageChannelProxy, OwnerIDsChainOnlyWithTheFlag)
{
  struct TCase
  {
    std::string ParentID;
    std::string OwnID;
    bool IncludeParent;
    std::string Expected;
  };
  // The flag alone decides on the comma: an empty ID on either side still leaves it in place, as
  // in "{ROOT}," and ",{CHILD}".
  const TCase cases[] = {
    {"{ROOT}", "{CHILD}", false, "{CHILD}"},
    {"{ROOT}", "{CHILD}", true, "{ROOT},{CHILD}"},
    {"{ROOT}", "", true, "{ROOT},"},
    {"", "{CHILD}", true, ",{CHILD}"},
  };
  for (const TCase& c : cases) {
    const IMessageChannelPtr parent = TMessageChannelFactory::CreateChannel();
    parent->SetOwnerID(c.ParentID);
    const auto proxy = std::make_shared<TKavloMessageChannelProxy>(parent);
    proxy->SetOwnerID(c.OwnID);
    proxy->SetIncludeParentID(c.IncludeParent);
    EXPECT_EQ(proxy->GetOwnerID(), c.Expected) << c.ParentID << " / " << c.OwnID;
    EXPECT_EQ(parent->GetOwnerID(), c.ParentID) << "the wrapped channel keeps its own ID";
    EXPECT_FALSE(parent->GetIncludeParentID());
  }
}

TEST(MessageChannelProxy, ProxiesOfProxiesNameTheWholeChain)
{
  const IMessageChannelPtr root = TMessageChannelFactory::CreateChannel();
  root->SetOwnerID("{A}");
  const auto middle = std::make_shared<TKavloMessageChannelProxy>(root);
  middle->SetOwnerID("{B}");
  middle->SetIncludeParentID(true);
  const auto inner = std::make_shared<TKavloMessageChannelProxy>(middle);
  inner->SetOwnerID("{C}");
  inner->SetIncludeParentID(true);
  EXPECT_EQ(inner->GetOwnerID(), "{A},{B},{C}");
  // Inner asks middle for its ID at each call, so the change shows at once: middle now answers
  // "{B}" instead of "{A},{B}", and inner still adds ",{C}".
  middle->SetIncludeParentID(false);
  EXPECT_EQ(inner->GetOwnerID(), "{B},{C}");
}

TEST(MessageChannelProxy, RecordsReachTheParentsDispatchersOnceAndEnabledIsShared)
{
  const IMessageChannelPtr parent = TMessageChannelFactory::CreateChannel();
  const auto proxy = std::make_shared<TKavloMessageChannelProxy>(parent);
  TSubscriber onParent(parent);
  TSubscriber throughProxy(proxy); // subscribes to the parent

  proxy->GetQueue().Send(TSeqMessage(1));
  proxy->PostMessage(std::make_shared<const TKVMessageWrapper<TSeqMessage>>(TSeqMessage(2)));
  // Records 3 and 4 are dropped at posting, not held back: enabling the parent again does not
  // bring them in.
  proxy->SetEnabled(false);
  EXPECT_FALSE(parent->GetEnabled());
  parent->GetQueue().Send(TSeqMessage(3));
  proxy->GetQueue().Send(TSeqMessage(4));
  parent->SetEnabled(true);
  EXPECT_TRUE(proxy->GetEnabled());

  // A record handed on by both the proxy and the parent would show up twice here.
  EXPECT_EQ(SeqsAfterParentFlush(parent, onParent), (std::vector<int>{1, 2}));
  EXPECT_EQ(SeqsAfterParentFlush(parent, throughProxy), (std::vector<int>{1, 2}));

  // Removes one dispatcher through the proxy; the other must stay subscribed and still get 5.
  proxy->UnSubscribe(throughProxy.Dispatcher);
  parent->GetQueue().Send(TSeqMessage(5));
  EXPECT_EQ(SeqsAfterParentFlush(parent, onParent), (std::vector<int>{1, 2, 5}));
}

TEST(MessageChannelProxy, ErrorsGoToTheParentsHandler)
{
  const IMessageChannelPtr parent = TMessageChannelFactory::CreateChannel();
  const auto proxy = std::make_shared<TKavloMessageChannelProxy>(parent);
  std::vector<std::string> errors;
  proxy->SetOnError([&](const std::string& text) { errors.push_back(text); });
  parent->HandleError("one");
  proxy->HandleError("two");
  // HandleError runs the handler before it returns, so no flush is needed.
  EXPECT_EQ(errors, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(static_cast<bool>(parent->GetOnError()));
}
