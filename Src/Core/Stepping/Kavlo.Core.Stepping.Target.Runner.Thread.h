#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.NestedRuns.h"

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
// while the runner or the stepper is called. FStopLock is held while a stop
// reaches the runner and while the thread takes the runner down, so a stop
// never meets a runner half taken down; it is taken before FRunnerLock.
class TTargetRunnerThread : public ITargetRunnerThread
{
public:
  TTargetRunnerThread(const IZBProjectPtr& AProject, const ITargetPtr& ATarget,
                      const IZBApplicationInstancePtr& appInstance, const IVariableNameSpacePtr& AVariableNamespace,
                      const ITargetDependencyChainPtr& ADependencyChain,
                      const IRunCancellationTokenPtr& ACancellationToken,
                      TTargetRunnerThreadTerminateEvent AOnRunnerTerminate);
  // Releases a thread never released and waits for it to end.
  ~TTargetRunnerThread() override;
  TTargetRunnerThread(const TTargetRunnerThread&) = delete;
  TTargetRunnerThread& operator=(const TTargetRunnerThread&) = delete;

  void Start() override;
  void StopSignalled() override;
  void TerminateAction() override;
  void WaitFor() override;

  bool GetStarted() const override { return FStarted; }
  bool GetReleased() const override { return FReleased; }
  bool GetFinished() const override { return FFinished; }

  // Valid once the thread has ended.
  bool GetRunResult() const override { return FRunResult; }
  bool GetBuildStopped() const override { return FBuildStopped; }
  bool GetBuildStoppedResult() const override { return FBuildStoppedResult; }
  const std::string& GetErrors() const override { return FErrors; }
  const std::string& GetErrorActionDescription() const override { return FErrorActionDescription; }

private:
  void Execute();
  // Prepares the runner; raises what its creation raises.
  void CreateRunner();
  std::shared_ptr<TTargetRunner> Runner();
  void SetRunner(const std::shared_ptr<TTargetRunner>& runner);
  IStepperPtr Stepper();

  std::unique_ptr<Platform::TEvent> FEvent;
  std::mutex FStopLock;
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
  std::thread FThread; // last: it starts once everything above exists
};

} // namespace Kavlo
