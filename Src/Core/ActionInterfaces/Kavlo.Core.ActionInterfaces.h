#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Types.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.Types.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

// The interfaces through which the run engine, the project model, scripts and
// module packages see actions, their scripts, breakpoints, output monitors and
// the context of a running action.
//
// Module packages are shared objects built against these headers with the
// same compiler and call these interfaces through their virtual tables: the
// declaration order of every interface here is frozen. Add nothing in the
// middle, reorder nothing.
namespace Kavlo {

struct TPropertyMeta;
class TZBAction;

// Owned by the project model and the run engine; declared where they live.
class IZBProject;
class IZBApplicationInstance;
class ITarget;
class IStepper;
class ITargetDependencyChain;
class IProjectObjectService;
class IPropertySetService;
class IFileSetService;

using IZBProjectPtr = std::shared_ptr<IZBProject>;
using IZBApplicationInstancePtr = std::shared_ptr<IZBApplicationInstance>;
using ITargetPtr = std::shared_ptr<ITarget>;
using IStepperPtr = std::shared_ptr<IStepper>;
using ITargetDependencyChainPtr = std::shared_ptr<ITargetDependencyChain>;
using IProjectObjectServicePtr = std::shared_ptr<IProjectObjectService>;
using IPropertySetServicePtr = std::shared_ptr<IPropertySetService>;
using IFileSetServicePtr = std::shared_ptr<IFileSetService>;

class IZBActionContext;
class IZBActionScript;
class IZBActionScriptParams;
class IZBActionScriptParameter;
class IActionBreakPoint;
class IActionBreakPointList;
class IZBActionOutputMonitor;
class IZBActionValidateErrorList;
class IZBActionValidationError;
class ITargetsRunning;

using IZBActionContextPtr = std::shared_ptr<IZBActionContext>;
using IZBActionScriptPtr = std::shared_ptr<IZBActionScript>;
using IZBActionScriptParamsPtr = std::shared_ptr<IZBActionScriptParams>;
using IZBActionScriptParameterPtr = std::shared_ptr<IZBActionScriptParameter>;
using IActionBreakPointPtr = std::shared_ptr<IActionBreakPoint>;
using IActionBreakPointListPtr = std::shared_ptr<IActionBreakPointList>;
using IZBActionOutputMonitorPtr = std::shared_ptr<IZBActionOutputMonitor>;
using IZBActionValidateErrorListPtr = std::shared_ptr<IZBActionValidateErrorList>;
using IZBActionValidationErrorPtr = std::shared_ptr<IZBActionValidationError>;
using ITargetsRunningPtr = std::shared_ptr<ITargetsRunning>;

using TZBActionOutputMonitorList = std::vector<IZBActionOutputMonitorPtr>;

// Every action as the engine, the designer, scripts and packages see it.
class KAVLO_API IZBAction : public virtual ISerializable
{
public:
  // Plain properties of the action (the setters store the value as given);
  // none of them raises.
  virtual std::string GetActionTypeID() = 0;
  virtual void SetActionTypeID(const std::string& value) = 0;
  virtual TZBActionType GetActionType() = 0;
  // Empty while the action is not running.
  virtual IZBActionContextPtr GetActionContext() = 0;
  virtual std::string GetDescription() = 0;
  virtual void SetDescription(const std::string& value) = 0;
  // The execute-condition script "Condition".
  virtual IZBActionScriptPtr GetCondition() = 0;
  virtual bool GetIgnoreFailure() = 0;
  virtual void SetIgnoreFailure(bool value) = 0;
  // nullptr for a root. SetParent leaves the old parent's children, joins the
  // new one's and tells the subtree (ParentChanged).
  virtual IZBActionPtr GetParent() = 0;
  virtual void SetParent(const IZBActionPtr& value) = 0;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual bool GetFiltered() = 0;
  virtual void SetFiltered(bool value) = 0;
  // The breakpoint, or nullptr; the others make, take, copy or drop one.
  virtual IActionBreakPointPtr GetBreakPoint() = 0;
  virtual void CreateBreakPoint() = 0;
  virtual void AssignBreakPoint(const IActionBreakPointPtr& breakPoint) = 0;
  virtual void CloneBreakPoint(const IActionBreakPointPtr& ABreakPointToClone) = 0;
  virtual void ClearBreakPoint() = 0;
  virtual bool GetLocked() = 0;
  virtual void SetLocked(bool value) = 0;
  virtual TZBActionStatus GetActionStatus() = 0;
  virtual void SetActionStatus(TZBActionStatus value) = 0;
  virtual std::string GetActionLogTitle() = 0;
  virtual void SetActionLogTitle(const std::string& value) = 0;
  // nullptr outside the scripts, and for a name without a script.
  virtual IZBActionScriptPtr GetScript(int Index) = 0;
  virtual IZBActionScriptPtr GetScriptByName(const std::string& name) = 0;
  virtual int GetScriptCount() = 0;
  // The monitors that judge each attempt's result, in order.
  virtual TZBActionOutputMonitorList& GetOutputMonitors() = 0;
  virtual bool GetNodeCollapsed() = 0;
  virtual void SetNodeCollapsed(bool value) = 0;
  // What kind of action this is, for the runner and the designer.
  virtual bool GetCanHaveScripts() = 0;
  virtual bool GetCanIgnoreFailure() = 0;
  virtual bool GetIsErrorFatal() = 0;
  // The action waits out its pause interval; SkipPause ends the wait.
  virtual bool GetIsPausingAfterRun() = 0;
  virtual bool CanSkipPause() = 0;
  virtual void SkipPause() = 0;
  // Milliseconds.
  virtual std::uint32_t GetPauseInterval() = 0;
  virtual void SetPauseInterval(std::uint32_t value) = 0;
  virtual std::uint32_t GetRetryPauseInterval() = 0;
  virtual void SetRtryPauseInterval(std::uint32_t value) = 0;
  // Property metadata for the designer: each adds lines to the caller's list.
  virtual void GetNonSearchProperties(Platform::TStringList& props) = 0;
  virtual void GetHiddenProperties(Platform::TStringList& props) = 0;
  virtual void GetPropertyHelp(Platform::TStringList& desc) = 0;
  virtual void GetPropertyAlias(Platform::TStringList& alias) = 0;
  virtual void GetReadOnlyProperties(Platform::TStringList& props) = 0;
  virtual std::string GetDefaultPropertyName() = 0;
  // Executions since the status was reset.
  virtual int GetRunCount() = 0;
  virtual void SetRunCount(int value) = 0;
  // The object ID joined with the run count (the parent's: "" under a root),
  // for the log.
  virtual std::string GetInstanceID() = 0;
  virtual std::string GetParentInstanceID() = 0;
  // The engine's own class behind the interface.
  virtual TZBAction* GetObjectImplmentation() = 0;
  // No parent; enabled, not filtered and no comment.
  virtual bool GetIsRootAction() = 0;
  virtual bool GetIsRunable() = 0;
  // The status as shown ("Running", "Skipped"...).
  virtual std::string GetStatusText() = 0;
  // The designer's image, looked up from the image manager on first use.
  virtual int GetImageIndex() = 0;
  virtual void SetimageIndex(int value) = 0;
  // Back to ready with no run count, retries or errors.
  virtual void ResetBuildStatus() = 0;
  // Drops the children, after each one's BeforeDeletion; BeforeDeletion clears
  // the values the action kept in the project-information data.
  virtual void Clear() = 0;
  virtual void BeforeDeletion() = 0;
  // Told after the designer changed the action; the base does nothing.
  virtual void Updated() = 0;
  // The run is being stopped: logs it and ends a pause.
  virtual void StopSignalled() = 0;
  // Forgets the children without telling them.
  virtual void RemoveChildren() = 0;
  // Begin and end one run of the action in context; StartAction raises
  // Exception for an empty context.
  virtual void StartAction(const IZBActionContextPtr& context) = 0;
  virtual void EndAction(bool ActionResult) = 0;
  // The dynamic properties' values from, and to, the project-information data.
  virtual void LoadDynamicProperties() = 0;
  // Runs the action with its retries and pause: true on success. Raises
  // Exception outside StartAction; what Execute raises is logged instead.
  virtual bool DoExecute() = 0;
  virtual bool SaveDynamicProperties() = 0;
  virtual std::string GetParentActionID() = 0;
  // Sets the parent link alone, for loaders that fill the children themselves.
  virtual void InternalSetParent(const IZBActionPtr& AParent) = 0;
  virtual std::string InternalGetActionName() = 0;
  // An action that follows this one's status, run count and resets (an
  // iterator's helper); nullptr removes it.
  virtual void Inject(const IZBActionPtr& value) = 0;
  // Whether an editor's completion offers the property.
  virtual bool ShowInCodeComplete(const TPropertyMeta& PropInfo) = 0;
  // The action of the subtree with that original ID; nullptr when none.
  virtual IZBActionPtr GetActionByOriginalID(const std::string& originalID) = 0;
  // The tree: neighbours and children (nullptr outside the children). Adding
  // a child present already, and moving or removing one that is not a child,
  // do nothing; AddChildAction does not set the child's parent. None raises.
  virtual IZBActionPtr GetNextSibling() = 0;
  virtual IZBActionPtr GetPrevSibling() = 0;
  virtual IZBActionPtr GetChildAction(int index) = 0;
  virtual int GetChildActionCount() = 0;
  virtual bool GetHasChildActions() = 0;
  virtual void AddChildAction(const IZBActionPtr& Action) = 0;
  virtual void RemoveChildAction(const IZBActionPtr& Action) = 0;
  virtual void MoveChildBefore(const IZBActionPtr& childAction, const IZBActionPtr& Action) = 0;
  virtual void MoveChildAfter(const IZBActionPtr& childAction, const IZBActionPtr& Action) = 0;
  virtual bool IsChildAction(const IZBActionPtr& Action) = 0;
  virtual bool IsUnder(const IZBActionPtr& Action) = 0;
  // Tells the action and its subtree that the parent changed.
  virtual void ParentChanged() = 0;
  // The action the run goes to after Action (this one or a child); nullptr
  // when the walk leaves this subtree.
  virtual IZBActionPtr GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action) = 0;
  virtual IZBActionPtr GetNextAction(const IZBActionPtr& Action) = 0;
  // -1 when not a child.
  virtual int GetChildActionIndexOf(const IZBActionPtr& Action) = 0;
  // The first runnable child; nullptr when none.
  virtual IZBActionPtr GetFirstExcutableChildAction() = 0;
  // Retries of a failed action, and those made in the current execution.
  virtual std::uint32_t GetMaxRetryAttempts() = 0;
  virtual int GetRetryCount() = 0;
  virtual void SetMaxRetryAttempts(std::uint32_t value) = 0;
  virtual void SetRetryCount(int value) = 0;
  virtual bool GetExpandActionLogTitle() = 0;
  virtual void SetExpandActionLogTitle(bool value) = 0;
  // Post to the log through the running context; outside a run (or with
  // status messages suppressed) they do nothing.
  virtual void SendMessage(const std::string& Value, TStatusTag StatusTag) = 0;
  virtual void SendProgress(const std::string& statustext, int progress) = 0;
  virtual void SendMetricInt(const std::string& AMetricCategory, const std::string& AMetric, int AIntValue,
                             bool ASingleton) = 0;
  virtual void SendMetricString(const std::string& AMetricCategory, const std::string& AMetric,
                                const std::string& AValue, bool ASingleton) = 0;
  virtual void SetLogTitle(const std::string& value) = 0;
  // The language of the scripts that have none.
  virtual void SetDefaultScriptLang(const std::string& value) = 0;
  // Open and close a group of log lines; EndMessageGroup() closes the last
  // one opened.
  virtual void StartMessageGroup(const std::string& GroupName, TMessageGroupType GroupType, TStatusTag StatusTag) = 0;
  virtual void EndMessageGroup(TStatusTag StatusTag) = 0;
  virtual void EndMessageGroup() = 0;
  // Whether an event script other than the condition, the condition, or
  // variables of the action's own have content.
  virtual bool ActionHasScript() = 0;
  virtual bool ActionHasCondition() = 0;
  virtual bool ActionHasVariables() = 0;
  // Whether a terminate request is taken now, and who is told when that
  // changes.
  virtual bool GetCanTerminate() = 0;
  virtual void SetCanTerminate(bool value) = 0;
  virtual TCanTerminateChangedCallback GetCanTerminateChanged() = 0;
  virtual void SetCanTerminateChanged(const TCanTerminateChangedCallback& value) = 0;
  // Asks the running execution to end early; ends a pause or wait.
  virtual void TerminateAction() = 0;
  // Adds what Validate finds (of the children too) to the list; false when
  // something is wrong.
  virtual bool InternalValidate(const IZBApplicationInstancePtr& AApplicationInstance,
                                const IZBActionValidateErrorListPtr& AErrorList, bool validateChildActions) = 0;
  // A deep copy under ANewRoot; raises Exception when no copier is installed.
  virtual IZBActionPtr CloneAction(bool includeChildren, const ISerializablePtr& ANewRoot, bool newIDs) = 0;
  virtual std::string GetQuickHelpFilename() = 0;
  virtual bool GetSuppressStatusMessages() = 0;
  virtual void SetSuppressStatusMessages(bool value) = 0;
  virtual int GetHelpTopicID() = 0;
  virtual void Loaded() override = 0;
  // The project of the action's tree and its services; nullptr outside one.
  virtual IZBProjectPtr GetProject() = 0;
  virtual IProjectObjectServicePtr GetProjectObjectService() = 0;
  virtual IPropertySetServicePtr GetPropertySetService() = 0;
  virtual IFileSetServicePtr GetFileSetService() = 0;
  // A property or file set by name (-1 when none) and its object by index
  // (Null when the index and name do not agree).
  virtual int GetPropSetID(const std::string& name) = 0;
  virtual void GetPropSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue) = 0;
  virtual int GetFileSetID(const std::string& name) = 0;
  virtual void GetFileSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue) = 0;
  virtual bool CanRunUnderAsync() = 0;
  // The lock name of GetObjectLockID, else the object ID.
  virtual std::string GetEffectiveLockID() = 0;
  virtual std::string GetOriginalActionID() = 0;
  // Plain properties; none of them raises.
  virtual std::string GetActionComment() = 0;
  virtual void SetActionComment(const std::string& Value) = 0;
  virtual std::uint32_t GetActionTextColor() = 0;
  virtual void SetActionTextColor(std::uint32_t Value) = 0;
  virtual bool GetLogActionProperties() = 0;
  virtual void SetLogActionProperties(bool Value) = 0;
  virtual bool GetHideActionFromLog() = 0;
  virtual void SetHideActionFromLog(bool Value) = 0;
  // The outcome of the last execution.
  virtual bool GetTimedOut() = 0;
  virtual std::string GetErrors() = 0;
  virtual std::string GetErrorActionDescription() = 0;
  virtual bool GetHasChildErrors() = 0;
  // Nested: the output monitors ignore what is sent in between.
  virtual void SuspendMonitoring() = 0;
  virtual void ResumeMonitoring() = 0;
  virtual bool GetCanTimeout() = 0;
  // Whether the designer may move the action there, and whether it runs or
  // may run under an asynchronous group.
  virtual bool CanMoveTo(const IZBActionPtr& newParent) = 0;
  virtual bool IsUnderAsync() = 0;
  virtual bool IsActionOrKidsBannedUnderAsync() = 0;
  // The action's own variables back to their defaults.
  virtual void ResetLocalVariables() = 0;
  virtual void ResetLocalVariblesForDesignTime() = 0;
  virtual void GetVariablesList(Platform::TStringList& list, bool editableVarsOnly, TVariableScopes UpdatableScopes,
                                bool includeTypeInfo, TVariableTypes typeFilter) = 0;
  virtual void GetDateTimeVariables(Platform::TStringList& list, bool editableVarsOnly) = 0;
  // The namespace the action sees; nullptr outside a project.
  virtual IVariableNameSpacePtr GetVariableNameSpace() = 0;
  // The action's own variables first, then the namespace; "" (or Empty) for
  // a name none defines. They raise as IVariableNameSpace does.
  virtual Platform::Variant GetVariableValue(const std::string& variableName) = 0;
  virtual std::string GetVariableAsString(const std::string& variableName) = 0;
  virtual std::string GetVariableDefaultValue(const std::string& variableName) = 0;
  virtual bool IsVariableDefined(const std::string& Name) = 0;
  // Raises as IVariableNameSpace::SetVariableValue.
  virtual void SetVariable(const std::string& variableName, const Platform::Variant& Value) = 0;
  // A new list owned by the caller.
  virtual std::unique_ptr<Platform::TStringList> GetDefinedVariables() = 0;
  // Expansions against the action's namespace (Safe masks passwords); with
  // RaiseExceptions a bad expression raises EInvalidExpressionException.
  virtual std::string SafeExpandExpression(const std::string& Value, bool RaiseExceptions) = 0;
  virtual std::string ExpandExpression(const std::string& Value, bool RaiseExceptions) = 0;
  virtual std::string ExpandExpressionDefaults(const std::string& value, bool RaiseExceptions) = 0;
  // Logs the failure as an Error line naming propname instead of raising.
  virtual bool TryExpandExpression(const std::string& propname, const std::string& value, std::string& newvalue,
                                   bool failIfBlank) = 0;
  // Resets the subtree's runtime state (IZBActionNeedsRuntimeReset).
  virtual void ResetChildrenAtRuntime(bool ResetParentAction) = 0;
  // The variable the execution's log lines are collected into.
  virtual TVariableName GetLogToVariable() = 0;
  virtual void SetLogToVariable(const TVariableName& value) = 0;
  virtual bool GetStopSignalled() = 0;
  virtual bool IsHiddenFromLog() = 0;
};

