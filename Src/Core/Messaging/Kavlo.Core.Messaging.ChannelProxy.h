#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"

#include <atomic>
#include <mutex>
#include <string>

namespace Kavlo {

// A channel that is another channel under an owner ID of its own: an
// included project posts on its parent's variable channel through it, so
// its variable changes name the project (and, with IncludeParentID, the
// chain of including projects) they come from. Everything but the owner ID
// and the flag is the wrapped channel's.
class TKavloMessageChannelProxy : public TWeakReferencedObject, public IMessageChannel
{
public:
  explicit TKavloMessageChannelProxy(IMessageChannelPtr AChannel);

  // Posts through the wrapped channel.
  void PostMessage(IMessagePtr AMessage);

  bool GetEnabled() override;
  void SetEnabled(bool Value) override;
  // With IncludeParentID: the wrapped channel's owner ID, "," and the own
  // one; otherwise the own one.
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
  const IMessageChannelPtr FActualChannel;
  std::mutex FOwnerIDLock; // guards FOwnerID
  std::string FOwnerID;
  std::atomic<bool> FIncludeParentID{false};
};

} // namespace Kavlo
