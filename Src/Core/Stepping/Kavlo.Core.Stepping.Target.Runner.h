#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Base.h"
#include "Core/Variables/Kavlo.Core.Variables.SecretMask.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TEvent;
}

namespace Kavlo {

class IMessageChannel;
class TKavloMessageChannel;
using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;
class IZBScriptEngineProvider;
using IZBScriptEngineProviderPtr = std::shared_ptr<IZBScriptEngineProvider>;
class IZBActionScriptEngine;
using IZBActionScriptEnginePtr = std::shared_ptr<IZBActionScriptEngine>;
class TTargetRunnerState;

// A command reached the runner in a state that does not allow it.
class EActionListRunnerException : public Exception
{
public:
  using Exception::Exception;
};

// The per-run count of running calls of each action list, shared by every
// runner of one run. Lock: FLock guards the counts; a leaf lock.
class TTargetsRunning : public TWeakReferencedObject, public virtual ITargetsRunning
{
public:
  bool EnterTarget(const std::string& ATargetID) override;
  void LeaveTarget(const std::string& ATargetID) override;

private:
  std::mutex FLock;
  std::map<std::string, int> FCounts;
};

// Runs one action list action by action on the run thread, and is the
// context every running action of the list talks to.
//
// The stepper's thread calls the command methods (Send...Command,
// InteruptWith...); everything else runs on the run thread. Shared with the
// stepper's thread: the run state (atomics), the command slot and event,
// the current and next action, and the execution window.
//
// Locks, each a leaf (nothing else is locked while one is held):
// - FCommandLock guards the command slot; the command event wakes the waiter.
// - FActionsLock guards FCurrentAction and FNextAction against the stepper's
//   reads; the run thread, their only writer, reads them without it.
// - FSafeTerminateLock guards leaving the execution window. A terminate
//   request holds it while it reads the window flag and interrupts the
//   action, so the run thread cannot leave the window meanwhile; it acts
//   only while the flag is set. Entering the window needs no lock: a request
//   that read the flag unset before acts as one that came before the window.
// - FScriptEngineLock guards FScriptEngine, the engine lent to the runner
//   for the script it runs now; a stop or terminate interrupts that engine
//   while it holds the lock, so the engine cannot go back to the pool (and
//   to another run) meanwhile.
//
// A stop holds for the rest of the run (FStopPending): it stops the action
// that has started, and each action that starts later is stopped as it
// starts, so a stop that arrives between two actions, or before the first,
// is not lost. FActionStarted is set from the action's start to its end;
// the run thread sets it before it reads FStopPending and the stopping
// thread sets FStopPending before it reads FActionStarted, so one of the
// two always stops the action. Scripts follow the same rule: each step
// opens a script stop scope on FStopPending (TScriptStopScope), so a script
// that starts after a stop is interrupted as it starts. A run that ends
// drops its stop. A terminate accepted in the execution window holds the
// same way for the scripts that start in the window after it
// (FActionTerminated, set before the running script is interrupted).
class TTargetRunner : public TStepperTarget, public virtual ITargetRunner, public virtual IZBActionContext
{
public:
  static constexpr int MaxCallDepth = 100;

  explicit TTargetRunner(const IVariableNameSpacePtr& AVariableNamespace);
  // Raises "ADependencyChain should never be nil." without a chain.
  TTargetRunner(const IZBApplicationInstancePtr& AAppInstance, const IStepperPtr& AStepper,
                const ITargetsRunningPtr& ARunningList, const ITargetDependencyChainPtr& ADependencyChain,
                const IVariableNameSpacePtr& AVariableNamespace);
  ~TTargetRunner() override;

  // IStepperTarget
  ISteppingTargetStatePtr GetStepState() override;
  bool GetRunResult() override;
  ITargetPtr GetTarget() override;
  void SendRunCommand() override;
  void SendStepOverCommand() override;
  void SendStepIntoCommand() override;
  void HandleInteruptWithStop(const IStepperPtr& AStepper) override;
  void InteruptWithPause() override;
  void InteruptWithStop() override;
  void InteruptWithTerminateAction() override;
  void InteruptWithSkipPauseInterval() override;
  // Waits for the next command; answers Stop when the runner is destroyed or
  // the run is cancelled meanwhile.
  TSteppingCommand WaitForCommand() override;
  bool TrySetNextActionToFirstAction() override;

