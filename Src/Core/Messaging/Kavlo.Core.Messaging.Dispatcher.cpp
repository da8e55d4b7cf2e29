/*
 * Queues posted records, wakes a worker to take them, and keeps delivery in step with changes of
 * target and channel. PostMessage goes through Enqueue, whose answer decides whether the worker is
 * triggered. The worker empties the queue through TakeAllCounted or DequeueAtMost and brackets its
 * calls to the target with BeginDelivery and EndDelivery. A queued record is counted in the global
 * depth once and uncounted by DequeueAtMost, by the destructor or, after TakeAllCounted, by the
 * caller.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"
#include "Core/Messaging/Kavlo.Core.Messaging.DispatcherThread.h"

#include <algorithm>

namespace Kavlo {

TMessageDispatcherBase::~TMessageDispatcherBase()
{
  // Declared before the lock, so the records are released after it is unlocked.
  std::vector<TQueuedMessage> discarded;
  std::lock_guard lock(FQueueLock);
  discarded.swap(FQueue);
  // Slots before FQueueHead were uncounted when taken: 10 slots with a head of 4 lower the depth
  // by 6.
  TMessagingControl::DecrementGlobalQueueDepth(static_cast<std::int32_t>(discarded.size() - FQueueHead));
}

void TMessageDispatcherBase::SetChannel(const IMessageChannelPtr& value)
{
  std::lock_guard lock(FChannelLock);
  const IMessageChannelPtr current = FChannel.Data();
  if (current == value) {
    if (!value)
      FChannel.Clear();
    return;
  }
  // Needs a shared owner, so a constructor cannot set the channel.
  const IMessageDispatcherPtr self(shared_from_this());
  if (current)
    current->UnSubscribe(self);
  FChannel = value ? TWeakReference<IMessageChannel>(value) : TWeakReference<IMessageChannel>();
  if (value)
    value->Subscribe(self);
}

IMessageChannelPtr TMessageDispatcherBase::GetChannel()
{
  std::lock_guard lock(FChannelLock);
  return FChannel.Data();
}

void TMessageDispatcherBase::SetTarget(TMessageTarget* value)
{
  std::unique_lock lock(FLock);
  FTarget = value;
  if (FDeliveringThread == std::thread::id() || FDeliveringThread == std::this_thread::get_id())
    return;
  // Waits only for the delivery running now: if 7 was running and 8 has begun, 7 is over and 8
  // read the new target.
  const std::uint64_t running = FDeliverySerial;
  FDeliveryEnded.wait(lock, [&] { return FDeliveringThread == std::thread::id() || FDeliverySerial != running; });
}

TMessageTarget* TMessageDispatcherBase::GetTarget()
{
  std::lock_guard lock(FLock);
  return FTarget;
}

bool TMessageDispatcherBase::GetEnabled()
{
  return FEnabled;
}

void TMessageDispatcherBase::SetEnabled(bool value)
{
  FEnabled = value;
}

void TMessageDispatcherBase::DequeueAtMost(std::size_t n, std::vector<TQueuedMessage>& batch)
{
  batch.clear();
  std::lock_guard lock(FQueueLock);
  const auto first = FQueue.begin() + static_cast<std::ptrdiff_t>(FQueueHead);
  const std::size_t taken = std::min(n, FQueue.size() - FQueueHead);
  batch.insert(batch.end(), std::make_move_iterator(first),
               std::make_move_iterator(first + static_cast<std::ptrdiff_t>(taken)));
  // With 50 records and n = 20, the first call leaves the head at 20; the second makes it 40, over
  // half, so the last 10 move to the front.
  FQueueHead += taken;
  if (FQueueHead == FQueue.size()) {
    FQueue.clear();
    FQueueHead = 0;
  } else if (FQueueHead > FQueue.size() / 2) {
    // Moving the rest to the front keeps the cost per record constant.
    FQueue.erase(FQueue.begin(), FQueue.begin() + static_cast<std::ptrdiff_t>(FQueueHead));
    FQueueHead = 0;
  }
  TMessagingControl::DecrementGlobalQueueDepth(static_cast<std::int32_t>(taken));
}

void TMessageDispatcherBase::TakeAllCounted(std::vector<TQueuedMessage>& taken)
{
  taken.clear();
  std::lock_guard lock(FQueueLock);
  if (FQueueHead == 0) {
    // The emptied vector keeps the capacity of taken: no allocation either way.
    taken.swap(FQueue);
    return;
  }
  // An earlier DequeueAtMost left moved-from slots in front, so a swap would hand those out too.
  taken.insert(taken.end(), std::make_move_iterator(FQueue.begin() + static_cast<std::ptrdiff_t>(FQueueHead)),
               std::make_move_iterator(FQueue.end()));
  FQueue.clear();
  FQueueHead = 0;
}

TMessageTarget* TMessageDispatcherBase::BeginDelivery()
{
  std::lock_guard lock(FLock);
  // Shares FLock with SetTarget: either this reads the new target, or SetTarget sees the delivery
  // marked here and waits.
  if (FTarget) {
    FDeliveringThread = std::this_thread::get_id();
    ++FDeliverySerial;
  }
  return FTarget;
}

void TMessageDispatcherBase::EndDelivery()
{
  std::lock_guard lock(FLock);
  FDeliveringThread = std::thread::id();
  FDeliveryEnded.notify_all();
}

bool TMessageDispatcherBase::Enqueue(IMessagePtr msg, TMessageReturnBin* returnBin)
{
  std::lock_guard lock(FQueueLock);
  const bool wasEmpty = FQueue.size() == FQueueHead;
  FQueue.push_back({std::move(msg), returnBin});
  // Counted before the queue is unlocked, so that no taker can uncount the record first.
  TMessagingControl::IncrementGlobalQueueDepth();
  return wasEmpty;
}

TThreadedMessageDispatcher::TThreadedMessageDispatcher() : TThreadedMessageDispatcher(&TMessageDispatcherThread::Create)
{}

TThreadedMessageDispatcher::TThreadedMessageDispatcher(TThreadClass threadClass) : FThread(threadClass(*this)) {}

void TThreadedMessageDispatcher::Destroy(TThreadedMessageDispatcher* dispatcher)
{
  dispatcher->SetEnabled(false);
  // Waits out a delivery on another thread, but returns at once when a handler dropped the last
  // reference.
  dispatcher->SetTarget(nullptr);
  // No channel still holds this dispatcher (its subscription is a strong
  // reference), so there is nothing to unsubscribe from.
  dispatcher->FThread->Shutdown();
  // On the worker itself this detaches instead of joining.
  dispatcher->FThread->WaitFor();
  delete dispatcher;
}

void TThreadedMessageDispatcher::PostMessage(IMessagePtr msg)
{
  if (!GetEnabled())
    return;
  TMessageReturnBin* const returnBin = TMessageReturnBin::OfThisThread();
  if (returnBin)
    returnBin->Collect();
  if (Enqueue(std::move(msg), returnBin))
    FThread->Trigger();
}

void TThreadedMessageDispatcher::SetEnabled(bool value)
{
  // Stored before the trigger, so that the woken worker finds the dispatcher enabled.
  TMessageDispatcherBase::SetEnabled(value);
  if (value)
    FThread->Trigger();
}

TUIMessageDispatcher::TUIMessageDispatcher() : TThreadedMessageDispatcher(&TMessageDispatcherUIThread::Create) {}

IMessageDispatcherPtr TMessageDispatcherFactory::CreateDispatcher()
{
  // The converted pointer keeps the deleter set by New, so its last release still runs Destroy.
  return TThreadedMessageDispatcher::New();
}

IMessageDispatcherPtr TMessageDispatcherFactory::CreateUIDispatcher()
{
  return TThreadedMessageDispatcher::New<TUIMessageDispatcher>();
}

} // namespace Kavlo