// The root action of an action list; it gets the list's parameter namespace.
class KAVLO_API IRootAction : public virtual IZBAction
{
public:
  // The list's parameters become the namespace the root's subtree sees.
  virtual void SetVariableNameSpace(const IVariableNameSpacePtr& value) = 0;
};

// What output monitors, scripts and helpers of an action call on it.
class KAVLO_API IZBActionInternal : public virtual IInterface
{
public:
  // IZBAction's methods of these names, documented there.
  virtual bool TryExpandExpression(const std::string& propname, const std::string& value, std::string& newvalue,
                                   bool failIfBlank) = 0;
  virtual void SendMessage(const std::string& Value, TStatusTag StatusTag) = 0;
  virtual bool IsStopSignalled() = 0;
  virtual Platform::Variant GetVariableValue(const std::string& variableName) = 0;
};

// Resolves a variable by name to its value as text.
class KAVLO_API IZBVariableResolve : public virtual IInterface
{
public:
  // False when no variable of that name is seen; raises as IVariable::GetAsString.
  virtual bool ResolveVariable(const std::string& name, std::string& value) = 0;
};

// Side interfaces that kinds of action add; callers ask with Supports and
// fall back to the IZBAction behaviour when the action has none.

// Reset by ResetBuildStatus and ResetChildrenAtRuntime.
class KAVLO_API IZBActionNeedsRuntimeReset : public virtual IInterface
{
public:
  // Puts the action's runtime state back as before its first run.
  virtual void Reset() = 0;
};

