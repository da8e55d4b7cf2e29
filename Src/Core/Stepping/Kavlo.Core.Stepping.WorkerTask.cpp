/*
 * Runs a handler on a thread of its own, fed by a message queue, with an optional timer and child
 * threads. Run starts the thread and waits for its initializer; Post then hands over messages, and
 * replies travel back through a channel that the host empties with TTaskMonitor::Pump. The end of
 * a child comes back as a message, so it is handled on the task's thread. An exception that leaves
 * a handler is kept as the fatal one and ends the message loop. FLock guards the life-cycle flags,
 * the fatal exception and the child list, while each queue has its own lock.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"

#include "Platform/Kavlo.Platform.MainThread.h"

#include <algorithm>
#include <utility>

#include <pthread.h>

namespace Kavlo {

namespace {

// Internal messages: a wake-up, and work to run on the task's thread.
constexpr std::uint32_t WakeMessage = 0xFFFFFFFF;
// Both IDs are reserved for the task: a message posted under this one must carry a
// std::function<void()>, or the any_cast in Handle throws.
constexpr std::uint32_t CallMessage = 0xFFFFFFFE;

// Set only in Execute, so Current returns nullptr on the host's threads and also inside the body
// of a child.
thread_local TWorkerTask* CurrentTask = nullptr;

// Names the thread for debuggers (the system keeps 15 characters).
void NameThread(std::thread& thread, const std::string& name)
{
  ::pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

} // namespace

// TTaskQueue

void TTaskQueue::Post(TTaskMessage message)
{
  {
    std::lock_guard lock(FLock);
    FMessages.push_back(std::move(message));
  }
  // Notified after the lock is released, so the woken thread does not run straight into it.
  FPosted.notify_one();
}

bool TTaskQueue::Take(TTaskMessage& message, std::chrono::steady_clock::time_point deadline)
{
  std::unique_lock lock(FLock);
  // The predicate is tested before waiting, so a queued message is returned even when the deadline
  // has already passed.
  if (!FPosted.wait_until(lock, deadline, [this] { return !FMessages.empty(); }))
    return false;
  message = std::move(FMessages.front());
  FMessages.pop_front();
  return true;
}

bool TTaskQueue::TryTake(TTaskMessage& message)
{
  std::lock_guard lock(FLock);
  if (FMessages.empty())
    return false;
  message = std::move(FMessages.front());
  FMessages.pop_front();
  return true;
}

// TTaskChannel

void TTaskChannel::Send(std::uint32_t id, std::any payload)
{
  FReplies.Post({id, std::move(payload)});
  // Comes after the post, so the main thread finds the reply when it wakes.
  Platform::WakeMainThread();
}

// TWorkerTask

struct TWorkerTask::TChild
{
  std::thread Thread;
};

TWorkerTask::TWorkerTask(std::string AName, THandler AHandler, IRunCancellationTokenPtr AToken)
  : FName(std::move(AName)), FHandler(std::move(AHandler)), FToken(std::move(AToken))
{}

TWorkerTask::~TWorkerTask()
{
  if (FThread.joinable()) {
    // A std::thread destroyed while joinable ends the process, so the task is told to stop and
    // then joined.
    RequestTerminate();
    FThread.join();
  }
}

void TWorkerTask::SetTimer(std::uint32_t intervalMs, std::uint32_t messageID)
{
  FTimerInterval = intervalMs;
  FTimerMessage = messageID;
}

void TWorkerTask::Run()
{
  FThread = std::thread([this] { Execute(); });
  NameThread(FThread, FName);
  std::unique_lock lock(FLock);
  // The caller is blocked until the initializer has ended, well or badly, so an initializer must
  // not wait for the thread that called Run.
  FChanged.wait(lock, [this] { return FInitialized; });
}

void TWorkerTask::Post(std::uint32_t id, std::any payload)
{
  FQueue.Post({id, std::move(payload)});
}

void TWorkerTask::RequestTerminate()
{
  {
    std::lock_guard lock(FLock);
    FTerminating = true;
  }
  // The loop may be sleeping in Take for up to an hour. The flag is set before this message is
  // posted, so the woken loop is sure to see it.
  Post(WakeMessage);
}

bool TWorkerTask::WaitFor(std::uint32_t timeoutMs)
{
  {
    std::unique_lock lock(FLock);
    if (!FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FTerminated; }))
      return false;
  }
  // FTerminated is set shortly before the thread really ends, hence the join. A thread cannot join
  // itself, so the task's own thread is left out.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
    FThread.join();
  return true;
}

bool TWorkerTask::Terminated()
{
  std::lock_guard lock(FLock);
  return FTerminated;
}

std::exception_ptr TWorkerTask::FatalException()
{
  std::lock_guard lock(FLock);
  return FFatal;
}

std::exception_ptr TWorkerTask::DetachException()
{
  std::lock_guard lock(FLock);
  // Hands the exception over once; a second call returns null unless a new one was stored.
  return std::exchange(FFatal, nullptr);
}

TWorkerTask* TWorkerTask::Current()
{
  return CurrentTask;
}

bool TWorkerTask::HasChildren()
{
  std::lock_guard lock(FLock);
  return !FChildren.empty();
}

void TWorkerTask::StartChild(const std::string& AName, std::function<void()> body,
                             std::function<void(std::exception_ptr)> onEnded)
{
  auto child = std::make_shared<TChild>();
  {
    std::lock_guard lock(FLock);
    // Listed before its thread starts, so the task cannot find the list empty and finish while the
    // child is being started.
    FChildren.push_back(child);
  }
  // StartChild belongs on the task's thread: the end message can then be handled only after
  // child->Thread has been assigned, however quickly the body ends.
  child->Thread = std::thread([this, child, body = std::move(body), onEnded = std::move(onEnded)]() mutable {
    std::exception_ptr error;
    try {
      body();
    } catch (...) {
      error = std::current_exception();
    }
    // The end is handled on the task's thread, which joins this one.
    Post(CallMessage, std::function<void()>([this, child, error, onEnded = std::move(onEnded)] {
           child->Thread.join();
           {
             std::lock_guard lock(FLock);
             FChildren.remove(child);
           }
           onEnded(error);
         }));
  });
  NameThread(child->Thread, AName);
}

void TWorkerTask::Handle(TTaskMessage& message)
{
  if (message.ID == WakeMessage)
    return;
  if (message.ID == CallMessage)
    std::any_cast<std::function<void()>&>(message.Payload)();
  else
    FHandler(message);
}

void TWorkerTask::Execute()
{
  CurrentTask = this;
  const auto fail = [this] {
    std::lock_guard lock(FLock);
    // The first exception is kept; later ones, for example from the cleanup, do not replace it.
    if (!FFatal)
      FFatal = std::current_exception();
  };
  try {
    if (FInitialize)
      FInitialize();
  } catch (...) {
    fail();
  }
  {
    std::lock_guard lock(FLock);
    // Set even when the initializer failed, or Run would wait forever. The loop then stops at its
    // first check, and the cleanup still runs.
    FInitialized = true;
  }
  FChanged.notify_all();

  // Taken once, after the initializer, so SetTimer has to be called before Run or from the
  // initializer.
  const auto interval = std::chrono::milliseconds(FTimerInterval);
  auto nextTick = std::chrono::steady_clock::now() + interval;
  for (;;) {
    bool terminating = false;
    {
      std::lock_guard lock(FLock);
      if (FFatal)
        break;
      terminating = FTerminating;
    }
    TTaskMessage message;
    try {
      if (terminating) {
        // Messages already queued are still handled after a terminate request; the first empty
        // queue ends the loop.
        if (!FQueue.TryTake(message))
          break;
        Handle(message);
      } else if (FQueue.Take(message,
                             FTimerInterval ? nextTick : std::chrono::steady_clock::now() + std::chrono::hours(1))) {
        Handle(message);
      } else if (FTimerInterval) {
        // Counted from now, not from the missed deadline, so late ticks do not pile up. With 100
        // ms, a tick due at 200 but reached at 350 is followed by one due at 450.
        nextTick = std::chrono::steady_clock::now() + interval;
        TTaskMessage tick{FTimerMessage, {}};
        Handle(tick);
      }
    } catch (...) {
      fail();
    }
  }
  // Child runs end promptly once cancelled; their ends come back here.
  if (HasChildren() && FToken)
    FToken->Signal();
  // Only calls are run here, as they carry the ends of the children; other messages are taken and
  // dropped. The 10 ms limit just bounds each wait before the list is checked again.
  while (HasChildren()) {
    TTaskMessage message;
    if (FQueue.Take(message, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)) &&
        message.ID == CallMessage) {
      try {
        Handle(message);
      } catch (...) {
        fail();
      }
    }
  }
  try {
    if (FCleanup)
      FCleanup();
  } catch (...) {
    fail();
  }
  {
    std::lock_guard lock(FLock);
    FTerminated = true;
  }
  FChanged.notify_all();
  // The host's monitor takes the end in its next pump.
  Platform::WakeMainThread();
  CurrentTask = nullptr;
}

// TTaskMonitor

TTaskMonitor::TTaskMonitor(TOnTaskMessage AOnTaskMessage, TOnTaskTerminated AOnTaskTerminated)
  : FOnTaskMessage(std::move(AOnTaskMessage)), FOnTaskTerminated(std::move(AOnTaskTerminated))
{}

void TTaskMonitor::Monitor(const TWorkerTaskPtr& task)
{
  FTasks.push_back(task);
}

void TTaskMonitor::Detach(const TWorkerTaskPtr& task)
{
  FTasks.erase(std::remove(FTasks.begin(), FTasks.end(), task), FTasks.end());
}

void TTaskMonitor::Pump()
{
  // Loops over a copy, because Detach and the callbacks may change FTasks. The copy also keeps
  // each task alive until its callbacks have returned.
  for (const TWorkerTaskPtr& task : std::vector<TWorkerTaskPtr>(FTasks)) {
    TTaskMessage message;
    while (task->Comm()->TryReceive(message))
      FOnTaskMessage(task, message);
    if (task->Terminated()) {
      // Detached before the callback, so the callback may monitor the task again and a nested Pump
      // does not report its end twice.
      Detach(task);
      FOnTaskTerminated(task);
    }
  }
}

} // namespace Kavlo
