#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Forwarder.h"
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
class TKavloMessageChannelProxy : public TWeakReferencedObject,
                                  public IMessageChannel,
                                  private TForwarder<IMessageChannel>
{
public:
  explicit TKavloMessageChannelProxy(IMessageChannelPtr AChannel);

  // Answered by the proxy itself. PostMessage posts through the wrapped
  // channel.
  void PostMessage(IMessagePtr AMessage);
  // With IncludeParentID: the wrapped channel's owner ID, "," and the own
  // one; otherwise the own one.
  std::string GetOwnerID() override;
  void SetOwnerID(const std::string& value) override;
  bool GetIncludeParentID() override { return FIncludeParentID; }
  void SetIncludeParentID(bool Value) override { FIncludeParentID = Value; }

  // Forwarded to the wrapped channel.
  bool GetEnabled() override { return Forward(&IMessageChannel::GetEnabled); }
  void SetEnabled(bool Value) override { Forward(&IMessageChannel::SetEnabled, Value); }
  TOnErrorMethod GetOnError() override { return Forward(&IMessageChannel::GetOnError); }
  void SetOnError(TOnErrorMethod value) override { Forward(&IMessageChannel::SetOnError, std::move(value)); }
  TChannelHelper GetQueue() override { return Forward(&IMessageChannel::GetQueue); }
  void Subscribe(const IMessageDispatcherPtr& value) override { Forward(&IMessageChannel::Subscribe, value); }
  void UnSubscribe(const IMessageDispatcherPtr& value) override { Forward(&IMessageChannel::UnSubscribe, value); }
  void HandleError(const std::string& errorMessage) override { Forward(&IMessageChannel::HandleError, errorMessage); }

private:
  std::mutex FOwnerIDLock; // guards FOwnerID
  std::string FOwnerID;
  std::atomic<bool> FIncludeParentID{false};
};

} // namespace Kavlo