  // ITargetRunner
  IStepperTargetPtr GetDebugTarget() override;
  int GetCallDepth() override;
  void SetCallDepth(int value) override;
  bool GetEnableBreakPoints() override;
  void SetEnableBreakPoints(bool value) override;
  std::string GetErrorActionDescription() override;
  std::string GetErrorActionID() override;
  std::uint32_t GetErrorActionInstance() override;
  std::string GetErrors() override;
  bool GetIsAsync() override;
  void SetIsAsync(bool value) override;
  IZBActionPtr GetNextAction() override;
  void SetNextAction(const IZBActionPtr& value) override;
  bool GetScriptDebuggerEnable() override;
  void SetScriptDebuggerEnable(bool value) override;
  TSyncMethod GetSyncMethod() override;
  void SetSyncMethod(const TSyncMethod& value) override;
  void SetTarget(const ITargetPtr& value) override;
  IZBActionContextPtr GetActionContext() override;
  bool CheckBreakCondition(const IZBActionPtr& action) override;
  IZBApplicationInstancePtr SafeApplicationInstance() override;
  ITargetsRunningPtr GetRunningList() override;
  void Reset() override;
  void SendMessage(const IZBActionPtr& action, const std::string& text, TStatusTag tag) override;
  void SetDebugger(const IStepperPtr& stepper) override;
  void SetApplication(const IZBApplicationInstancePtr& instance) override;
  void SetProject(const IZBProjectPtr& project) override;
  void SendSetLogTitleMessage(const std::string& text) override;

  // IZBActionContext
  void SendProgress(const IZBActionPtr& action, const std::string& statusText, int progress) override;
  void SendMetricInt(const IZBActionPtr& action, const std::string& category, const std::string& metric, int value,
                     bool singleton) override;
  void SendMetricString(const IZBActionPtr& action, const std::string& category, const std::string& metric,
                        const std::string& value, bool singleton) override;
  void SendActionGroupEndMessage(const IZBActionPtr& action, bool value) override;
  void SendActionPausingMessage(const IZBActionPtr& action) override;
  void SendActionContinuingMessage(const IZBActionPtr& action) override;
  void SendSetActionLogTitleMessage(const IZBActionPtr& action, const std::string& text) override;
  void SendExportLogMessage() override;
  void SendStartMessageGroup(const IZBActionPtr& action, const std::string& groupName, TMessageGroupType groupType,
                             TStatusTag statusTag) override;
  void SendEndMessageGroup(const IZBActionPtr& action, TStatusTag statusTag) override;
  IZBProjectPtr GetProject() override;
  IZBApplicationInstancePtr GetApplicationInstance() override;
  ITargetDependencyChainPtr GetDependencyChain() override;
  IStepperPtr GetStepper() override;
  bool ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, Platform::Variant& result) override;
  bool ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, std::string& errorText,
                     Platform::Variant& result) override;
  void Synchronize(const std::function<void()>& method) override;
  std::string GetCurrentActionListID() override;
  void LockObject(const std::string& name) override;
  void UnLockObject(const std::string& name) override;
  ITargetPtr GetCurrentActionList() override;
  bool GetBuildStoppedResult() override;
  bool GetBuildStopped() override;
  bool GetExceptionOccurred() override;

  // The channels records and variable changes go to; an empty action
  // channel posts nothing. SetApplication leaves them alone.
  void SetMessageChannels(const IMessageChannelPtr& actionChannel, const IMessageChannelPtr& variableChannel);

  // A list-level log line.
  void SendTargetMessage(const std::string& text, TStatusTag tag);
  // Runs only the given actions, in order, as one list run.
  void RunSelection(const TZBActionArray& actions);
  // Stops the runner directly, as its owner may.
  void StopSignalled();
  // Stops the started action and every action of this run that starts
  // later, including the first when the run has not started yet.
  void RequestStop();
  void ResetBuildStatus(bool resetActions);
  // A terminate request reached an executing action of this run, or a run
  // nested in one (NoteActionTerminated).
  bool GetActionTerminated() const { return FActionTerminated; }
  void NoteActionTerminated() { FActionTerminated = true; }
  bool ResetLocalVariables(const IZBActionPtr& action, std::string& error);
  IZBActionPtr GetCurrentAction();
  IZBActionExceptionBlockStackPtr GetExceptionBlockStack();
  void SetExceptionBlockStack(const IZBActionExceptionBlockStackPtr& value);
  void SetExceptionOccurred(bool value);
  bool GetExitActionList();
  void SetExitActionList(bool value);
  bool GetFatalActionError();
  // The Finally of the innermost block that has one; frames without are popped.
  IZBActionPtr SkipToAnyFinally();

