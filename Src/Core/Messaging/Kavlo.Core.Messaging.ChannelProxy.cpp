#include "Core/Messaging/Kavlo.Core.Messaging.ChannelProxy.h"

namespace Kavlo {

TKavloMessageChannelProxy::TKavloMessageChannelProxy(IMessageChannelPtr AChannel) : FActualChannel(std::move(AChannel))
{
  if (!FActualChannel)
    throw Platform::EArgumentNilException("AChannel cannot be nil!");
}

void TKavloMessageChannelProxy::PostMessage(IMessagePtr AMessage)
{
  if (const auto post = InterfaceCast<IMessageChannelPost>(FActualChannel))
    post->PostMessage(std::move(AMessage));
}

bool TKavloMessageChannelProxy::GetEnabled()
{
  return FActualChannel->GetEnabled();
}

void TKavloMessageChannelProxy::SetEnabled(bool Value)
{
  FActualChannel->SetEnabled(Value);
}

std::string TKavloMessageChannelProxy::GetOwnerID()
{
  std::string ownerID;
  {
    std::lock_guard<std::mutex> guard(FOwnerIDLock);
    ownerID = FOwnerID;
  }
  return FIncludeParentID ? FActualChannel->GetOwnerID() + "," + ownerID : ownerID;
}

void TKavloMessageChannelProxy::SetOwnerID(const std::string& value)
{
  std::lock_guard<std::mutex> guard(FOwnerIDLock);
  FOwnerID = value;
}

TOnErrorMethod TKavloMessageChannelProxy::GetOnError()
{
  return FActualChannel->GetOnError();
}

void TKavloMessageChannelProxy::SetOnError(TOnErrorMethod value)
{
  FActualChannel->SetOnError(std::move(value));
}

bool TKavloMessageChannelProxy::GetIncludeParentID()
{
  return FIncludeParentID;
}

void TKavloMessageChannelProxy::SetIncludeParentID(bool Value)
{
  FIncludeParentID = Value;
}

TChannelHelper TKavloMessageChannelProxy::GetQueue()
{
  return FActualChannel->GetQueue();
}

void TKavloMessageChannelProxy::Subscribe(const IMessageDispatcherPtr& value)
{
  FActualChannel->Subscribe(value);
}

void TKavloMessageChannelProxy::UnSubscribe(const IMessageDispatcherPtr& value)
{
  FActualChannel->UnSubscribe(value);
}

void TKavloMessageChannelProxy::HandleError(const std::string& errorMessage)
{
  FActualChannel->HandleError(errorMessage);
}

} // namespace Kavlo
