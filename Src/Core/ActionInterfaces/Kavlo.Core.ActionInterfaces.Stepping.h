#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Types.h"
#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Kavlo.Core.Types.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The stepping interfaces: run states, the targets a stepper drives, the
// stepper itself, the action-list runner, the try-block frames of a run and
// the dependency runner.
// Module packages call these through their virtual tables: never reorder.
namespace Kavlo {

class IZBAction;
class IZBActionContext;
class IZBApplicationInstance;
class IZBProject;
class ITarget;
class ITargetsRunning;
class IVariableNameSpace;
class ITargetParamValueList;
using IZBActionPtr = std::shared_ptr<IZBAction>;
using IZBActionContextPtr = std::shared_ptr<IZBActionContext>;
using IZBApplicationInstancePtr = std::shared_ptr<IZBApplicationInstance>;
using IZBProjectPtr = std::shared_ptr<IZBProject>;
using ITargetPtr = std::shared_ptr<ITarget>;
using ITargetsRunningPtr = std::shared_ptr<ITargetsRunning>;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;
using ITargetParamValueListPtr = std::shared_ptr<ITargetParamValueList>;

class ISteppingTargetState;
using ISteppingTargetStatePtr = std::shared_ptr<ISteppingTargetState>;

// Told that a target's run state may have changed.
using TOnSteppingStateChanged = std::function<void(const ISteppingTargetStatePtr& AState)>;

// The read side of a stepper target's run state.
class KAVLO_API ISteppingTargetState : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{DEDD429D-C8A9-44E0-8171-C43DFE2A0094}");

  // The facts of the run state, read without waiting; none raises.
  virtual bool GetIsPaused() = 0;
  virtual bool GetIsPausing() = 0;
  virtual bool GetIsRunning() = 0;
  virtual bool GetIsStepping() = 0;
  virtual bool GetIsStopped() = 0;
  virtual bool GetIsStopping() = 0;
  virtual bool GetIsInteruptedStopping() = 0;
  virtual bool GetIsInteruptedStopped() = 0;
  virtual bool GetIsFinished() = 0;
  // Who is told of changes (SendStateUpdate tells them now).
  virtual TOnSteppingStateChanged GetOnStateChanged() = 0;
  virtual void SetOnStateChanged(const TOnSteppingStateChanged& AStateChanged) = 0;
  virtual bool GetIsDebugging() = 0;
  virtual bool GetBuildStopped() = 0;
  virtual bool GetBuildStoppedResult() = 0;
  virtual bool GetRunResult() = 0;
  virtual std::string GetErrorActionDesc() = 0;
  virtual std::string GetErrorMsgs() = 0;
  // Which commands the state permits now.
  virtual bool CanRun() = 0;
  virtual bool CanStepOver() = 0;
  virtual bool CanStepInto() = 0;
  virtual bool CanPause() = 0;
  virtual bool CanStop() = 0;
  virtual bool CanTerminateAction() = 0;
  virtual bool CanSkipPauseInterval() = 0;
  // A copy of the facts; ResetErrors clears the error texts.
  virtual ISteppingTargetStatePtr Clone() = 0;
  virtual void SendStateUpdate() = 0;
  virtual void ResetErrors() = 0;
  virtual TTargetState GetRunState() = 0;
};

// The write side, kept by the state's owner.
class KAVLO_API ISteppingTargetStateSetter : public virtual ISteppingTargetState
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{0071FCBE-068E-44DE-A680-4C597F3A38F8}");

  TTargetState GetRunState() override = 0;
  // Changes of the state by its owner; each tells the listener when the
  // state changed.
  virtual void Reset() = 0;
  virtual void ResetBuildStatus() = 0;
  virtual void SetTo(TTargetState ANewState) = 0;
  virtual void SetRunResult(bool ABuildRunResult) = 0;
  virtual void SetBuildStopped(bool ABuildStopped) = 0;
  virtual void SetBuildStoppedResult(bool ABuildStoppedResult) = 0;
  virtual void SetCanTerminate(bool ACanTerminate) = 0;
  virtual void SetErrorActionDesc(const std::string& AErrorActionDesc) = 0;
  virtual void SetErrorMsgs(const std::string& AErrorMsg) = 0;
  virtual bool GetCanTerminate() = 0;
};

using ISteppingTargetStateSetterPtr = std::shared_ptr<ISteppingTargetStateSetter>;

