#include "Core/Messaging/Kavlo.Core.Messaging.DispatcherThread.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Spin.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Platform/Kavlo.Platform.MainThread.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace Kavlo {

namespace {

using namespace std::chrono_literals;

// How long an idle worker spins, then how often it yields, before it sleeps:
// a poster that keeps posting triggers again well within the spin.
constexpr std::chrono::microseconds IdleSpin = 20us;
constexpr int IdleYields = 4;
// How long the worker lets the queue fill after taking fewer than BatchSize
// records, so that a busy poster and the worker meet once per many records.
constexpr std::chrono::microseconds GatherSpin = 50us;
// How long a sleeping worker leaves the records it handed back to their
// posters before it drops what they did not collect: a poster at work
// collects at its next post, well within it.
constexpr std::chrono::milliseconds IdleDropDelay = 10ms;

} // namespace

std::shared_ptr<TMessageDispatcherThread> TMessageDispatcherThread::Create(TMessageDispatcherBase& dispatcher)
{
  std::shared_ptr<TMessageDispatcherThread> thread(new TMessageDispatcherThread(dispatcher));
  thread->Start();
  return thread;
}

void TMessageDispatcherThread::Start()
{
  FThread = std::thread([self = shared_from_this()] {
    TMessagingControl::MarkDispatcherThread();
    self->Execute();
    self->FReturner.DropUncollected();
    self->FDispatcher = nullptr;
  });
}

void TMessageDispatcherThread::Trigger()
{
  // Stores FTriggered before it reads FSleeping, while the worker stores
  // FSleeping before it reads FTriggered: one of the two sees the other's.
  FTriggered.store(1);
  if (FSleeping.load()) {
    std::lock_guard lock(FSleepLock);
    FWoken.notify_one();
  }
}

bool TMessageDispatcherThread::TakeTrigger()
{
  // Reads before it writes, so a spinning worker leaves the flag's cache line
  // shared with the poster until there is something to take.
  return FTriggered.load(std::memory_order_relaxed) != 0 && FTriggered.exchange(0) != 0;
}

void TMessageDispatcherThread::WaitForTrigger()
{
  if (TSpin::Until(IdleSpin, [this] { return TakeTrigger(); }))
    return;
  // A poster on this worker's own processor gets to post on, instead of
  // waking the worker for each of its records.
  for (int i = 0; i < IdleYields; ++i) {
    std::this_thread::yield();
    if (TakeTrigger())
      return;
  }
  SleepUntilTriggered();
}

void TMessageDispatcherThread::SleepUntilTriggered()
{
  std::unique_lock lock(FSleepLock);
  FSleeping.store(true);
  while (FTriggered.exchange(0) == 0) {
    if (!FReturner.HasUncollected()) {
      FWoken.wait(lock);
    } else if (FWoken.wait_for(lock, IdleDropDelay) == std::cv_status::timeout) {
      lock.unlock();
      FReturner.DropUncollected();
      lock.lock();
    }
  }
  FSleeping.store(false);
}

void TMessageDispatcherThread::Shutdown()
{
  FTerminated = true;
  Trigger();
}

void TMessageDispatcherThread::WaitFor()
{
  if (FThread.get_id() == std::this_thread::get_id())
    FThread.detach();
  else if (FThread.joinable())
    FThread.join();
}

void TMessageDispatcherThread::Execute()
{
  std::vector<TQueuedMessage> taken;
  while (!Terminated()) {
    WaitForTrigger();
    while (!Terminated()) {
      FDispatcher->TakeAllCounted(taken);
      if (taken.empty())
        break;
      const bool few = taken.size() < BatchSize;
      if (!DeliverInBatches(taken))
        return;
      // A poster still at work refills the queue meanwhile; taking its
      // records a few at a time would make both threads contend for the
      // queue over each one. A poster held back waits for the queue to
      // drain instead, so the worker takes at once.
      if (few)
        TSpin::Until(GatherSpin, [this] { return Terminated() || TMessagingControl::GetWaitingPosterCount() > 0; });
    }
  }
}