class KAVLO_API IZBActionValidation : public virtual IInterface
{
public:
  // Record a finding of the validation running now.
  virtual void AddValidationErrorMessage(const std::string& APropertyName, const std::string& AMessage) = 0;
  virtual void AddOptionsValidationError(const std::string& APropertyName, const std::string& AMessage,
                                         const std::string& AOptionsPage) = 0;
};

// The event scripts of a package-defined action.
class KAVLO_API IZBCustomActionEvents : public virtual IInterface
{
public:
  // As IZBAction's; GetBaseEventCount counts the scripts every action has.
  virtual IZBActionScriptPtr GetScript(int Index) = 0;
  virtual IZBActionScriptPtr GetScriptByName(const std::string& name) = 0;
  virtual int GetScriptCount() = 0;
  virtual int GetBaseEventCount() = 0;
};

class KAVLO_API IActionRenameVariableReferences : public virtual IInterface
{
public:
  // Lines of old name, "=" and new name.
  virtual void RenameVariableReference(const Platform::TStringList& renamedVariables) = 0;
};

class KAVLO_API IZBCustomUnusedVariableSearch : public virtual IInterface
{
public:
  // Whether the action refers to the variable beyond its properties.
  virtual bool IsVariableUsed(const std::string& variableName) = 0;
};