// The action-list runner's state: also the facts of the current and the
// next action that the command rules read.
class KAVLO_API ITargetRunnerStateSetter : public virtual ISteppingTargetStateSetter
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9158251A-B37E-4B2B-B171-8F4784743AF1}");

  virtual bool GetHasCurrentAction() = 0;
  virtual TZBActionType GetCurrentActionType() = 0;
  virtual bool GetCurrentActionCanTerminate() = 0;
  virtual bool GetCurrentActionEngineIsRunning() = 0;
  virtual bool GetCurrentActionCanSkipPause() = 0;
  virtual bool GetHasNextAction() = 0;
  virtual TZBActionType GetNextActionType() = 0;
  virtual void SetCurrentAction(const IZBActionPtr& Value) = 0;
  virtual void SetNextAction(const IZBActionPtr& Value) = 0;
  virtual void SetCurrentActionCanSkipPause(bool AValue) = 0;
};

using ITargetRunnerStateSetterPtr = std::shared_ptr<ITargetRunnerStateSetter>;

// The cancellation of one run, shared by every stepper of the run.
class KAVLO_API IRunCancellationToken : public virtual IInterface
{
public:
  // Clears, reads and sets the cancellation; none raises.
  virtual void Clear() = 0;
  virtual bool IsSignalled() = 0;
  virtual void Signal() = 0;
};

using IRunCancellationTokenPtr = std::shared_ptr<IRunCancellationToken>;

class IStepperTarget;
using IStepperTargetPtr = std::shared_ptr<IStepperTarget>;

// Opens, releases and announces included projects for the host.
using TOnOpenProject = std::function<IZBApplicationInstancePtr(const std::string& AProjectFile,
                                                               const IZBApplicationInstancePtr& AParentInstance,
                                                               bool AUseLogFile, bool hookNamespace)>;
using TOnReleaseProject = std::function<bool(const std::string& AProjectFile, const std::string& AParentProjectFile)>;
using TOnProjectReady = std::function<void(const IZBApplicationInstancePtr& AAppInstance)>;

// The debug stepper of a run: the stack of nested targets, the run's
// cancellation and main-thread synchronisation.
class KAVLO_API IStepper : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{7DC19847-1999-4C1C-8703-B42E795480B8}");

  // The stack of nested targets: PushTarget raises Exception for nullptr;
  // PopTarget and PeekTarget answer nullptr on an empty stack.
  virtual void PushTarget(const IStepperTargetPtr& value) = 0;
  virtual void UpdateStackTarget(bool ARunResult, bool AIsPaused, bool AIsBuildStopped, bool ABuildStoppedResult,
                                 bool AInterrupted, const std::string& AErrorMsg,
                                 const std::string& AErrorActionDesc) = 0;
  // Pushes the target, runs it from AFirstAction in AStepMode, pops it and
  // hands its outcome to the target below; raises what the run raised.
  virtual void ProcessCommands(const IStepperTargetPtr& ADebugTarget, TSteppingMode AStepMode,
                               const IZBActionPtr& AFirstAction) = 0;
  virtual IStepperTargetPtr PopTarget() = 0;
  virtual IStepperTargetPtr PeekTarget() = 0;
  virtual int TargetCount() = 0;
  // The target the host's commands go to when the stack is empty; raises
  // EArgumentNilException for nullptr.
  virtual void Init(const IStepperTargetPtr& ABaseTarget) = 0;
  // Sends the host a summary when the base target's state changed; Reset
  // empties the stack and forgets the base target.
  virtual void TargetUpdated() = 0;
  virtual void Reset() = 0;
  // The run's cancellation; nullptr once the stepper's task is gone.
  virtual IRunCancellationTokenPtr GetCancellationToken() = 0;
  // The host's callbacks, called on the main thread: false (or nothing) when
  // none is installed or the host opened or released nothing.
  virtual bool OpenProject(IZBApplicationInstancePtr& AProjectInstance, const std::string& AProjectFile,
                           const IZBApplicationInstancePtr& AParentInstance, bool AUseLogFile, bool hookNamespace) = 0;
  virtual bool ReleaseProject(const IZBApplicationInstancePtr& AAppInstance,
                              const IZBApplicationInstancePtr& AParentInstance) = 0;
  virtual void ProjectReady(const IZBApplicationInstancePtr& AAppInstance) = 0;
  // How the run steps now.
  virtual TSteppingMode GetStepMode() = 0;
  virtual TOnOpenProject GetOnOpenProject() = 0;
  virtual void SetOnOpenProject(const TOnOpenProject& value) = 0;
  virtual TOnReleaseProject GetOnReleaseProject() = 0;
  virtual void SetOnReleaseProject(const TOnReleaseProject& value) = 0;
  virtual TOnProjectReady GetOnProjectReady() = 0;
  virtual void SetOnProjectReady(const TOnProjectReady& value) = 0;
  // Runs AMethod on the main thread while the caller waits (directly when
  // called there); raises what AMethod raised.
  virtual void InternalSync(const std::function<void()>& AMethod) = 0;
};

