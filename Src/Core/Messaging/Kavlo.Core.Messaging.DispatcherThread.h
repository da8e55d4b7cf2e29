#pragma once

#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.ReturnBin.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Kavlo::Platform {
class TMainThreadCall;
}

namespace Kavlo {

class TMessageDispatcherBase;

// The worker of a threaded dispatcher: woken by Trigger, it takes the queued
// records all at once and delivers them in batches to the dispatcher's
// target, handing each batch back to its posters' return bins. What a poster
// leaves uncollected is dropped here once the worker has idled for
// IdleDropDelay, and when the worker ends. Once terminated it never touches
// the dispatcher again, so a handler may destroy the dispatcher it runs for.
// FSleepLock guards only the worker's falling asleep: nothing else is locked
// or called under it.
class KAVLO_API TMessageDispatcherThread : public std::enable_shared_from_this<TMessageDispatcherThread>
{
public:
  static constexpr std::size_t BatchSize = 20;

  // Creates and starts a worker for the dispatcher.
  static std::shared_ptr<TMessageDispatcherThread> Create(TMessageDispatcherBase& dispatcher);

  TMessageDispatcherThread(const TMessageDispatcherThread&) = delete;
  TMessageDispatcherThread& operator=(const TMessageDispatcherThread&) = delete;
  virtual ~TMessageDispatcherThread() = default;

  // Wakes the worker for records just queued; takes no lock while it spins.
  void Trigger();
  // Asks the loop to end and wakes it.
  virtual void Shutdown();
  // Waits for the loop to end; from the worker itself (a handler destroying
  // its dispatcher) it lets the loop end on its own instead.
  void WaitFor();

protected:
  explicit TMessageDispatcherThread(TMessageDispatcherBase& dispatcher) : FDispatcher(&dispatcher) {}

  // Starts the worker thread; raises std::system_error when it cannot.
  void Start();
  // Shutdown was asked for.
  bool Terminated() const { return FTerminated; }
  // The worker's loop: waits for a trigger, then delivers what is queued.
  virtual void Execute();

  // Delivers records taken still counted, BatchSize at a time, uncounting
  // each batch as it starts: the queue depth reads as if every batch was
  // taken on its own. What is left when the loop is to end is uncounted
  // undelivered. False when the dispatcher was destroyed meanwhile.
  bool DeliverInBatches(std::vector<TQueuedMessage>& taken);
  // Delivers a batch; false when the dispatcher was destroyed meanwhile.
  bool Deliver(std::span<const TQueuedMessage> batch);
  // Passes a handler's error to the dispatcher's channel, when it is alive.
  void ReportError(const std::string& message);

  // Waits until Trigger was called since the last wait ended: it spins
  // briefly, then yields a few times, and only then sleeps.
  void WaitForTrigger();
  // Sleeps until Trigger; first, for at most IdleDropDelay, while records
  // handed back may be left uncollected, which it then drops.
  void SleepUntilTriggered();

  TMessageDispatcherBase* FDispatcher; // cleared when the loop ends

private:
  // 1 from Trigger until the worker wakes. A trigger takes FSleepLock and
  // wakes FWoken only when FSleeping says the worker has gone to sleep: a
  // worker still spinning costs the poster no lock and no system call.
  std::atomic<std::uint32_t> FTriggered{0};
  std::atomic<bool> FSleeping{false};
  std::mutex FSleepLock;
  std::condition_variable FWoken;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
  TMessageReturner FReturner; // the worker's own

  // Clears FTriggered; true when it was set.
  bool TakeTrigger();
};

// The worker of a user-interface dispatcher: each batch is delivered on the
// main thread when the host pumps its queue; this worker waits meanwhile.
class KAVLO_API TMessageDispatcherUIThread final : public TMessageDispatcherThread
{
public:
  // Creates and starts a worker for the dispatcher.
  static std::shared_ptr<TMessageDispatcherThread> Create(TMessageDispatcherBase& dispatcher);

  // Also takes back the batch waiting for the main thread.
  void Shutdown() override;

protected:
  // Delivers each batch through the main thread, waiting for it there.
  void Execute() override;

private:
  using TMessageDispatcherThread::TMessageDispatcherThread;

  void DeliverOnMainThread(const std::vector<TQueuedMessage>& batch);

  std::mutex FPendingLock;
  std::shared_ptr<Platform::TMainThreadCall> FPending; // the batch handed to the main thread
};

} // namespace Kavlo
