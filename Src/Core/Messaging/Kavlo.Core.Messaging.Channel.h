#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

// A channel with an ordered list of subscribed dispatchers. Posts read the
// list without a lock; subscribing never waits for a post in progress.
// Lock order: a dispatcher's channel lock before FDispatchersLock, under
// which nothing outside the channel is called.
class KAVLO_API TKavloMessageChannel : public TWeakReferencedObject, public IMessageChannelPost, public IMessageChannel
{
public:
  // An enabled channel without subscribers.
  TKavloMessageChannel();

  ~TKavloMessageChannel() override;

  // IMessageChannelPost and IMessageChannel: see there.
  void PostMessage(IMessagePtr msg) override;

  bool GetEnabled() override;
  void SetEnabled(bool Value) override;
  std::string GetOwnerID() override;
  void SetOwnerID(const std::string& value) override;
  TOnErrorMethod GetOnError() override;
  void SetOnError(TOnErrorMethod value) override;
  bool GetIncludeParentID() override;
  void SetIncludeParentID(bool Value) override;
  TChannelHelper GetQueue() override;
  void Subscribe(const IMessageDispatcherPtr& value) override;
  void UnSubscribe(const IMessageDispatcherPtr& value) override;
  void HandleError(const std::string& errorMessage) override;
  // True when a record posted now would reach a dispatcher: the channel and
  // at least one of its subscribed dispatchers are enabled.
  bool HasReceivers();

private:
  // Counts a post, or a look at the list, in FPosting while it reads the list.
  class TPostingScope;
  struct TSubscriber
  {
    IMessageDispatcherPtr Dispatcher;
    IMessageDispatcherPostPtr Post;
  };
  using TSubscriberList = std::vector<TSubscriber>;

  // Makes next the list that posts read, under FDispatchersLock; the list
  // it replaces is freed by FreeRetired once no post that may have read it
  // is left.
  void Publish(std::unique_ptr<const TSubscriberList> next);
  // Adds value with its post interface, or removes it when post is empty,
  // unless the list already has it so.
  void ChangeSubscription(const IMessageDispatcherPtr& value, IMessageDispatcherPostPtr post);
  // Frees the replaced lists when no post is in progress.
  void FreeRetired();

  // Guards every field below except the atomics. FDispatchers, a list never
  // changed once published, is replaced under it. A post counts itself in
  // FPosting before it reads FDispatchers, so a replaced list waits in
  // FRetired until the count is 0.
  std::recursive_mutex FDispatchersLock;
  std::atomic<const TSubscriberList*> FDispatchers;
  std::atomic<std::int32_t> FPosting{0};
  std::atomic<bool> FHasRetired{false};
  std::vector<std::unique_ptr<const TSubscriberList>> FRetired;
  std::atomic<bool> FEnabled{true};
  TOnErrorMethod FOnError;
  std::string FOwnerID;
  std::atomic<bool> FIncludeParentID{false};
  const TChannelHelper FHelper;
};

// Whether a record posted on channel now would reach a receiver, so that a
// sender builds records only for channels somebody listens to. A channel of
// another kind answers whether it is enabled.
KAVLO_API bool HasReceivers(IMessageChannel& channel);

class KAVLO_API TMessageChannelFactory
{
public:
  // A new TKavloMessageChannel.
  static IMessageChannelPtr CreateChannel();

  TMessageChannelFactory() = delete;
};

} // namespace Kavlo