using IStepperPtr = std::shared_ptr<IStepper>;

// Whatever a stepper drives: an action-list runner, a dependency runner or
// a project task. ProcessCommands runs on the run thread; the command
// methods come from the stepper's own thread.
class KAVLO_API IStepperTarget : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9AB4264B-1B18-4B06-8766-F9784169D041}");

  virtual ITargetParamValueListPtr GetParamValues() = 0;
  virtual void SetParamValues(const ITargetParamValueListPtr& params) = 0;
  virtual ISteppingTargetStatePtr GetStepState() = 0;
  virtual bool GetRunResult() = 0;
  virtual ITargetPtr GetTarget() = 0;
  virtual IVariableNameSpacePtr GetVariableNamespace() = 0;
  virtual void SetVariableNamespace(const IVariableNameSpacePtr& value) = 0;
  // Commands from the stepper's thread to the run; they never wait.
  virtual void SendRunCommand() = 0;
  virtual void SendStepOverCommand() = 0;
  virtual void SendStepIntoCommand() = 0;
  virtual void HandleInteruptWithStop(const IStepperPtr& AStepper) = 0;
  virtual void InteruptWithPause() = 0;
  virtual void InteruptWithStop() = 0;
  virtual void InteruptWithTerminateAction() = 0;
  virtual void InteruptWithSkipPauseInterval() = 0;
  // On the run thread: waits for the next command.
  virtual TSteppingCommand WaitForCommand() = 0;
  virtual bool TrySetNextActionToFirstAction() = 0;
  // Runs the target on the run thread under the stepper's commands.
  virtual void ProcessCommands(const IStepperPtr& AStepper, TSteppingMode AInitialStepMode,
                               const IZBActionPtr& AFirstAction) = 0;
  // Records the outcome of a nested run.
  virtual void UpdateRunState(bool ARunResult, bool isPaused, bool buildStopped, bool buildStoppedResult,
                              bool AInterrupted, const std::string& AErrorMsg, const std::string& AErrorActionDesc) = 0;
};

// The action lists already run in one call chain, so that a list several
// lists depend on runs once.
class KAVLO_API ITargetDependencyChain : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3E21D870-F861-40F0-B49F-59E2FB5A4458}");

  virtual bool HasRun(const std::string& ATargetID) = 0;
  virtual void MarkAsRun(const std::string& ATargetID) = 0;
  // Starts an empty chain, keeping the current one for Restore.
  virtual void Reset() = 0;
  // Back to the chain before the matching Reset; nothing without one.
  virtual void Restore() = 0;
};

using ITargetDependencyChainPtr = std::shared_ptr<ITargetDependencyChain>;

// Which part of a try block is executing.
enum class TZBExceptionBlockType : std::uint8_t { ebNone, ebTry, ebCatch, ebFinally };

// One open try block of a running list: its Try, Catch, Finally and End
// actions and where a failure, a stop or an exit continues.
class KAVLO_API IZBExceptionFrame : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{94A0B381-A583-4F9F-869D-7049B08E7156}");

  virtual IZBActionPtr GetTryAction() = 0;
  virtual void SetTryAction(const IZBActionPtr& value) = 0;
  virtual IZBActionPtr GetCatchAction() = 0;
  virtual IZBActionPtr GetFinallyAction() = 0;
  virtual IZBActionPtr GetEndAction() = 0;
  virtual bool GetStopOccurred() = 0;
  virtual TZBExceptionBlockType GetCurrentBlock() = 0;
  // Where the run goes on after an exit, a failure or a stop inside the
  // block; nullptr: leave the list.
  virtual IZBActionPtr HandleAction_ExitActionList() = 0;
  virtual IZBActionPtr HandleException(const std::string& errorActionDesc, const std::string& errorMsg) = 0;
  virtual IZBActionPtr HandleStopBuild(bool ARunResult) = 0;
  virtual bool ExceptionOccurred() = 0;
  virtual void StartBlock(const IZBActionPtr& value) = 0;
};

using IZBExceptionFramePtr = std::shared_ptr<IZBExceptionFrame>;

// The open try blocks of a running list, innermost on top.
class KAVLO_API IZBActionExceptionBlockStack : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{C698C48C-F39D-4E0A-BAF3-940F2D2108DB}");

  // Pop and Peek answer nullptr on an empty stack.
  virtual void PushTry(const IZBActionPtr& AAction) = 0;
  virtual IZBExceptionFramePtr Pop() = 0;
  virtual IZBExceptionFramePtr Peek() = 0;
  virtual int Depth() = 0;
  virtual void Clear() = 0;
};