// Searching and replacing inside what an action holds beyond its properties.
class KAVLO_API IActionSearchInternals : public virtual IInterface
{
public:
  // Offers each text the action holds to test and reports the matches.
  virtual void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& registerResult) = 0;
  // Replaces every whole value equal to oldText under the named property
  // path ("Section.Property") with newText.
  virtual void DoInternalReplace(const std::string& propertyName, const std::string& oldText,
                                 const std::string& newText, bool ignoreCase) = 0;
};

// An action whose work is done by an object of a managed class: the
// assembly and the type name come from the action's class.
class KAVLO_API IZBDotNetBackedAction : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1DB17504-412C-408E-AA39-E3B3481A9058}");

  virtual std::string GetBackingAssemblyName() = 0;
  virtual std::string GetBackingTypeName() = 0;
  // Made on first use and kept; nullptr when it cannot be made.
  virtual IInterfacePtr GetActionObject() = 0;
};

class KAVLO_API IZBWaitAction : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{39D2B507-E416-4528-8422-6CD1DB33225A}");

  // A waiting action's settings (milliseconds).
  virtual bool GetEnableTimeout() = 0;
  virtual bool GetFailTimeout() = 0;
  virtual std::uint32_t GetPollFreq() = 0;
  virtual std::uint32_t GetTimeout() = 0;
  virtual void SetEnableTimeout(bool value) = 0;
  virtual void SetFailTimeout(bool value) = 0;
  virtual void SetPollFreq(std::uint32_t value) = 0;
  virtual void SetTimeout(std::uint32_t value) = 0;
};