protected:
  void ProcessInitialStepMode(const IStepperPtr& AStepper, TSteppingMode AInitialStepMode,
                              const IZBActionPtr& AFirstAction) override;
  void HandleCommandRunFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandRun(const IStepperPtr& AStepper) override;
  void HandleCommandStepOverFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandStepIntoFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandStepOver(const IStepperPtr& AStepper) override;
  void HandleCommandStepInto(const IStepperPtr& AStepper) override;
  bool RunsOnAfterStepInto(const IStepperPtr& AStepper) override;

private:
  [[noreturn]] static void AssertionFailure(const char* text = "Assertion failure");
  static void SleepMs(int milliseconds);
  void Init(const IVariableNameSpacePtr& AVariableNamespace);
  void PostCommand(TSteppingCommand command);
  // Run-state change that keeps an interrupted state.
  void SetRunState(TTargetState state);
  void SetCurrentAction(const IZBActionPtr& action);
  bool InteruptHasOccurred();
  // The check between actions: true when the loop must end.
  bool Check();
  void DoRun();
  void DoStep();
  // Starting from stopped, running or stepping from a pause.
  void StartFromStopped(bool resetActions, bool step, const IZBActionPtr& first);
  void ContinueFromPause(bool step);
  // Run and step into: from the first action when stopped, from the next
  // one when paused.
  void RunOrStep(bool step);
  void AfterCommand();
  bool StepAction(IZBActionPtr action); // a copy: the step changes FNextAction
  // The phases of one step, in order: start the action, run it inside the
  // execution window (before-script, the action, after-script), route to
  // the next action, record the error, end the action.
  struct TStep;
  void RunStep(TStep& step);
  // Ends the list at an action that cannot run, with the error as its message.
  void FailStep(const IZBActionPtr& action, const std::string& error);
  void ExecuteInWindow(TStep& step);
  void ExecuteStep(TStep& step);
  void RecordRunStop(TStep& step);
  void FinishExecution(TStep& step);
  // The action the run's end record names as the one that failed it.
  void RecordErrorAction(const IZBActionPtr& action);
  IZBActionPtr RouteNextAction(TStep& step);
  // The routing of the flow-control actions: true when it chose the next
  // action (maybe none).
  bool RouteFlowControl(TStep& step, IZBActionPtr& next);
  bool RouteEndAction(TStep& step, IZBActionPtr& next);
  bool RouteIncludedProject(TStep& step, IZBActionPtr& next);
  IZBActionPtr RouteAfterAction(TStep& step);
  void RecordStepError(const TStep& step);
  void EndStep(const TStep& step);
  void DoStartAction(const IZBActionPtr& action, const IZBActionContextPtr& context);
  void DoEndAction(const IZBActionPtr& action, bool result);
  bool CheckCondition(const IZBActionPtr& action, const IZBActionScriptPtr& condition, bool& skip);
  bool DoBeforeScript(const IZBActionPtr& action, const IZBActionScriptPtr& script, bool& skip);
  bool DoAfterScript(const IZBActionPtr& action, const IZBActionScriptPtr& script, bool& actionResult, bool& cont);
  // This runner as the context of its actions.
  IZBActionContextPtr Context();
  void IncrementCounters(const IZBActionPtr& action, std::initializer_list<const char*> names, bool skipEmpty);
  void OpenExecutionWindow();
  void CloseExecutionWindow();
  void DoTerminateAction();
  void StopAction(const IZBActionPtr& action);
  // The run is over: no action of it starts any more.
  bool RunHasEnded();
  void InterruptBusyEngine(const IZBActionPtr& action);
  // Interrupts the script the runner runs now, if any.
  void InterruptRunningScript();

  // Try-block routing.
  void ResetRoot();
  void UpdateExceptionStack(const IZBActionPtr& action);
  IZBActionPtr HandleAction_RaiseException(const IZBActionPtr& action);
  IZBActionPtr HandleAction_StopBuild(const IZBActionPtr& action, bool ARunResult);
  IZBActionPtr HandleAction_ExitActionList(const IZBActionPtr& action);
  IZBActionPtr HandleExitLoop();
  // Where a run leaving a loop goes next from `from`: the next block action
  // of the innermost try block inside the loop, so its Finally and End run
  // first; at that block's End the block is done and the next one out is
  // unwound; with none left, the action after the loop.
  IZBActionPtr UnwindTryBlock(const IZBActionPtr& from);
  void PopFrameOfEnd(const IZBActionPtr& action);

  // Script engines.
  IZBActionScriptEnginePtr GetScriptEngine(const IZBActionPtr& action, const std::string& language);
  void ReleaseScriptEngine(const IZBActionScriptEnginePtr& engine);
  // Makes the engine (nullptr: none) the one a stop or terminate
  // interrupts, and tells the state whether the action's script runs.
  void SetScriptEngine(const IZBActionScriptEnginePtr& engine);

  // Records.
  // The IDs an action's records carry, and its parent. The texts keep
  // their capacity from action to action.
  struct TActionIDs
  {
    IZBActionPtr Action;
    IZBActionPtr Parent;
    std::string ObjectID;
    std::string OriginalID;
    std::string ParentID; // empty under the root
    // A package's action by its action type ID, so that a log tells the
    // package's types apart; any other action by its class's name.
    std::string ClassName;
  };
  // Whether a record posted now would reach a receiver: records are built
  // only then.
  bool Posting();
  // The action's IDs, read once per step for the records of that step.
  const TActionIDs& IDsOf(const IZBActionPtr& action);
  // Lets the IDs go at the end of a step, keeping the texts' capacity.
  void ForgetRecordIDs();
  // The parent's run count the records carry: 0 under the root.
  static int ParentInstance(const IZBActionPtr& parent);
  // Posts the record the constructor of T makes from args; a record type
  // with Fields() comes from this thread's pool (see TRecordPool).
  template <class T, class... TArgs>
  void Post(TArgs&&... args);
  // The name the action's class is registered under; empty when it is not.
  static const std::string& RegisteredClassName(const IZBAction& action);
  std::string LogTitle(const IZBActionPtr& action, bool safe);
  // The text a record carries, with the values of the password variables
  // the action (without one, the list) sees masked: a script or a program
  // may print one.
  std::string Masked(const IZBActionPtr& action, std::string text);
  int ListInstance();
  const std::string& ListObjectID() const { return FListObjectID; }
  const std::string& ListTargetID() const { return FListTargetID; }
  void SendTargetStartMessage();
  void SendTargetEndMessage();
  void SendStartActionMessage(const IZBActionPtr& action);
  void SendEndActionMessage(const IZBActionPtr& action, bool result);
  void SendActionChildrenDoneMessage(const IZBActionPtr& action, bool result);
  void SendBreakPointMessage(const IZBActionPtr& action);
  void SendEndBreakPointMessage(const IZBActionPtr& action);
  void SendBuildPauseMessage();
  void SendBuildContinueMessage();
  void UpdateCallStack(const IZBActionPtr& action);

  IStepperPtr FStepper;
  std::unique_ptr<Platform::TEvent> FCommandEvent;
  std::mutex FCommandLock;
  TSteppingCommand FStepperCommand = TSteppingCommand::Run;
  bool FDestroying = false;
  bool FExceptionOccurred = false;
  bool FExitActionList = false;
  bool FFatalActionError = false;
  bool FExitingLoop = false;
  // The last step into was into a parallel group, whose children this list
  // walks: no called list ran, and the list stays paused at the first child.
  bool FSteppedIntoGroup = false;
  int FCallDepth = 0;
  bool FEnableBreakPoints = true;
  bool FScriptDebuggerEnable = false;
  bool FIsAsync = false;
  std::vector<IZBActionPtr> FCallStack;
  std::mutex FActionsLock;
  IZBActionPtr FNextAction;
  IZBActionPtr FCurrentAction;
  IZBActionPtr FLoopAction;
  IZBActionPtr FLoopNextAction;
  IMessageChannelPtr FMessageChannel;
  IMessageChannelPtr FVariableMessageChannel;
  // FMessageChannel when it is one of ours, which answers Posting cheaply.
  TKavloMessageChannel* FOwnMessageChannel = nullptr;
  // The list's object ID and list ID, read when the list is set: every
  // record names them.
  std::string FListObjectID;
  std::string FListTargetID;
  TActionIDs FRecordIDs; // of the last action a record of this step named
  TPasswordMask FPasswordMask;
  TSyncMethod FSynchronize;
  IZBProjectPtr FProject;
  IZBApplicationInstancePtr FApplicationInstance;
  IZBActionExceptionBlockStackPtr FExceptionBlockStack;
  std::mutex FSafeTerminateLock;
  std::atomic<bool> FInExecutionWindow = false;
  std::atomic<bool> FStopPending = false;
  std::atomic<bool> FActionTerminated = false;
  std::atomic<bool> FActionStarted = false;
  std::vector<std::string> FGroupMsgStack;
  std::string FErrorActionID;
  std::uint32_t FErrorActionInstance = 0;
  ITargetDependencyChainPtr FDependencyChain;
  ITargetsRunningPtr FRunningList;
  IZBScriptEngineProviderPtr FProvider;
  std::mutex FScriptEngineLock;
  IZBActionScriptEnginePtr FScriptEngine;
  std::shared_ptr<TTargetRunnerState> FRunnerState;
  std::weak_ptr<IZBActionContext> FSelfContext;
};

} // namespace Kavlo
