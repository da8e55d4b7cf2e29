#include "Platform/Kavlo.Platform.MainThread.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <atomic>
#include <deque>
#include <sstream>

namespace Kavlo::Platform {

namespace {

// Initialised while the library loads, on the loading thread.
std::atomic<std::thread::id> GMainThreadID{std::this_thread::get_id()};

// The calls queued for the main thread, the host's hook and whether work
// came since the last WaitForMainThreadWork. Lock: a leaf, never held while
// a call or the hook runs.
struct TMainThreadQueue
{
  std::mutex Lock;
  std::condition_variable WorkCame;
  std::deque<std::shared_ptr<TMainThreadCall>> Calls;
  std::function<void()> Wake;
  bool Woken = false;
};

TMainThreadQueue& MainThreadQueue()
{
  static TMainThreadQueue queue;
  return queue;
}

// Notes that work came, wakes a waiter and calls the host's hook; add, under
// the lock, puts the work in place first.
void Signal(const std::function<void(TMainThreadQueue&)>& add)
{
  TMainThreadQueue& queue = MainThreadQueue();
  std::function<void()> wake;
  {
    std::lock_guard lock(queue.Lock);
    add(queue);
    queue.Woken = true;
    wake = queue.Wake;
  }
  queue.WorkCame.notify_all();
  if (wake)
    wake();
}

} // namespace

std::thread::id MainThreadID()
{
  return GMainThreadID.load();
}

void SetMainThreadID(std::thread::id id)
{
  GMainThreadID.store(id);
}

bool IsMainThread()
{
  return std::this_thread::get_id() == GMainThreadID.load();
}

bool TMainThreadCall::WaitFor()
{
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [this] { return FWaitEnded; });
  if (FState != TState::csDone)
    return false;
  if (FError)
    std::rethrow_exception(FError);
  return true;
}

void TMainThreadCall::Cancel()
{
  std::function<void()> dropped; // released after the lock
  std::unique_lock lock(FLock);
  switch (FState) {
  case TState::csQueued:
    FState = TState::csCancelled;
    dropped = std::move(FCall);
    break;
  case TState::csRunning:
    // From inside the call itself waiting would never end.
    if (FRunner != std::this_thread::get_id())
      FChanged.wait(lock, [this] { return FState == TState::csDone; });
    break;
  case TState::csDone:
  case TState::csCancelled:
    break;
  }
  FWaitEnded = true;
  FChanged.notify_all();
}

void TMainThreadCall::Run()
{
  std::function<void()> call;
  {
    std::lock_guard lock(FLock);
    if (FState != TState::csQueued)
      return;
    FState = TState::csRunning;
    FRunner = std::this_thread::get_id();
    call = std::move(FCall);
  }
  std::exception_ptr error;
  try {
    call();
  } catch (...) {
    error = std::current_exception();
  }
  call = nullptr;
  std::lock_guard lock(FLock);
  FError = error;
  FState = TState::csDone;
  FWaitEnded = true;
  FChanged.notify_all();
}

void QueueMainThreadCall(std::shared_ptr<TMainThreadCall> call)
{
  Signal([&call](TMainThreadQueue& queue) { queue.Calls.push_back(std::move(call)); });
}

void WakeMainThread()
{
  Signal([](TMainThreadQueue&) {});
}

bool WaitForMainThreadWork(std::chrono::milliseconds timeout)
{
  if (!IsMainThread()) {
    std::ostringstream text;
    text << "WaitForMainThreadWork belongs to the main thread (thread " << MainThreadID() << "), not to thread "
         << std::this_thread::get_id()
         << ": pump the runs on the main thread, or name this thread with SetMainThreadID before they start";
    throw Exception(text.str());
  }
  TMainThreadQueue& queue = MainThreadQueue();
  std::unique_lock lock(queue.Lock);
  const bool woken = queue.WorkCame.wait_for(lock, timeout, [&queue] { return queue.Woken || !queue.Calls.empty(); });
  queue.Woken = false;
  return woken;
}

bool CheckSynchronize()
{
  TMainThreadQueue& queue = MainThreadQueue();
  std::deque<std::shared_ptr<TMainThreadCall>> calls;
  {
    std::lock_guard lock(queue.Lock);
    calls.swap(queue.Calls);
  }
  for (const std::shared_ptr<TMainThreadCall>& call : calls)
    call->Run();
  return !calls.empty();
}

void SetWakeMainThread(std::function<void()> wake)
{
  TMainThreadQueue& queue = MainThreadQueue();
  std::lock_guard lock(queue.Lock);
  queue.Wake = std::move(wake);
}

} // namespace Kavlo::Platform