class KAVLO_API IZBTimeoutAction : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E783E26F-B42C-4922-B823-82CC82455171}");

  // A timeout action's settings (the length in minutes); GetCanTimeout: it
  // supports one.
  virtual bool GetEnableTimeout() = 0;
  virtual void SetEnableTimeout(bool value) = 0;
  virtual std::uint32_t GetTimeoutLength() = 0;
  virtual void SetTimeoutLength(std::uint32_t value) = 0;
  virtual bool GetCanTimeout() = 0;
};

class KAVLO_API IDecisionAction : public virtual IInterface
{
public:
  // The decision the action took in its last execution.
  virtual bool TestResult() = 0;
};

// The per-run count of running calls of each action list, under a lock.
class KAVLO_API ITargetsRunning : public virtual IInterface
{
public:
  // Counts one more running call; true when the list was already running.
  virtual bool EnterTarget(const std::string& ATargetID) = 0;
  // Counts one call less; the entry goes at zero.
  virtual void LeaveTarget(const std::string& ATargetID) = 0;
};

class KAVLO_API IZBIteratorAction : public virtual IInterface
{
public:
  // Ends the loop after the current iteration; IsLoopAction: it loops.
  virtual void ExitLoop() = 0;
  virtual bool IsLoopAction() = 0;
};

