/*
 * Passes messages to a channel's subscribers without taking a lock to read the subscriber list. A
 * published list is not altered: ChangeSubscription edits a copy, and Publish swaps the pointer
 * and sets the old list aside in FRetired. Readers are counted by TPostingScope, and FreeRetired
 * deletes the lists set aside once that count is zero.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace Kavlo {

class TKavloMessageChannel::TPostingScope
{
public:
  // The count goes up before Dispatchers loads the pointer, so the list cannot be freed between
  // the load and its use.
  explicit TPostingScope(TKavloMessageChannel& channel) : FChannel(channel) { ++FChannel.FPosting; }
  ~TPostingScope()
  {
    // Publish sets FHasRetired before ChangeSubscription calls FreeRetired. If that call finds a
    // post running and gives up, the post sees the flag here when it ends and frees the lists.
    if (--FChannel.FPosting == 0 && FChannel.FHasRetired)
      FChannel.FreeRetired();
  }
  TPostingScope(const TPostingScope&) = delete;
  TPostingScope& operator=(const TPostingScope&) = delete;

  // The list to read while the scope lasts.
  const TSubscriberList& Dispatchers() const { return *FChannel.FDispatchers.load(); }

private:
  TKavloMessageChannel& FChannel;
};

// The list is empty but not null, so readers can dereference it at once. The helper holds a plain
// this and must not post after the channel is gone.
TKavloMessageChannel::TKavloMessageChannel()
  : FDispatchers(new TSubscriberList()), FHelper([this](IMessagePtr msg) { PostMessage(std::move(msg)); })
{}

TKavloMessageChannel::~TKavloMessageChannel()
{
  // Lists set aside go with FRetired. Nothing here waits for a running post, so none may be left
  // by now.
  delete FDispatchers.load();
}

void TKavloMessageChannel::PostMessage(IMessagePtr msg)
{
  if (!FEnabled)
    return;
  // Called before the scope opens, so time spent here does not hold back the freeing of old lists.
  TMessagingControl::PushbackIfNeeded();
  const TPostingScope posting(*this);
  // The last subscriber takes the reference over: with one subscriber the
  // record's count is never touched on the way to the queue.
  const TSubscriberList& dispatchers = posting.Dispatchers();
  // FEnabled is read again for each subscriber, so disabling the channel during a post stops the
  // remaining deliveries.
  for (std::size_t i = 0; i < dispatchers.size(); ++i)
    if (FEnabled && dispatchers[i].Dispatcher->GetEnabled())
      dispatchers[i].Post->PostMessage(i + 1 == dispatchers.size() ? std::move(msg) : msg);
}

bool TKavloMessageChannel::HasReceivers()
{
  if (!FEnabled)
    return false;
  const TPostingScope looking(*this);
  const TSubscriberList& dispatchers = looking.Dispatchers();
  return std::any_of(dispatchers.begin(), dispatchers.end(),
                     [](const TSubscriber& subscriber) { return subscriber.Dispatcher->GetEnabled(); });
}

void TKavloMessageChannel::Publish(std::unique_ptr<const TSubscriberList> next)
{
  // Expects FDispatchersLock to be held. The empty slot is made first: if that allocation throws,
  // the current list is still in place and next still owns the new one.
  FRetired.emplace_back();
  FRetired.back().reset(FDispatchers.exchange(next.release()));
  FHasRetired = true;
}

void TKavloMessageChannel::FreeRetired()
{
  // Declared first: the lists, and the last references to dispatchers they
  // may hold, go after the lock is released.
  std::vector<std::unique_ptr<const TSubscriberList>> freed;
  std::lock_guard lock(FDispatchersLock);
  // A post that starts after this test loads the current list, which is not among those set aside.
  if (FPosting != 0)
    return;
  freed.swap(FRetired);
  FHasRetired = false;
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
  ChangeSubscription(value, std::move(post));
}

// A post already under way reads the old list, so the dispatcher may still receive a message after
// this returns.
void TKavloMessageChannel::UnSubscribe(const IMessageDispatcherPtr& value)
{
  ChangeSubscription(value, nullptr);
}

void TKavloMessageChannel::ChangeSubscription(const IMessageDispatcherPtr& value, IMessageDispatcherPostPtr post)
{
  {
    std::lock_guard lock(FDispatchersLock);
    const auto same = [&](const TSubscriber& subscriber) { return subscriber.Dispatcher == value; };
    const TSubscriberList& current = *FDispatchers.load();
    // Equal values mean there is nothing to do: subscribing a dispatcher already present compares
    // true with true, removing an absent one false with false.
    if (std::any_of(current.begin(), current.end(), same) == static_cast<bool>(post))
      return;
    auto dispatchers = std::make_unique<TSubscriberList>(current);
    if (post)
      dispatchers->push_back({value, std::move(post)});
    else
      std::erase_if(*dispatchers, same);
    Publish(std::move(dispatchers));
  }
  // Called after the block has released the lock, because FreeRetired takes it itself.
  FreeRetired();
}

void TKavloMessageChannel::HandleError(const std::string& errorMessage)
{
  // The handler runs on a copy and outside the lock, so it may call SetOnError itself.
  const TOnErrorMethod onError = GetOnError();
  if (onError)
    onError(errorMessage);
}

bool HasReceivers(IMessageChannel& channel)
{
  if (auto* const own = dynamic_cast<TKavloMessageChannel*>(&channel))
    return own->HasReceivers();
  // Other channel types cannot be asked for their subscribers, so being enabled counts as having
  // receivers.
  return channel.GetEnabled();
}

IMessageChannelPtr TMessageChannelFactory::CreateChannel()
{
  return std::make_shared<TKavloMessageChannel>();
}

} // namespace Kavlo
