#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.ReturnBin.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Spin.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Kavlo {

class TMessageDispatcherThread;

// The queue, target and channel link of a dispatcher. Every queued record
// counts in the process-wide queue depth until it is taken or discarded.
// Lock order: FChannelLock before the channel's own monitor; FQueueLock
// (the queue only, so that posting and delivering contend for nothing else)
// and FLock are never held together nor while calling out.
class KAVLO_API TMessageDispatcherBase : public IMessageDispatcherPost,
                                         public IMessageDispatcher,
                                         public std::enable_shared_from_this<TMessageDispatcherBase>
{
public:
  // Records still queued are released undelivered and uncounted.
  ~TMessageDispatcherBase() override;

  // IMessageDispatcher: see there.
  void SetChannel(const IMessageChannelPtr& value) override;
  IMessageChannelPtr GetChannel() override;
  void SetTarget(TMessageTarget* value) override;
  TMessageTarget* GetTarget() override;
  bool GetEnabled() override;
  void SetEnabled(bool value) override;

  // Replaces the contents of batch with up to n queued records, oldest
  // first; batch keeps its capacity, so taking allocates nothing.
  void DequeueAtMost(std::size_t n, std::vector<TQueuedMessage>& batch);
  // Replaces the contents of taken with every queued record, oldest first,
  // in one swap. Unlike DequeueAtMost it leaves them counted in the queue
  // depth: the caller uncounts them as it delivers them.
  void TakeAllCounted(std::vector<TQueuedMessage>& taken);

  // The target for the records about to be delivered on this thread, or
  // null; a non-null answer must be followed by EndDelivery. SetTarget on
  // another thread waits for EndDelivery.
  TMessageTarget* BeginDelivery();
  // Ends what BeginDelivery began and wakes a SetTarget waiting for it.
  void EndDelivery();

protected:
  static constexpr std::size_t CacheLineSize = 64;

  TMessageDispatcherBase() = default;

  // Queues a record with the posting thread's return bin and counts it; true
  // when the queue was empty, so that the worker, which drains the queue
  // before it waits, needs waking.
  bool Enqueue(IMessagePtr msg, TMessageReturnBin* returnBin);

private:
  // The queue's fields, written for every record posted, have cache lines of
  // their own: the worker's writes to the delivery fields leave them alone.
  alignas(CacheLineSize) TSpinningMutex FQueueLock;
  // The queued records are FQueue[FQueueHead..]. The slots before FQueueHead
  // were taken; they are dropped when the queue empties or when they
  // outnumber the queued records.
  std::vector<TQueuedMessage> FQueue;
  std::size_t FQueueHead = 0;
  alignas(CacheLineSize) std::mutex FLock;
  TMessageTarget* FTarget = nullptr;
  std::thread::id FDeliveringThread; // empty while no delivery runs
  std::uint64_t FDeliverySerial = 0; // counts deliveries begun
  std::condition_variable FDeliveryEnded;

  std::mutex FChannelLock;
  TWeakReference<IMessageChannel> FChannel;

  std::atomic<bool> FEnabled{true};
};

// Delivers its records in posting order on a worker thread of its own: it
// takes the whole queue at once and delivers it in batches of at most 20,
// uncounting each batch from the queue depth as it starts. A handler's
// exception goes to the channel's HandleError and delivery goes on.
//
// The worker calls the dispatcher's virtual members, so it must have ended
// before any part of the object is destroyed: dispatchers are made only by
// New, whose last reference disables the dispatcher, forgets the target and
// stops and joins the worker, and only then destroys the object (the queue
// is discarded). A handler of this dispatcher may drop that last reference.
// A descendant keeps its constructors protected and befriends this class.
class KAVLO_API TThreadedMessageDispatcher : public TMessageDispatcherBase
{
public:
  // A new dispatcher of class T, this class or a descendant.
  template <class T = TThreadedMessageDispatcher, class... TArgs>
  static std::shared_ptr<T> New(TArgs&&... args)
  {
    return std::shared_ptr<T>(new T(std::forward<TArgs>(args)...), &Destroy);
  }

  // Wakes the worker only when the record is the first in the queue. First
  // drops the records of this thread that came back delivered.
  void PostMessage(IMessagePtr msg) override;
  // Enabling wakes the worker for the records a disabled dispatcher left.
  void SetEnabled(bool value) override;

protected:
  // Creates and starts the worker thread for a dispatcher.
  using TThreadClass = std::shared_ptr<TMessageDispatcherThread> (*)(TMessageDispatcherBase& dispatcher);

  TThreadedMessageDispatcher();
  explicit TThreadedMessageDispatcher(TThreadClass threadClass);

private:
  // Stops and joins the worker, then deletes the dispatcher.
  static void Destroy(TThreadedMessageDispatcher* dispatcher);

  std::shared_ptr<TMessageDispatcherThread> FThread;
};

// Hands each batch to the host's main thread and waits until the host has
// pumped it (Platform::CheckSynchronize). Handler errors are dropped, and a
// disabled dispatcher delivers nothing more.
class KAVLO_API TUIMessageDispatcher : public TThreadedMessageDispatcher
{
  friend class TThreadedMessageDispatcher;

protected:
  TUIMessageDispatcher();
};

class KAVLO_API TMessageDispatcherFactory
{
public:
  // A new TThreadedMessageDispatcher, not yet subscribed to a channel.
  static IMessageDispatcherPtr CreateDispatcher();
  // For hosts; the engine itself never makes one.
  // A new TUIMessageDispatcher.
  static IMessageDispatcherPtr CreateUIDispatcher();

  TMessageDispatcherFactory() = delete;
};

} // namespace Kavlo
