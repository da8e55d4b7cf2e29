#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"

#include <algorithm>

namespace Kavlo {

TKavloMessageChannel::TKavloMessageChannel()
    : FDispatchers(std::make_shared<const TSubscriberList>()),
      FHelper([this](const IMessagePtr& msg) { PostMessage(msg); })
{
}

void TKavloMessageChannel::PostMessage(const IMessagePtr& msg)
{
  if (!FEnabled)
    return;
  TMessagingControl::PushbackIfNeeded();
  const std::shared_ptr<const TSubscriberList> dispatchers = FDispatchers.load();
  for (const TSubscriber& subscriber : *dispatchers)
    if (FEnabled && subscriber.Dispatcher->GetEnabled())
      subscriber.Post->PostMessage(msg);
}

bool TKavloMessageChannel::GetEnabled()
{
  return FEnabled;
}

void TKavloMessageChannel::SetEnabled(bool Value)
{
  FEnabled = Value;
}

std::string TKavloMessageChannel::GetOwnerID()
{
  std::lock_guard lock(FDispatchersLock);
  return FOwnerID;
}

void TKavloMessageChannel::SetOwnerID(const std::string& value)
{
  std::lock_guard lock(FDispatchersLock);
  FOwnerID = value;
}

TOnErrorMethod TKavloMessageChannel::GetOnError()
{
  std::lock_guard lock(FDispatchersLock);
  return FOnError;
}

void TKavloMessageChannel::SetOnError(TOnErrorMethod value)
{
  std::lock_guard lock(FDispatchersLock);
  FOnError = std::move(value);
}

bool TKavloMessageChannel::GetIncludeParentID()
{
  return FIncludeParentID;
}

void TKavloMessageChannel::SetIncludeParentID(bool Value)
{
  FIncludeParentID = Value;
}

TChannelHelper TKavloMessageChannel::GetQueue()
{
  return FHelper;
}

void TKavloMessageChannel::Subscribe(const IMessageDispatcherPtr& value)
{
  IMessageDispatcherPostPtr post = Supports<IMessageDispatcherPost>(value);
  if (!post)
    throw Exception("The dispatcher given to Subscribe does not implement IMessageDispatcherPost");
  std::lock_guard lock(FDispatchersLock);
  const auto same = [&](const TSubscriber& subscriber) { return subscriber.Dispatcher == value; };
  const std::shared_ptr<const TSubscriberList> current = FDispatchers.load();
  if (std::any_of(current->begin(), current->end(), same))
    return;
  auto dispatchers = std::make_shared<TSubscriberList>(*current);
  dispatchers->push_back({value, std::move(post)});
  FDispatchers.store(std::move(dispatchers));
}

void TKavloMessageChannel::UnSubscribe(const IMessageDispatcherPtr& value)
{
  std::lock_guard lock(FDispatchersLock);
  const auto same = [&](const TSubscriber& subscriber) { return subscriber.Dispatcher == value; };
  const std::shared_ptr<const TSubscriberList> current = FDispatchers.load();
  if (std::none_of(current->begin(), current->end(), same))
    return;
  auto dispatchers = std::make_shared<TSubscriberList>(*current);
  std::erase_if(*dispatchers, same);
  FDispatchers.store(std::move(dispatchers));
}

void TKavloMessageChannel::HandleError(const std::string& errorMessage)
{
  const TOnErrorMethod onError = GetOnError();
  if (onError)
    onError(errorMessage);
}

IMessageChannelPtr TMessageChannelFactory::CreateChannel()
{
  return std::make_shared<TKavloMessageChannel>();
}

} // namespace Kavlo
