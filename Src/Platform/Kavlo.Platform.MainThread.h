#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The host's main thread, and the calls other threads queue for it. The host
// pumps the queue on that thread with CheckSynchronize.
namespace Kavlo::Platform {

// The thread that loaded the library, until the host names another.
KAVLO_API std::thread::id MainThreadID();
// Names the host's main thread, and whether the caller is it. Never raise.
KAVLO_API void SetMainThreadID(std::thread::id id);
KAVLO_API bool IsMainThread();

class TMainThreadCall;

// Appends a call to the main thread's queue and wakes the host.
KAVLO_API void QueueMainThreadCall(std::shared_ptr<TMainThreadCall> call);

// Runs every queued call, in queuing order, on the calling thread; true when
// the queue held any. Calls queued meanwhile wait for the next pump.
// What a call raises goes to its WaitFor, not to the pump.
KAVLO_API bool CheckSynchronize();

// The host's hook, called on the queuing thread after each queued call (and
// each WakeMainThread) so the host's event loop wakes and pumps. Empty: no
// hook.
KAVLO_API void SetWakeMainThread(std::function<void()> wake);

// Tells the main thread that work waits for its pump other than a queued
// call (a task's reply): calls the host's hook and ends a wait of
// WaitForMainThreadWork. Called from any thread.
KAVLO_API void WakeMainThread();

// For a host without an event loop, between its pumps on the main thread:
// waits until a call is queued or WakeMainThread is called, at most
// timeout; true when either happened since the last wait ended, so nothing
// that came before the wait is missed. On another thread, whose pumps run
// none of the queued calls, raises Exception naming both threads.
KAVLO_API bool WaitForMainThreadWork(std::chrono::milliseconds timeout);

// One call queued for the main thread.
class KAVLO_API TMainThreadCall
{
public:
  explicit TMainThreadCall(std::function<void()> call) : FCall(std::move(call)) {}
  TMainThreadCall(const TMainThreadCall&) = delete;
  TMainThreadCall& operator=(const TMainThreadCall&) = delete;

  // Waits until the main thread has run the call (true) or until Cancel
  // (false). An exception the call raised is raised again here.
  bool WaitFor();

  // Takes the call back: a call still queued never runs. A call already
  // running is waited for, unless Cancel comes from inside it; WaitFor
  // returns either way.
  void Cancel();

private:
  friend bool CheckSynchronize();

  // Runs the call unless it was cancelled.
  void Run();

  enum class TState { csQueued, csRunning, csDone, csCancelled };

  std::function<void()> FCall;
  std::mutex FLock;
  std::condition_variable FChanged;
  TState FState = TState::csQueued;
  bool FWaitEnded = false; // WaitFor returns (done or cancelled)
  std::thread::id FRunner;
  std::exception_ptr FError;
};

} // namespace Kavlo::Platform