bool TMessageDispatcherThread::DeliverInBatches(std::vector<TQueuedMessage>& taken)
{
  std::span<TQueuedMessage> rest(taken);
  bool alive = true;
  while (alive && !rest.empty() && !Terminated()) {
    const std::span<TQueuedMessage> batch = rest.first(std::min(BatchSize, rest.size()));
    TMessagingControl::DecrementGlobalQueueDepth(static_cast<std::int32_t>(batch.size()));
    alive = Deliver(batch);
    FReturner.HandBack(batch);
    rest = rest.subspan(batch.size());
  }
  TMessagingControl::DecrementGlobalQueueDepth(static_cast<std::int32_t>(rest.size()));
  FReturner.HandBack(rest);
  taken.clear();
  return alive;
}

bool TMessageDispatcherThread::Deliver(std::span<const TQueuedMessage> batch)
{
  TMessageTarget* target = FDispatcher->BeginDelivery();
  if (!target)
    return true;
  for (const TQueuedMessage& queued : batch) {
    std::string error;
    bool failed = false;
    try {
      target->Dispatch(*queued.Message->MessagePtr());
    } catch (const std::exception& e) {
      failed = true;
      error = e.what();
    } catch (...) {
      failed = true;
      error = "Unknown exception in a message handler";
    }
    // A handler, or the error procedure, may have destroyed the dispatcher.
    if (Terminated())
      return false;
    if (failed) {
      ReportError(error);
      if (Terminated())
        return false;
    }
  }
  FDispatcher->EndDelivery();
  return true;
}

void TMessageDispatcherThread::ReportError(const std::string& message)
{
  if (const IMessageChannelPtr channel = FDispatcher->GetChannel())
    channel->HandleError(message);
}

std::shared_ptr<TMessageDispatcherThread> TMessageDispatcherUIThread::Create(TMessageDispatcherBase& dispatcher)
{
  std::shared_ptr<TMessageDispatcherUIThread> thread(new TMessageDispatcherUIThread(dispatcher));
  thread->Start();
  return thread;
}

void TMessageDispatcherUIThread::Shutdown()
{
  std::shared_ptr<Platform::TMainThreadCall> pending;
  {
    std::lock_guard lock(FPendingLock);
    TMessageDispatcherThread::Shutdown();
    pending = FPending;
  }
  if (pending)
    pending->Cancel();
}

void TMessageDispatcherUIThread::Execute()
{
  using namespace std::chrono_literals;
  auto self = std::static_pointer_cast<TMessageDispatcherUIThread>(shared_from_this());
  while (!Terminated()) {
    WaitForTrigger();
    while (!Terminated() && FDispatcher->GetEnabled()) {
      std::vector<TQueuedMessage> batch;
      FDispatcher->DequeueAtMost(BatchSize, batch);
      if (batch.empty())
        break;
      if (!FDispatcher->GetEnabled() || !FDispatcher->GetTarget())
        continue;
      auto call = std::make_shared<Platform::TMainThreadCall>(
        [self, batch = std::move(batch)] { self->DeliverOnMainThread(batch); });
      {
        std::lock_guard lock(FPendingLock);
        if (Terminated())
          return;
        FPending = call;
      }
      Platform::QueueMainThreadCall(call);
      call->WaitFor();
      {
        std::lock_guard lock(FPendingLock);
        FPending.reset();
      }
      // Leaves the main thread room between batches.
      std::this_thread::sleep_for(1ms);
    }
  }
}

void TMessageDispatcherUIThread::DeliverOnMainThread(const std::vector<TQueuedMessage>& batch)
{
  if (Terminated())
    return;
  TMessageTarget* target = FDispatcher->BeginDelivery();
  if (!target)
    return;
  for (const TQueuedMessage& queued : batch) {
    if (!FDispatcher->GetEnabled())
      break;
    try {
      target->Dispatch(*queued.Message->MessagePtr());
    } catch (...) {
      // A user-interface handler's error is not reported.
    }
    // A handler may have destroyed the dispatcher.
    if (Terminated())
      return;
  }
  FDispatcher->EndDelivery();
}

} // namespace Kavlo
