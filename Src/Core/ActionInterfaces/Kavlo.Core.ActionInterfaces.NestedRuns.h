#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"

#include <functional>
#include <memory>
#include <string>

// What the flow-control actions that run action lists inside their own run
// (Run Action List, Include Project, the parallel group) ask of the run
// engine. The run engine implements it; start-up registers it.
namespace Kavlo {

class IVariableNameSpace;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;

// A dependency runner that an action drives itself to run an action list
// inside its own run, on its own thread.
class INestedTargetRunner : public virtual ITargetDependencyRunner
{
public:
  // The action-list runner the lists run on, as the stepper drives it.
  virtual IStepperTargetPtr NestedDebugTarget() = 0;
  // After the run: when a terminate reached an action of it, the action that
  // called the run takes it as its own (it fails as terminated and is not
  // retried), and so does the run that action belongs to, so that a caller
  // further out reads it the same way. True when the caller is terminated.
  virtual bool PassOnActionTerminated() = 0;
};

using INestedTargetRunnerPtr = std::shared_ptr<INestedTargetRunner>;

// Called on the runner thread itself as it ends.
using TTargetRunnerThreadTerminateEvent = std::function<void()>;

// One action list running on a thread of its own, for a parallel group. The
// thread starts blocked: Start releases it to run the list, StopSignalled
// to end without running. The owner calls every method; the results are
// valid once WaitFor has returned.
class ITargetRunnerThread
{
public:
  virtual ~ITargetRunnerThread() = default;

  // Releases the thread to run its list.
  virtual void Start() = 0;
  // Releases a thread that has not started so that it ends without running;
  // stops the runner of one that runs.
  virtual void StopSignalled() = 0;
  // Terminates the current action of the innermost list that runs on the
  // thread: the branch's list, or one nested in it.
  virtual void TerminateAction() = 0;
  // Waits until the thread has ended.
  virtual void WaitFor() = 0;

  // Released by Start.
  virtual bool GetStarted() const = 0;
  // Released by Start or StopSignalled.
  virtual bool GetReleased() const = 0;
  // The run has ended; false also when it raised.
  virtual bool GetFinished() const = 0;

  virtual bool GetRunResult() const = 0;
  virtual bool GetBuildStopped() const = 0;
  virtual bool GetBuildStoppedResult() const = 0;
  // The runner's error text; when the run raised, the exception's message.
  virtual const std::string& GetErrors() const = 0;
  virtual const std::string& GetErrorActionDescription() const = 0;
};

// Makes the runners of nested runs.
class INestedRunService : public virtual IInterface
{
public:
  // A dependency runner for a list that parentAction runs: in the instance
  // and under the stepper of the caller's run, resolving in
  // variableNamespace; an empty dependencyChain starts a call chain of its
  // own.
  virtual INestedTargetRunnerPtr NewTargetRunner(const IZBApplicationInstancePtr& appInstance,
                                                 const IStepperPtr& stepper, const ITargetsRunningPtr& runningList,
                                                 const IVariableNameSpacePtr& variableNamespace,
                                                 const ITargetDependencyChainPtr& dependencyChain,
                                                 const IZBActionPtr& parentAction) = 0;
  // A thread that runs target of project with a stepper of its own that
  // shares cancellationToken; onRunnerTerminate is its last act.
  virtual std::unique_ptr<ITargetRunnerThread> NewTargetRunnerThread(
    const IZBProjectPtr& project, const ITargetPtr& target, const IZBApplicationInstancePtr& appInstance,
    const IVariableNameSpacePtr& variableNamespace, const ITargetDependencyChainPtr& dependencyChain,
    const IRunCancellationTokenPtr& cancellationToken, TTargetRunnerThreadTerminateEvent onRunnerTerminate) = 0;
};

using INestedRunServicePtr = std::shared_ptr<INestedRunService>;

// The service from the service container.
INestedRunServicePtr NestedRunService();

} // namespace Kavlo
