#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

// A channel with an ordered list of subscribed dispatchers. A post reads a
// snapshot of the list under the monitor and delivers outside it, so
// subscribing never waits for a post in progress.
class TKavloMessageChannel : public TWeakReferencedObject, public IMessageChannelPost, public IMessageChannel
{
public:
  TKavloMessageChannel();

  void PostMessage(const IMessagePtr& msg) override;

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

private:
  struct TSubscriber
  {
    IMessageDispatcherPtr Dispatcher;
    IMessageDispatcherPostPtr Post;
  };
  using TSubscriberList = std::vector<TSubscriber>;

  // Guards every field below except the atomics; changes of FDispatchers (a
  // shared, never modified list) replace it under it, while posts read it
  // without a lock.
  std::recursive_mutex FDispatchersLock;
  std::atomic<std::shared_ptr<const TSubscriberList>> FDispatchers;
  std::atomic<bool> FEnabled{true};
  TOnErrorMethod FOnError;
  std::string FOwnerID;
  std::atomic<bool> FIncludeParentID{false};
  const TChannelHelper FHelper;
};

class TMessageChannelFactory
{
public:
  static IMessageChannelPtr CreateChannel();

  TMessageChannelFactory() = delete;
};

} // namespace Kavlo