class KAVLO_API IZBExitLoopAction : public virtual IInterface
{
public:
  // The loop an Exit Loop action ends; nullptr outside one.
  virtual IZBActionPtr GetLoopAction() = 0;
};

class KAVLO_API IZBTryAction : public virtual IInterface
{
public:
  // Whether a failure was caught in the block.
  virtual bool GetException() = 0;
  // Whether the catch block runs, and the failure it was given.
  virtual void SetException(bool value) = 0;
};

class KAVLO_API IZBCatchAction : public virtual IInterface
{
public:
  virtual void SetException(bool value) = 0;
  virtual bool GetException() = 0;
  virtual void SetErrors(const std::string& errorActionDesc, const std::string& errorMsg) = 0;
};

// A marker.
class KAVLO_API IZBFinallyAction : public virtual IInterface
{};

// An action that runs scripts of its own (a script-based custom action):
// the runner tells it, before it starts, whether those scripts may stop in
// the host's script debugger, as it does for the engines of action scripts.
class KAVLO_API IZBScriptDebuggableAction : public virtual IInterface
{
public:
  virtual void SetScriptDebuggerEnable(bool value) = 0;
};

class KAVLO_API IZBEndAction : public virtual IInterface
{
public:
  // The result, stop and failure an End action hands to its action list.
  virtual void SetRunResult(bool value) = 0;
  virtual bool GetRunResult() = 0;
  virtual void SetException(bool value) = 0;
  virtual bool GetException() = 0;
  virtual void SetStopBuild(bool value) = 0;
  virtual bool GetStopBuild() = 0;
  virtual void StoreErrors(const std::string& errorActionDesc, const std::string& errorMsg) = 0;
};

class KAVLO_API IZBSwitchAction : public virtual IInterface
{
public:
  // Whether a case matches the value (as a regular expression with useRegex),
  // and whether one did.
  virtual bool TestValue(const std::string& value, bool useRegex) = 0;
  virtual bool CaseFound() = 0;
};

class KAVLO_API IZBAsyncGroupAction : public virtual IInterface
{
public:
  // The group's branches were stopped.
  virtual bool GetBuildStopped() = 0;
};

class KAVLO_API IZBIncludeProjectAction : public virtual IInterface
{
public:
  virtual std::string GetProjectFileName() = 0;
};

class KAVLO_API IZBCustomUserAction : public virtual IInterface
{
public:
  // Takes the definition of its loaded package again.
  virtual void ReloadFromActionDef() = 0;
};

class KAVLO_API IZBRunActionListAction : public virtual IInterface
{
public:
  // The failure of the action list it ran, and that list's ID.
  virtual void SetErrorsInfo(const std::string& errors, const std::string& errorActionDescription) = 0;
  virtual std::string GetActionListID() = 0;
};

class KAVLO_API IHasPropertyStore : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{B8309ADD-1788-4C3A-BC2D-B4C3EFFB65B6}");

  virtual IInterfacePtr GetPropertyStore() = 0;
};

// A named script of an action with its breakpoint lines and parameters.
class KAVLO_API IZBActionScript : public virtual ISerializable
{
public:
  // Plain properties of the script; a breakpoint line added twice stays once,
  // GetBreakPoint raises EArgumentOutOfRangeException outside the count.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetScript() = 0;
  virtual void SetScript(const std::string& value) = 0;
  virtual std::string GetScriptLanguage() = 0;
  virtual void SetScriptLanguage(const std::string& value) = 0;
  virtual void AddBreakPoint(int line) = 0;
  virtual void RemoveBreakPoint(int line) = 0;
  virtual int GetBreakPointCount() = 0;
  virtual int GetBreakPoint(int index) = 0;
  virtual IZBActionScriptParamsPtr GetParams() = 0;
  virtual std::string GetBreakPointsStore() = 0;
  virtual void SetBreakPointsStore(const std::string& value) = 0;
  virtual void ClearBreakPoints() = 0;
};

class KAVLO_API IZBActionScriptParams : public virtual IInterface
{
public:
  virtual int GetCount() = 0;
  // Empty outside 0..count-1.
  virtual IZBActionScriptParameterPtr GetParam(int index) = 0;
  // Empty for a name the parameters do not have.
  virtual IZBActionScriptParameterPtr GetParamByName(const std::string& name) = 0;
  virtual TScriptType GetScriptType() = 0;
  virtual void SetScriptType(TScriptType value) = 0;
  // A new parameter appended; Delete raises EArgumentOutOfRangeException
  // outside 0..GetCount()-1.
  virtual IZBActionScriptParameterPtr Add() = 0;
  virtual IZBActionScriptParameterPtr AddParam(const std::string& name, TScriptParamType kind) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
};