using IZBActionExceptionBlockStackPtr = std::shared_ptr<IZBActionExceptionBlockStack>;

// Runs the method on the host's main thread while the run thread waits.
using TSyncMethod = std::function<void(const std::function<void()>& method)>;

// Runs one action list action by action.
class KAVLO_API ITargetRunner : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{14854785-0A83-4CB7-84E1-2958BBD1D691}");

  // The runner's settings and state; plain properties.
  virtual IStepperTargetPtr GetDebugTarget() = 0;
  virtual int GetCallDepth() = 0;
  virtual void SetCallDepth(int value) = 0;
  virtual bool GetEnableBreakPoints() = 0;
  virtual void SetEnableBreakPoints(bool value) = 0;
  virtual std::string GetErrorActionDescription() = 0;
  virtual std::string GetErrorActionID() = 0;
  virtual std::uint32_t GetErrorActionInstance() = 0;
  virtual std::string GetErrors() = 0;
  virtual bool GetIsAsync() = 0;
  virtual void SetIsAsync(bool value) = 0;
  virtual IZBActionPtr GetNextAction() = 0;
  virtual void SetNextAction(const IZBActionPtr& value) = 0;
  virtual bool GetScriptDebuggerEnable() = 0;
  virtual void SetScriptDebuggerEnable(bool value) = 0;
  virtual TSyncMethod GetSyncMethod() = 0;
  virtual void SetSyncMethod(const TSyncMethod& value) = 0;
  virtual ITargetPtr GetTarget() = 0;
  virtual void SetTarget(const ITargetPtr& value) = 0;
  virtual IZBActionContextPtr GetActionContext() = 0;
  // Whether the run stops before the action (its breakpoint holds).
  virtual bool CheckBreakCondition(const IZBActionPtr& action) = 0;
  virtual IZBApplicationInstancePtr SafeApplicationInstance() = 0;
  virtual ITargetsRunningPtr GetRunningList() = 0;
  virtual void Reset() = 0;
  virtual void SendMessage(const IZBActionPtr& action, const std::string& text, TStatusTag tag) = 0;
  virtual void SetDebugger(const IStepperPtr& stepper) = 0;
  virtual void SetApplication(const IZBApplicationInstancePtr& instance) = 0;
  virtual void SetProject(const IZBProjectPtr& project) = 0;
  virtual bool TrySetNextActionToFirstAction() = 0;
  virtual void SendSetLogTitleMessage(const std::string& text) = 0;
};

using ITargetRunnerPtr = std::shared_ptr<ITargetRunner>;

// A list that runs as a unit, with the lists it depends on first.
class KAVLO_API ITargetDependencyRunner : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E9558BE6-A83A-4608-AFEC-505A30EA7281}");

  // The runner's settings and state; plain properties.
  virtual ITargetParamValueListPtr GetParamValues() = 0;
  virtual void SetParamValues(const ITargetParamValueListPtr& params) = 0;
  virtual bool CheckBreakCondition(const IZBActionPtr& action) = 0;
  virtual IStepperTargetPtr GetDebugTarget() = 0;
  virtual std::string GetErrorActionID() = 0;
  virtual std::string GetErrors() = 0;
  virtual std::string GetErrorActionDescription() = 0;
  virtual std::uint32_t GetErrorActionInstance() = 0;
  virtual ITargetPtr GetTarget() = 0;
  virtual void SetTarget(const ITargetPtr& value) = 0;
  virtual bool GetEnableBreakPoints() = 0;
  virtual void SetEnableBreakPoints(bool value) = 0;
  virtual bool GetIsAsync() = 0;
  virtual void SetIsAsync(bool value) = 0;
  virtual int GetCallDepth() = 0;
  virtual void SetCallDepth(int value) = 0;
  virtual TSyncMethod GetSyncMethod() = 0;
  virtual void SetSyncMethod(const TSyncMethod& value) = 0;
  virtual bool GetScriptDebuggerEnable() = 0;
  virtual void SetScriptDebuggerEnable(bool value) = 0;
  virtual IZBActionPtr GetNextAction() = 0;
  virtual void SetNextAction(const IZBActionPtr& value) = 0;
  virtual void SetProject(const IZBProjectPtr& project) = 0;
  virtual void SetDebugger(const IStepperPtr& stepper) = 0;
  virtual void SetApplication(const IZBApplicationInstancePtr& instance) = 0;
  virtual void SendSetLogTitleMessage(const std::string& title) = 0;
  virtual void Reset() = 0;
  virtual bool TrySetNextActionToFirstAction() = 0;
};

using ITargetDependencyRunnerPtr = std::shared_ptr<ITargetDependencyRunner>;

} // namespace Kavlo
