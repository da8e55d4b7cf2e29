#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kavlo {

// One message of a worker task: an ID and what it carries.
struct TTaskMessage
{
  std::uint32_t ID = 0;
  std::any Payload;
};

// An ordered queue of task messages that any thread may post to and one
// thread takes from. Lock: FLock, a leaf.
class TTaskQueue
{
public:
  void Post(TTaskMessage message);
  // The oldest message, waiting at most until the deadline; false when none came.
  bool Take(TTaskMessage& message, std::chrono::steady_clock::time_point deadline);
  bool TryTake(TTaskMessage& message);

private:
  std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<TTaskMessage> FMessages;
};

// The task's end of its channel to the host: what the task sends there
// reaches the host in sending order.
class TTaskChannel
{
public:
  // Posts the reply and wakes the host's thread, which takes it in its pump.
  void Send(std::uint32_t id, std::any payload = {});
  bool TryReceive(TTaskMessage& message) { return FReplies.TryTake(message); }

private:
  TTaskQueue FReplies;
};

using TTaskChannelPtr = std::shared_ptr<TTaskChannel>;

// A worker task: a thread that hands the messages posted to it, in order,
// to its handler, with an optional timer message and a cancellation token.
// A handler that raises ends the task; the exception is kept as its fatal
// exception. Work the task starts on other threads (its child runs) reports
// its end back on the task's own thread; a task that ends while they run
// signals its token and waits for them.
//
// Lock: FLock guards the state flags, the fatal exception and the children;
// a leaf. The handler runs with no lock held.
class TWorkerTask : public std::enable_shared_from_this<TWorkerTask>
{
public:
  using THandler = std::function<void(TTaskMessage& message)>;

  TWorkerTask(std::string AName, THandler AHandler, IRunCancellationTokenPtr AToken);
  ~TWorkerTask();
  TWorkerTask(const TWorkerTask&) = delete;
  TWorkerTask& operator=(const TWorkerTask&) = delete;

  const std::string& Name() const { return FName; }
  // Posts the message ID every interval while the task runs.
  void SetTimer(std::uint32_t intervalMs, std::uint32_t messageID);
  // Run once on the task's thread before the first message, and after the last.
  void SetInitialize(std::function<void()> initialize) { FInitialize = std::move(initialize); }
  void SetCleanup(std::function<void()> cleanup) { FCleanup = std::move(cleanup); }

  // Starts the thread and waits until its initialisation has run.
  void Run();
  void Post(std::uint32_t id, std::any payload = {});
  const TTaskChannelPtr& Comm() const { return FComm; }
  const IRunCancellationTokenPtr& CancellationToken() const { return FToken; }

  // Asks the task to end once the messages already posted are handled.
  void RequestTerminate();
  // Waits for the end at most timeoutMs milliseconds; true when it ended.
  bool WaitFor(std::uint32_t timeoutMs);
  bool Terminated();
  std::exception_ptr FatalException();
  // Takes the fatal exception over: the task no longer holds it.
  std::exception_ptr DetachException();

  // Runs body on a thread of its own named AName; onEnded then runs on this
  // task's thread with what body raised, if anything. Call on this task's
  // thread.
  void StartChild(const std::string& AName, std::function<void()> body,
                  std::function<void(std::exception_ptr)> onEnded);

  // The task whose thread is calling, or nullptr.
  static TWorkerTask* Current();

private:
  struct TChild;

  void Execute();
  void Handle(TTaskMessage& message);
  bool HasChildren();

  const std::string FName;
  const THandler FHandler;
  const IRunCancellationTokenPtr FToken;
  const TTaskChannelPtr FComm = std::make_shared<TTaskChannel>();
  std::function<void()> FInitialize;
  std::function<void()> FCleanup;
  std::uint32_t FTimerInterval = 0;
  std::uint32_t FTimerMessage = 0;
  TTaskQueue FQueue;
  std::thread FThread;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FInitialized = false;
  bool FTerminating = false;
  bool FTerminated = false;
  std::exception_ptr FFatal;
  std::list<std::shared_ptr<TChild>> FChildren;
};

using TWorkerTaskPtr = std::shared_ptr<TWorkerTask>;

// Delivers the replies and the end of monitored tasks on the thread that
// pumps it (the host's).
class TTaskMonitor
{
public:
  using TOnTaskMessage = std::function<void(const TWorkerTaskPtr& task, TTaskMessage& message)>;
  using TOnTaskTerminated = std::function<void(const TWorkerTaskPtr& task)>;

  TTaskMonitor(TOnTaskMessage AOnTaskMessage, TOnTaskTerminated AOnTaskTerminated);

  void Monitor(const TWorkerTaskPtr& task);
  void Detach(const TWorkerTaskPtr& task);
  // Delivers what is pending, in order; an exception of a handler passes on
  // and leaves the rest for the next pump.
  void Pump();

private:
  TOnTaskMessage FOnTaskMessage;
  TOnTaskTerminated FOnTaskTerminated;
  std::vector<TWorkerTaskPtr> FTasks;
};

} // namespace Kavlo