class KAVLO_API IZBActionScriptParameter : public virtual IInterface
{
public:
  // Plain properties of the parameter.
  virtual void SetName(const std::string& value) = 0;
  virtual std::string GetName() = 0;
  virtual void SetParamType(TScriptParamType value) = 0;
  virtual TScriptParamType GetParamType() = 0;
  virtual Platform::Variant GetValue() = 0;
  virtual void SetValue(const Platform::Variant& value) = 0;
  // The variant type code of the value the engine declares; 0 for none.
  virtual Platform::TVarType GetParamTypeInfo() = 0;
  virtual void SetParamTypeInfo(Platform::TVarType value) = 0;
  virtual std::string GetParamTypeName() = 0;
  virtual void SetParamTypeName(const std::string& value) = 0;
};

class KAVLO_API IActionBreakPoint : public virtual IInterface
{
public:
  // Plain properties of the breakpoint.
  virtual std::string GetActionID() = 0;
  virtual void SetActionID(const std::string& value) = 0;
  virtual bool GetEnabled() = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual std::string GetCondition() = 0;
  virtual void SetCondition(const std::string& value) = 0;
  virtual std::string GetConditionLang() = 0;
  virtual void SetConditionLang(const std::string& value) = 0;
  virtual int GetPassCount() = 0;
  virtual void SetPassCount(int value) = 0;
  // The pass count starts again; Clone copies the breakpoint; Evaluate tells
  // whether it stops at AAction now.
  virtual void Reset() = 0;
  virtual IActionBreakPointPtr Clone() = 0;
  virtual bool Evaluate(const IZBActionPtr& AAction) = 0;
};

class KAVLO_API IActionBreakPointList : public virtual IInterface
{
public:
  virtual int GetCount() = 0;
  virtual IActionBreakPointPtr AddNewBreakPoint(const IZBActionPtr& AAction) = 0;
  virtual void Add(const IActionBreakPointPtr& ABreakPoint) = 0;
  virtual void AddList(const IActionBreakPointListPtr& AList) = 0;
  // Raises EArgumentOutOfRangeException outside 0..GetCount().
  virtual void Insert(int index, const IActionBreakPointPtr& ABreakPoint) = 0;
  virtual void Remove(const IActionBreakPointPtr& ABreakPoint) = 0;
  // nullptr when there is none; IndexOf answers -1.
  virtual IActionBreakPointPtr GetByAction(const IZBActionPtr& AAction) = 0;
  // Raises EArgumentOutOfRangeException outside 0..GetCount()-1.
  virtual IActionBreakPointPtr GetByIndex(int index) = 0;
  virtual int IndexOf(const IActionBreakPointPtr& ABreakPoint) = 0;
  virtual void Clear() = 0;
};

// Watches an action's messages and may change its result.
class KAVLO_API IZBActionOutputMonitor : public virtual IInterface
{
public:
  // The action's result once the monitor has seen its messages.
  virtual bool GetResult(bool ActionResult, const IZBActionPtr& AAction) = 0;
  // Sees one message and may rewrite, retag or suppress it.
  virtual void MonitorOutput(const IZBActionPtr& AAction, const TMonitorExpandExpressionProc& expandProc,
                             std::string& AMessage, TStatusTag& AStatus, bool& Suppress) = 0;
  // Forgets what it saw.
  virtual void Reset() = 0;
  // The monitor's settings.
  virtual TMonitorBehaviour GetBehaviour() = 0;
  virtual TMonitorMatchMode GetMatchMode() = 0;
  virtual void SetBehaviour(TMonitorBehaviour value) = 0;
  virtual void SetMatchMode(TMonitorMatchMode value) = 0;
  virtual std::string GetMatchString() = 0;
  virtual void SetMatchString(const std::string& value) = 0;
  virtual bool GetCaseSensitive() = 0;
  virtual void SetCaseSensitive(bool value) = 0;
  virtual std::string GetVariableName() = 0;
  virtual void SetVariableName(const std::string& value) = 0;
  virtual bool GetWholeWords() = 0;
  virtual void SetWholeWords(bool value) = 0;
};

// The findings of one action's validation: lines "property=message", each
// with the name of an options page (or empty).
class KAVLO_API IZBActionValidationError : public virtual IInterface
{
public:
  virtual IZBActionPtr GetAction() = 0;
  virtual void AddError(const std::string& APropertyName, const std::string& AMessage,
                        const std::string& AOptionsPageName = {}) = 0;
  virtual int GetErrorCount() = 0;
  // The action and its list as they were when it was validated.
  virtual std::string GetActionID() const = 0;
  virtual std::string GetActionListID() const = 0;
  virtual std::string GetActionDesc() const = 0;
  virtual std::string GetActionListName() const = 0;
  virtual const Platform::TStringList& GetErrors() const = 0;
  // Raises the string list's index error outside the findings.
  virtual std::string GetErrorOptionsName(int index) const = 0;
  virtual void Clear() = 0;
  virtual int GetImageIndex() const = 0;
};

