#pragma once

#include "Core/Actions/Interfaces/Kavlo.Core.Actions.Interfaces.Stepping.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Kavlo::Platform {
class TEvent;
}

namespace Kavlo {

class TTargetRunner;

// Called on the runner thread itself as it ends.
using TTargetRunnerThreadTerminateEvent = std::function<void()>;

// Runs one action list on a thread of its own, for a parallel group: an
// asynchronous runner with breakpoints off, driven by a stepper of its own
// that shares the run's cancellation token and sends no summaries.
//
// The thread starts at construction, prepares its runner and blocks until
// Start releases it (it runs the list) or StopSignalled does (it ends without
// running). Either way it calls the terminate event once, after its release,
// as its last act. The results are written before that and read by the
// owner after WaitFor.
//
// Threads: the owner calls Start, StopSignalled, TerminateAction and the
// getters; the thread runs the list. FRunnerLock guards the runner and
// stepper references that the owner's requests read; a leaf, never held
// while the runner or the stepper is called.
class TTargetRunnerThread
{
public:
  TTargetRunnerThread(const IZBProjectPtr& AProject, const ITargetPtr& ATarget,
                      const IZBApplicationInstancePtr& appInstance, const IVariableNameSpacePtr& AVariableNamespace,
                      const ITargetDependencyChainPtr& ADependencyChain,
                      const IRunCancellationTokenPtr& ACancellationToken,
                      TTargetRunnerThreadTerminateEvent AOnRunnerTerminate);
  // Releases a thread never released and waits for it to end.
  ~TTargetRunnerThread();
  TTargetRunnerThread(const TTargetRunnerThread&) = delete;
  TTargetRunnerThread& operator=(const TTargetRunnerThread&) = delete;

  // Releases the thread to run its list.
  void Start();
  // Releases a thread that has not started so that it ends without running;
  // stops the runner of one that runs.
  void StopSignalled();
  // Terminates the current action of the innermost list that runs on the
  // thread: the branch's list, or one nested in it.
  void TerminateAction();
  // Waits until the thread has ended.
  void WaitFor();

  // Released by Start.
  bool GetStarted() const { return FStarted; }
  // Released by Start or StopSignalled.
  bool GetReleased() const { return FReleased; }
  // The run has ended; false also when it raised.
  bool GetFinished() const { return FFinished; }

  // Valid once the thread has ended.
  bool GetRunResult() const { return FRunResult; }
  bool GetBuildStopped() const { return FBuildStopped; }
  bool GetBuildStoppedResult() const { return FBuildStoppedResult; }
  // The runner's error text; when the run raised, the exception's message.
  const std::string& GetErrors() const { return FErrors; }
  const std::string& GetErrorActionDescription() const { return FErrorActionDescription; }

private:
  void Execute();
  // Prepares the runner; raises what its creation raises.
  void CreateRunner();
  std::shared_ptr<TTargetRunner> Runner();
  void SetRunner(const std::shared_ptr<TTargetRunner>& runner);
  IStepperPtr Stepper();

  std::unique_ptr<Platform::TEvent> FEvent;
  std::mutex FRunnerLock;
  std::shared_ptr<TTargetRunner> FTargetRunner;
  std::atomic<bool> FStopSignalled = false;
  std::atomic<bool> FStarted = false;
  std::atomic<bool> FReleased = false;
  const TTargetRunnerThreadTerminateEvent FTerminateEvent;
  std::atomic<bool> FFinished = false;
  std::string FErrors;
  std::string FErrorActionDescription;
  IStepperPtr FDebugStepper;
  IZBApplicationInstancePtr FApplicationInstance;
  IZBProjectPtr FProject;
  IVariableNameSpacePtr FVariableNamespace;
  ITargetPtr FTarget;
  ITargetDependencyChainPtr FDependencyChain;
  bool FBuildStopped = false;
  bool FBuildStoppedResult = false;
  bool FRunResult = false;
  std::thread FThread;  // last: it starts once everything above exists
};

} // namespace Kavlo
