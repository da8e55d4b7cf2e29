#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Summary.State.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kavlo {

class TProjectTask;
class TStepper;
class TTaskChannel;
class TTaskMonitor;
class TWorkerTask;
struct TTaskMessage;
using TWorkerTaskPtr = std::shared_ptr<TWorkerTask>;
using TTaskChannelPtr = std::shared_ptr<TTaskChannel>;

// The project runner was used the wrong way.
class KAVLO_API EProjectRunnerException : public Exception
{
public:
  using Exception::Exception;
};

// The latest summary of the run, for the host to enable its commands.
// Written and read on the host's thread only.
class KAVLO_API TProjectRunnerState
{
public:
  // Plain flags; never raise.
  bool HasProject() const { return FHasProject; }
  bool HasController() const { return FHasController; }
  // The summary's answers, each false until a project and the stepper's task
  // are set up. Never raise.
  bool CanTerminateAction() const { return Ready() && FProjectState.CanTerminateAction(); }
  bool CanSkipPauseInterval() const { return Ready() && FProjectState.CanSkipPauseInterval(); }
  bool CanPause() const { return Ready() && FProjectState.CanPause(); }
  bool CanRun() const { return Ready() && FProjectState.CanRun(); }
  bool CanStepOver() const { return Ready() && FProjectState.CanStepOver(); }
  bool CanStepInto() const { return Ready() && FProjectState.CanStepInto(); }
  bool CanStop() const { return Ready() && FProjectState.CanStop(); }
  bool CanProcessCommands() const { return Ready() && FProjectState.CanProcessCommands(); }
  bool IsStopped() const { return Ready() && FProjectState.IsStopped(); }
  bool IsRunning() const { return Ready() && FProjectState.IsRunning(); }
  bool IsWaiting() const { return Ready() && FProjectState.IsWaiting(); }
  // Takes the summary the stepper sent.
  void SetProjectState(const TSummaryState& AProjectState) { FProjectState.Assign(AProjectState); }

private:
  friend class TProjectRunner;
  bool Ready() const { return FHasProject && FHasController; }

  bool FHasProject = false;
  bool FHasController = false;
  TSummaryState FProjectState;
};

// What a host holds to run a loaded project: it starts the host's stepper
// as the task "ProjectRunner", makes a project task for the project it is
// given and turns the host's calls into task messages. The stepper's
// replies reach it on the host's thread, from Pump. Everything here runs on
// the host's thread.
class KAVLO_API TProjectRunner
{
public:
  // A runner without stepper; Init comes next.
  TProjectRunner();
  // Ends the stepper's task as Shutdown does and lets go of the stepper.
  virtual ~TProjectRunner();
  TProjectRunner(const TProjectRunner&) = delete;
  TProjectRunner& operator=(const TProjectRunner&) = delete;