class KAVLO_API IZBActionValidateErrorList : public virtual IInterface
{
public:
  // The findings over all actions, and the per-action records.
  virtual int GetErrorCount() = 0;
  virtual void Clear() = 0;
  virtual void SetActionList(const ITargetPtr& AActionList) = 0;
  virtual IZBActionValidationErrorPtr AddActionValidationError(const IZBActionPtr& AAction) = 0;
  virtual void Remove(const IZBActionValidationErrorPtr& AError) = 0;
  virtual std::vector<IZBActionValidationErrorPtr> GetValidationErrors() = 0;
};

// The iteration state a loop passes on to the action injected into it, so
// that a run-time copy of a loop stays current with the loop it copies.
class KAVLO_API IZBInjectedIterator : public virtual IInterface
{
public:
  virtual void SetIterationCount(std::int64_t Value) = 0;
  virtual void SetCurrentIteration(std::int64_t Value) = 0;
  virtual void SetInitialised(bool Value) = 0;
  virtual void SetInternalRunCount(std::int32_t Value) = 0;
  virtual void SetExitLoopCalled(bool Value) = 0;
  virtual void Reset() = 0;
};

using IZBInjectedIteratorPtr = std::shared_ptr<IZBInjectedIterator>;

// A running action's only road back to what executes it: the runner of its
// action list. Valid from StartAction to EndAction of one execution.
class KAVLO_API IZBActionContext : public virtual IInterface
{
public:
  // Post the action's log records on the run's channel.
  virtual void SendProgress(const IZBActionPtr& action, const std::string& statusText, int progress) = 0;
  virtual void SendMessage(const IZBActionPtr& action, const std::string& text, TStatusTag statusTag) = 0;
  virtual void SendMetricInt(const IZBActionPtr& action, const std::string& category, const std::string& metric,
                             int value, bool singleton) = 0;
  virtual void SendMetricString(const IZBActionPtr& action, const std::string& category, const std::string& metric,
                                const std::string& value, bool singleton) = 0;
  virtual void SendActionGroupEndMessage(const IZBActionPtr& action, bool value) = 0;
  virtual void SendActionPausingMessage(const IZBActionPtr& action) = 0;
  virtual void SendActionContinuingMessage(const IZBActionPtr& action) = 0;
  virtual void SendSetLogTitleMessage(const std::string& text) = 0;
  virtual void SendSetActionLogTitleMessage(const IZBActionPtr& action, const std::string& text) = 0;
  virtual void SendExportLogMessage() = 0;
  virtual void SendStartMessageGroup(const IZBActionPtr& action, const std::string& groupName,
                                     TMessageGroupType groupType, TStatusTag statusTag) = 0;
  virtual void SendEndMessageGroup(const IZBActionPtr& action, TStatusTag statusTag) = 0;
  // What the run works with: project, instance, call chain, stepper and the
  // running lists.
  virtual IZBProjectPtr GetProject() = 0;
  virtual IZBApplicationInstancePtr GetApplicationInstance() = 0;
  virtual ITargetDependencyChainPtr GetDependencyChain() = 0;
  virtual IStepperPtr GetStepper() = 0;
  virtual ITargetsRunningPtr GetRunningList() = 0;
  virtual bool GetEnableBreakPoints() = 0;
  // Runs the action's script of that name; false (after an Error message to
  // the action) when it could not run.
  virtual bool ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, Platform::Variant& result) = 0;
  // The same, with the reason of a failure in errorText: the script's error
  // when it started and raised, empty when it could not start.
  virtual bool ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, std::string& errorText,
                             Platform::Variant& result) = 0;
  // Runs the method on the host's main thread while the run thread waits.
  virtual void Synchronize(const std::function<void()>& method) = 0;
  virtual std::string GetCurrentActionListID() = 0;
  virtual bool GetIsAsync() = 0;
  // Holds, and lets go of, the named lock the asynchronous runners share.
  virtual void LockObject(const std::string& name) = 0;
  virtual void UnLockObject(const std::string& name) = 0;
  virtual ITargetPtr GetCurrentActionList() = 0;
  virtual bool GetBuildStoppedResult() = 0;
  virtual bool GetBuildStopped() = 0;
  virtual bool GetExceptionOccurred() = 0;
  // The nesting depth of action-list calls.
  virtual int GetCallDepth() = 0;
  virtual void SetCallDepth(int value) = 0;
};

} // namespace Kavlo
