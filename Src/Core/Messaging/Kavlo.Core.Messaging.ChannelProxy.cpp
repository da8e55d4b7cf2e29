/*
 * Posts on the wrapped channel but keeps the owner ID itself, asking the wrapped channel only for
 * a prefix.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.ChannelProxy.h"

namespace Kavlo {

TKavloMessageChannelProxy::TKavloMessageChannelProxy(IMessageChannelPtr AChannel) : TForwarder(std::move(AChannel))
{
  // AChannel has been moved from by now, so the stored target is tested instead.
  if (!ForwardTarget())
    throw Platform::EArgumentNilException("AChannel cannot be nil!");
}

void TKavloMessageChannelProxy::PostMessage(IMessagePtr AMessage)
{
  if (const auto post = InterfaceCast<IMessageChannelPost>(ForwardTarget()))
    post->PostMessage(std::move(AMessage));
}

std::string TKavloMessageChannelProxy::GetOwnerID()
{
  std::string ownerID;
  {
    // Copied so that the wrapped channel is asked with the lock released.
    std::lock_guard<std::mutex> guard(FOwnerIDLock);
    ownerID = FOwnerID;
  }
  return FIncludeParentID ? Forward(&IMessageChannel::GetOwnerID) + "," + ownerID : ownerID;
}

void TKavloMessageChannelProxy::SetOwnerID(const std::string& value)
{
  std::lock_guard<std::mutex> guard(FOwnerIDLock);
  FOwnerID = value;
}

} // namespace Kavlo