  // Takes the stepper (a TStepper) and starts its task. Raises
  // EProjectRunnerException on a second call, for another kind of stepper, or
  // when the task cannot be made.
  void Init(const IStepperPtr& ADebugStepper);
  // A new project task for them; a nullptr drops the project. Raises
  // EProjectRunnerException before Init.
  virtual void SetProject(const IZBApplicationInstancePtr& AAppInstance, const IZBProjectPtr& AProject);
  // IDs the project does not hold are left out.
  void SetTargetsToRun(const IZBApplicationInstancePtr& AAppInstance, const std::vector<std::string>& ATargetsToRun);
  // The values the list a run starts with gets for its parameters, with
  // the variables that receive them back (nullptr: none); holds for the
  // runs from now on.
  void SetParamValues(const ITargetParamValueListPtr& values);
  // Runs from now on run copies of these actions of AActionList (each with
  // its children when AIncludeChildren) instead of lists; an empty list of
  // actions runs lists again. Run raises EProjectRunnerException when the
  // actions hold nothing to run.
  void SetActionsToRun(const ITargetPtr& AActionList, const std::vector<IZBActionPtr>& AActions, bool AIncludeChildren);
  // Whether scripts of the project's runs may stop in the host's script
  // debugger (off unless set); once set, holds for the project set now and
  // later, over what a task made by CreateProjectRunnerTask says. Never
  // raises.
  void SetEnableScriptDebugger(bool value);
  bool GetEnableScriptDebugger() const { return FEnableScriptDebugger.value_or(false); }
  // Whether the runs stop at the actions' breakpoints: off unless set here
  // or on the project task a descendant's CreateProjectRunnerTask made.
  // Once set here, holds for the project set now and later, over what such
  // a task says. Never raises.
  void SetEnableBreakPoints(bool value);
  bool GetEnableBreakPoints() const;
  // Run, StepInto, StepOver, Pause, Stop, TerminateAction and
  // SkipPauseInterval post the command to the stepper; they do nothing while
  // it takes no commands, and raise EProjectRunnerException before Init
  // (Run and the steps also when the selected actions hold nothing to run).
  // Run and the steps start a run when none is in progress; a step runs
  // one action (StepInto into its children) and pauses before the next.
  // Pause stops a run before its next action. Stop also cancels a run in
  // progress, from the moment Run or a step has posted it: a run stopped
  // before its first summary ends before its first action. Stop on an idle
  // runner leaves the next run alone.
  void Run();
  void StepInto();
  void StepOver();
  void Pause();
  void Stop();
  void TerminateAction();
  void SkipPauseInterval();
  // Ends the stepper task and the run; pumps the main thread's calls while
  // it waits, so it never hangs on the run.
  // Raises EProjectRunnerException before Init.
  void Shutdown();
  // Delivers the stepper's pending replies (and the main thread's calls).
  // Raises what the run raised and the stepper passed on.
  void Pump();
  // Sends the host a new summary when the project task's state changed.
  void ProjectTargetUpdated();
  // The last run succeeded; false without a project. Never raises.
  bool GetRunResult();
  // The latest summary. Never raises.
  const TProjectRunnerState& GetState() const { return FState; }
  // The stepper's task.
  const TWorkerTaskPtr& DebugController() const { return FDebugController; }

  // Called with the runner when a run has ended.
  std::function<void(TProjectRunner& sender)> OnCompleted;

protected:
  // A run ended: calls OnCompleted and clears the cancellation.
  virtual void HandleCommandProcessingCompleted();
  // A run stepping into an included project has the host open it (nullptr:
  // the include fails), release it afterwards (false: the engine unhooks it
  // itself) and hears it is ready. The defaults open nothing.
  virtual IZBApplicationInstancePtr DebuggerOnOpenProject(const std::string& AProjectFile,
                                                          const IZBApplicationInstancePtr& AParentInstance,
                                                          bool AUseLogFile, bool hookNamespace);
  virtual bool DebuggerOnReleaseProject(const std::string& AProjectFile, const std::string& AParentProjectFile);
  virtual void DebuggerOnProjectReady(const IZBApplicationInstancePtr& AAppInstance);
  // The project task SetProject makes; a descendant may make its own kind.
  virtual std::shared_ptr<TProjectTask> CreateProjectRunnerTask(const IStepperPtr& AStepper,
                                                                const TTaskChannelPtr& AThreadReplyChannel,
                                                                const IRunCancellationTokenPtr& ACancellationToken);

private:
  void CheckInit();
  // Sets the project task up for what it runs, when no run is set up, and
  // posts the command that starts or steps it; accepts is the rule by which
  // the stepper takes it.
  void StartWith(std::uint32_t command, bool (ISteppingTargetState::*accepts)());
  void OnTaskMessage(TTaskMessage& message);
  void OnTaskTerminated(const TWorkerTaskPtr& task);
  // Signals the run to stop and waits for the task to end.
  void EndController();

  std::shared_ptr<TStepper> FStepper;
  TProjectRunnerState FState;
  TWorkerTaskPtr FDebugController;
  std::shared_ptr<TProjectTask> FProjectRunnerTask;
  std::vector<ITargetPtr> FTargetsToRun;
  ITargetPtr FSelectionList;
  ITargetParamValueListPtr FParamValues;
  std::vector<IZBActionPtr> FActionsToRun;
  bool FIncludeChildren = false;
  // The host's switches: unset, a project task keeps what it was made with.
  std::optional<bool> FEnableScriptDebugger;
  std::optional<bool> FEnableBreakPoints;
  std::unique_ptr<TTaskMonitor> FMonitor;
  // A run or step the stepper takes was posted and its end (reply 20) has
  // not come yet.
  bool FRunRequested = false;
};

} // namespace Kavlo
