#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Kavlo {

class TClassMeta;
class IEnvironmentBlock;
using IEnvironmentBlockPtr = std::shared_ptr<IEnvironmentBlock>;
class IProcess;
using IProcessPtr = std::shared_ptr<IProcess>;
class IZBProjectObjectAcquisitions;
class IGetProjectObjListPriv;

// Raised by an action's Execute to fail with a message: the message becomes
// the attempt's one Error line.
class KAVLO_API EFailAction : public Exception
{
public:
  using Exception::Exception;
};

// When the tree walker asks an action where the walk goes next.
enum class TZBNextActionSourceState : std::uint8_t { nsBeforeChildren, nsAfterChildren };

// The action's answer.
enum class TZBNextAction : std::uint8_t { naNone, naFirstChild, naSelf, naDelegateToParent, naParentNextSibling };

// An action class as the type registry knows it: the class's metadata.
using TZBActionClass = const TClassMeta*;

// One registered action type.
class KAVLO_API TZBActionTypeData
{
public:
  TZBActionTypeData(TZBActionClass actionClass, std::string name, std::string category, std::string package,
                    std::string actionTypeID, std::string keywords);

  TZBActionClass ActionClass;
  std::string Name;
  std::string Category;
  std::string ActionTypeID; // empty for built-in and module-package actions
  std::int32_t ImageIndex = -1;
  std::string Package;
  std::string Keywords;
};

// Makes the deep copy of an object tree with which actions are cloned: a new
// object of the source's class with its properties, children and object IDs,
// whose root object is root. The project model installs its object format's
// copy here.
using TObjectCopier = std::function<ISerializablePtr(const ISerializablePtr& source, const ISerializablePtr& root)>;

// The scripts a step of the run runs, those the action has.
struct KAVLO_API TZBStepScripts
{
  IZBActionScriptPtr Condition;
  IZBActionScriptPtr BeforeAction;
  IZBActionScriptPtr AfterAction;
};

// The base of every action: a node of an action list's tree that owns its
// child actions, scripts and output monitors, persists itself through the
// member-metadata registry and carries the run state of one execution.
// Lock order: its one lock, the state lock, is a leaf (see FStateLock).
// Standard scripts and the class's image index are set up on first use:
// virtual calls made while a C++ constructor runs would not reach the
// subclass. The definitions are split by job, one source per job
// (Kavlo.Core.Actions.Base.cpp names them).
class KAVLO_API TZBAction : public TSerializableObject,
                            public virtual IZBAction,
                            public virtual IZBActionInternal,
                            public virtual IStringExpand,
                            public virtual IZBVariableResolve
{
public:
  // An enabled, ready action without parent, children or scripts; the
  // standard scripts come on first use.
  TZBAction();
  ~TZBAction() override;
  // The IDs without a copy, for the records of a run.
  using TSerializableObject::ObjectID;
  const std::string& OriginalActionID() const;
  // The class's persistence description.
  static const TClassMeta& ClassMeta();

  static constexpr std::uint32_t MaxPauseInterval = 18000000;

  // Installs the deep copy CloneAction uses.
  static void SetObjectCopier(TObjectCopier copier);

  // The key run-as-user tokens are stored under in project files: a
  // setting whose default reads the files written so far. Never logged.
  static std::string ImpersonationTokenKey();
  static void SetImpersonationTokenKey(const std::string& key);

  // Methods marked override are documented on their interfaces (IZBAction,
  // IZBActionInternal, IStringExpand, IZBVariableResolve, ISerializable).

  // ISerializable
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void SetRootObject(const ISerializablePtr& root) override;
  void Loaded() override;
  std::string GetObjectID() override;
  void SetObjectID(const std::string& id) override;
  void ResetID() override;
  void ResetAllIDs() override;
  void RestoreID() override;

  // Hooks of one execution.
  // Called around each attempt's Execute, AfterExecute also (with false) when
  // Execute raised; the base does nothing.
  virtual void BeforeActionExecute();
  virtual void AfterExecute(bool result);
  void SetActionTypeID(const std::string& value) override;
  void BeforeDeletion() override;
  // What the action does: true on success. EFailAction fails the attempt with
  // its message as an Error line; any other exception is reported as
  // unhandled and fails the action. The base answers false.
  virtual bool Execute();
  std::string GetActionLogTitle() override;
  void SetActionLogTitle(const std::string& value) override;
  void SetParent(const IZBActionPtr& value) override;
  void SetActionStatus(TZBActionStatus value) override;
  TZBAction* GetObjectImplmentation() override;
  bool GetCanHaveScripts() override;
  bool GetCanIgnoreFailure() override;
  bool GetIsErrorFatal() override;
  std::string GetStatusText() override;
  void ResetBuildStatus() override;
  void Clear() override;
  void ParentChanged() override;
  // Called when the parent changed; the base does nothing.
  virtual void HandleParentChanged();
  int GetImageIndex() override;
  // Where the walk goes next; the base leaves the proposal unchanged.
  virtual void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next);
  IZBActionPtr GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action) override;
  IZBActionPtr GetNextAction(const IZBActionPtr& Action) override;
  bool ActionHasVariables() override;
  // Adds the standard event scripts (a comment only its condition).
  virtual void AddActionScripts();
  std::string InternalGetActionName() override;
  bool ShowInCodeComplete(const TPropertyMeta& PropInfo) override;
  // Whether an editor offers the property; the base offers every one.
  virtual bool ShowInCodeCompleteEx(const std::string& typeName, const std::string& propertyName);
  // The text an editor shows; the base gives the action name.
  virtual std::string GetFormattedDescription();
  void GetNonSearchProperties(Platform::TStringList& props) override;
  // Adds what is wrong with the settings to errors; false when something is.
  // The base finds nothing.
  virtual bool Validate(const IZBActionValidationErrorPtr& errors);
  void GetHiddenProperties(Platform::TStringList& props) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetReadOnlyProperties(Platform::TStringList& props) override;
  std::string GetDefaultPropertyName() override;
  // Declares the parameters of a loaded script that is none of the
  // standard event scripts.
  virtual void InitialiseScriptParams(const IZBActionScriptPtr& script);
  bool GetIsPausingAfterRun() override;
  bool CanSkipPause() override;
  void SkipPause() override;
  void StartAction(const IZBActionContextPtr& context) override;
  void EndAction(bool ActionResult) override;
  // The name of the lock asynchronous runners hold while the action runs.
  // Empty in the base: the object ID then serves.
  virtual std::string GetObjectLockID();
  void StopSignalled() override;
  void TerminateAction() override;
  bool GetCanTerminate() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  // The package that registered the action type; "" for a built-in one.
  virtual std::string GetActionPackage();
  bool GetTimedOut() override;
  std::string GetErrors() override;
  std::string GetErrorActionDescription() override;
  bool GetHasChildErrors() override;
  TZBActionType GetActionType() override;
  bool CanRunUnderAsync() override;
  std::string GetOriginalActionID() override;
  bool ResolveVariable(const std::string& name, std::string& value) override;
  std::unique_ptr<Platform::TStringList> GetDefinedVariables() override;
  // The value of a variable the action itself defines; false when it
  // defines none of that name, as in the base.
  virtual bool GetLocalVariableValue(const std::string& name, Platform::Variant& value);
  virtual bool GetLocalVariableValueAsString(const std::string& name, std::string& value);
  void ResetLocalVariables() override;
  // Puts the action's own variables back to their defaults; the base has none.
  virtual void ResetLocalVariablesEx(bool designTime);
  void ResetChildrenAtRuntime(bool ResetParentAction) override;
  IVariableNameSpacePtr GetVariableNameSpace() override;
  void Updated() override;
  // Applied to every text before it is expanded; the base leaves it alone.
  virtual std::string ActionExpandExpression(const std::string& text);
  // The environment the action's processes get; nullptr (the process's own)
  // in the base.
  virtual IEnvironmentBlockPtr GetEnvironmentBlock();
  bool GetCanTimeout() override;
  // What the editor and the type registry show of the action: copyright,
  // whether it is a comment, name and search keywords. None raises.
  virtual std::string GetCopyRight();
  virtual bool IsComment();
  virtual std::string GetActionName();
  virtual std::string GetActionKeywords();
  bool IsStopSignalled() override;
  void SetVariable(const std::string& variableName, const Platform::Variant& Value) override;
  bool IsVariableDefined(const std::string& Name) override;
  void GetVariablesList(Platform::TStringList& list, bool editableVarsOnly, TVariableScopes UpdatableScopes,
                        bool includeTypeInfo, TVariableTypes typeFilter) override;
  // The action publishes run-as-user settings; false in the base.
  virtual bool CanImpersonateUser();

  // IZBAction
  std::string GetActionTypeID() override;
  IZBActionContextPtr GetActionContext() override;
  std::string GetDescription() override;
  void SetDescription(const std::string& value) override;
  IZBActionScriptPtr GetCondition() override;
  bool GetIgnoreFailure() override;
  void SetIgnoreFailure(bool value) override;
  IZBActionPtr GetParent() override;
  bool GetEnabled() override;
  void SetEnabled(bool value) override;
  bool GetFiltered() override;
  void SetFiltered(bool value) override;
  IActionBreakPointPtr GetBreakPoint() override;
  // A new breakpoint from the service container, tied to this action.
  void CreateBreakPoint() override;
  void AssignBreakPoint(const IActionBreakPointPtr& breakPoint) override;
  void CloneBreakPoint(const IActionBreakPointPtr& ABreakPointToClone) override;
  void ClearBreakPoint() override;
  bool GetLocked() override;
  void SetLocked(bool value) override;
  TZBActionStatus GetActionStatus() override;
  IZBActionScriptPtr GetScript(int Index) override;
  IZBActionScriptPtr GetScriptByName(const std::string& name) override;
  // The step's scripts found in one pass by their exact names; names in
  // another case are found as GetScriptByName finds them. None while the
  // standard scripts are not made: they would be blank.
  TZBStepScripts StepScripts();
  // The script of the name when it has text to run, else nullptr; asking
  // does not make the standard scripts, which are blank until made.
  IZBActionScriptPtr RunnableScript(const std::string& name);
  int GetScriptCount() override;
  TZBActionOutputMonitorList& GetOutputMonitors() override;
  bool GetNodeCollapsed() override;
  void SetNodeCollapsed(bool value) override;
  std::uint32_t GetPauseInterval() override;
  void SetPauseInterval(std::uint32_t value) override;
  std::uint32_t GetRetryPauseInterval() override;
  void SetRtryPauseInterval(std::uint32_t value) override;
  int GetRunCount() override;
  void SetRunCount(int value) override;
  std::string GetInstanceID() override;
  std::string GetParentInstanceID() override;
  bool GetIsRootAction() override;
  bool GetIsRunable() override;
  void SetimageIndex(int value) override;
  void RemoveChildren() override;
  void LoadDynamicProperties() override;
  bool DoExecute() override;
  bool SaveDynamicProperties() override;
  std::string GetParentActionID() override;
  void InternalSetParent(const IZBActionPtr& AParent) override;
  void Inject(const IZBActionPtr& value) override;
  IZBActionPtr GetActionByOriginalID(const std::string& originalID) override;
  IZBActionPtr GetNextSibling() override;
  IZBActionPtr GetPrevSibling() override;
  IZBActionPtr GetChildAction(int index) override;
  int GetChildActionCount() override;
  bool GetHasChildActions() override;
  void AddChildAction(const IZBActionPtr& Action) override;
  void RemoveChildAction(const IZBActionPtr& Action) override;
  void MoveChildBefore(const IZBActionPtr& childAction, const IZBActionPtr& Action) override;
  void MoveChildAfter(const IZBActionPtr& childAction, const IZBActionPtr& Action) override;
  bool IsChildAction(const IZBActionPtr& Action) override;
  bool IsUnder(const IZBActionPtr& Action) override;
  int GetChildActionIndexOf(const IZBActionPtr& Action) override;
  IZBActionPtr GetFirstExcutableChildAction() override;
  std::uint32_t GetMaxRetryAttempts() override;
  int GetRetryCount() override;
  void SetMaxRetryAttempts(std::uint32_t value) override;
  void SetRetryCount(int value) override;
  bool GetExpandActionLogTitle() override;
  void SetExpandActionLogTitle(bool value) override;
  void SendMessage(const std::string& Value, TStatusTag StatusTag) override;
  void SendProgress(const std::string& statustext, int progress) override;
  void SendMetricInt(const std::string& AMetricCategory, const std::string& AMetric, int AIntValue,
                     bool ASingleton) override;
  void SendMetricString(const std::string& AMetricCategory, const std::string& AMetric, const std::string& AValue,
                        bool ASingleton) override;
  void SetLogTitle(const std::string& value) override;
  void SetDefaultScriptLang(const std::string& value) override;
  void StartMessageGroup(const std::string& GroupName, TMessageGroupType GroupType, TStatusTag StatusTag) override;
  void EndMessageGroup(TStatusTag StatusTag) override;
  void EndMessageGroup() override;
  bool ActionHasScript() override;
  bool ActionHasCondition() override;
  void SetCanTerminate(bool value) override;
  TCanTerminateChangedCallback GetCanTerminateChanged() override;
  void SetCanTerminateChanged(const TCanTerminateChangedCallback& value) override;
  bool InternalValidate(const IZBApplicationInstancePtr& AApplicationInstance,
                        const IZBActionValidateErrorListPtr& AErrorList, bool validateChildActions) override;
  IZBActionPtr CloneAction(bool includeChildren, const ISerializablePtr& ANewRoot, bool newIDs) override;
  bool GetSuppressStatusMessages() override;
  void SetSuppressStatusMessages(bool value) override;
  IZBProjectPtr GetProject() override;
  IProjectObjectServicePtr GetProjectObjectService() override;
  IPropertySetServicePtr GetPropertySetService() override;
  IFileSetServicePtr GetFileSetService() override;
  int GetPropSetID(const std::string& name) override;
  void GetPropSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue) override;
  int GetFileSetID(const std::string& name) override;
  void GetFileSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue) override;
  std::string GetEffectiveLockID() override;
  std::string GetActionComment() override;
  void SetActionComment(const std::string& Value) override;
  std::uint32_t GetActionTextColor() override;
  void SetActionTextColor(std::uint32_t Value) override;
  bool GetLogActionProperties() override;
  void SetLogActionProperties(bool Value) override;
  bool GetHideActionFromLog() override;
  void SetHideActionFromLog(bool Value) override;
  void SuspendMonitoring() override;
  void ResumeMonitoring() override;
  bool CanMoveTo(const IZBActionPtr& newParent) override;
  bool IsUnderAsync() override;
  bool IsActionOrKidsBannedUnderAsync() override;
  void ResetLocalVariblesForDesignTime() override;
  void GetDateTimeVariables(Platform::TStringList& list, bool editableVarsOnly) override;
  Platform::Variant GetVariableValue(const std::string& variableName) override;
  std::string GetVariableAsString(const std::string& variableName) override;
  std::string GetVariableDefaultValue(const std::string& variableName) override;
  std::string SafeExpandExpression(const std::string& Value, bool RaiseExceptions) override;
  std::string ExpandExpression(const std::string& Value, bool RaiseExceptions) override;
  std::string ExpandExpressionDefaults(const std::string& value, bool RaiseExceptions) override;
  bool TryExpandExpression(const std::string& propname, const std::string& value, std::string& newvalue,
                           bool failIfBlank) override;
  // A file path the action names (expanded), as the file system must see
  // it: a relative path counts from the folder of the project's file.
  std::string ResolveProjectPath(const std::string& path);
  TVariableName GetLogToVariable() override;
  void SetLogToVariable(const TVariableName& value) override;
  bool GetStopSignalled() override;
  bool IsHiddenFromLog() override;

  // IStringExpand
  std::string ExpandString(const std::string& s, bool ARaiseExceptions) override;
  std::string ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions) override;
  void GetVariablesNameDefaultValuePairs(Platform::TStringList& list) override;

  // Scripts.
  // The script of that name (without regard to case), or a new "JavaScript"
  // script of that name appended to the collection.
  IZBActionScriptPtr AddScript(const std::string& name);
  // Empties the collection and adds the standard scripts again.
  void ClearScripts();
  // Runs the script of that name through the context; false without one.
  bool ExecuteScript(const std::string& name, Platform::Variant& result);

  // Identities.
  // The ID a cloned action keeps of the one it was copied from.
  void SetOriginalActionID(const std::string& value);

  // Dynamic properties: published properties whose values live in the
  // project's persisted values rather than the project file.
  // Raises Exception for a name that is no published property of the class;
  // a name known already is not added twice.
  void RegisterDynamicProperty(const std::string& name);
  void UnRegisterDynamicProperty(const std::string& name);
  void ClearDynamicProperties();

  // Encryption under the project's algorithm; an empty key means the
  // algorithm's built-in key.
  // "" stays "". Decrypting raises ECryptoError for a text that does not
  // decrypt; an empty key with a value raises EArgumentException.
  std::string EncryptString(const std::string& value);
  std::string DecryptString(const std::string& value);
  std::string EncryptStringWithKey(const std::string& value, const std::string& key);
  std::string DecryptStringWithKey(const std::string& value, const std::string& key);

  // Validation state.
  // The instance and flag of a validation in progress; never raise.
  IZBApplicationInstancePtr GetAppInstance() const { return FValidationInstance; }
  bool IsValidating() const { return FValidating; }

  // Error lines sent since the status was last reset. Never raises.
  int GetErrorCount() const { return FErrorCount; }
  // Replaces the errors text, as a try block's end does with the errors of
  // an uncaught failure.
  void SetErrors(const std::string& value);
  bool GetIsRunning() { return GetActionStatus() == TZBActionStatus::bsRunning; }
  // The ID of the action list the action runs in; empty when it is not running.
  std::string CurrentActionListID();

  // Messages.
  // Shorthands of SendMessage.
  void SendLogMessage(const std::string& text, TStatusTag tag) { SendMessage(text, tag); }
  void Echo(const std::string& text) { SendMessage(text, TStatusTag::Information); }
  // Posts a new log title for this execution of the action; nothing outside a run.
  void SendSetActionLogTitleMessage(const std::string& text);
  // The script forms: one argument logs at Information, two take the second
  // as the status tag; other counts do nothing.
  void ScriptSendLogMessage(const std::vector<Platform::Variant>& arguments);
  // One argument raises on errors, two take the second as the raise flag;
  // other counts give "".
  std::string ScriptExpandExpression(const std::vector<Platform::Variant>& arguments);
  // The same as script routines, which receive the script's argument array.
  void SendMessageFromScript(std::span<Platform::Variant> arguments);
  Platform::Variant ExpandExpressionFromScript(std::span<Platform::Variant> arguments);

  // Variables.
  // The type of the variable the action sees under that name; btVariant when
  // there is none.
  TVariableType GetVariableType(const std::string& name);
  // Does nothing for a name the action does not see.
  void SetVariableDefaultValue(const std::string& name, const std::string& value);
  // Whether the variable the action sees under that name is a password.
  bool IsPasswordVariable(const std::string& name);
  // The text a message shows for a value set into the variable: "****"
  // when it is a password variable, else the text.
  std::string ShownValueFor(const std::string& variableName, const std::string& text);
  // Sets a variable to a value that holds a secret. A variable that is no
  // password gets it with a warning that its value may be shown wherever
  // variables are, and its change is posted masked.
  // Raises as IVariableNameSpace::SetVariableValue.
  void SetVariableToSecret(const std::string& name, const Platform::Variant& value);
  // Whether expanding the text can show a password's value, directly or
  // through the variables it refers to.
  bool ExpansionReadsPassword(const std::string& text);
  // ExpandExpression raising its errors; for a text that is itself a secret
  // the error leaves out the reason, which quotes the text.
  // Raises EInvalidExpressionException, or for a secret Exception.
  std::string ExpandValueText(const std::string& text, bool secret);
  // ISINTERACTIVE as a Boolean.
  bool GetIsInteractive();
  // Expands a text inside a variable's own value: the hook, then the
  // default or normal expansion in that namespace.
  std::string ExpandForVariable(bool defaultValues, const IVariableNameSpacePtr& nameSpace,
                                const IVariableAntiRecursionPtr& antiRecursion, const std::string& text,
                                bool raiseExceptions);

  // Runs the method on the host's main thread through the context;
  // nothing without a context.
  void Synchronize(const std::function<void()>& method);

  // The run thread sleeps; the run event is not watched.
  void Sleep(std::uint32_t milliseconds);
  // A script's Action.Sleep: a stop or terminate that interrupts the script
  // ends it early. Raises Exception for a negative time.
  void SleepFromScript(std::int32_t milliseconds);
  // A new child-process object from the service container.
  IProcessPtr CreateProcess();
  // Waits at most that long for a terminate request; true when one came.
  // Without a running execution it returns false at once.
  bool WaitForRunEvent(std::uint32_t milliseconds);
  // A terminate request came for the current execution. Never raises.
  bool GetTerminated() const { return FTerminated; }
  // Set by StopSignalled until the next start: for a script stop scope.
  const std::atomic<bool>& StopSignalledFlag() const { return FStopSignalled; }

protected:
  // This action as IZBAction; empty before a shared_ptr owns it.
  IZBActionPtr Self();
  // The action injected into this one, when there is one.
  const IZBActionPtr& InjectedAction() const;
  // The run event of the current execution (empty outside one, made by
  // the first call inside one), which a terminate request signals; a
  // holder keeps it alive while waiting on it.
  std::shared_ptr<Platform::TEvent> RunEvent();
  // Whether property logging shows the property masked: it is encrypted
  // or named like a secret. Descendants add the properties that hold a
  // secret only in some instances.
  virtual bool IsSecretProperty(const TPropertyMeta& property);

  // Run-as-user settings: storage for subclasses that publish them.
  struct TImpersonation
  {
    std::string Token;
    std::string UserName;
    bool User = false;
    bool UseNetCredOnly = false;
    bool ExpandToken = false;
  };
  // The settings as they are: the defaults while none was written.
  const TImpersonation& Impersonation() const;
  // The settings to change.
  TImpersonation& ImpersonationForWrite();

private:
  std::vector<IZBActionScriptPtr>& Scripts();
  void AttachScript(const IZBActionScriptPtr& script);
  IZBActionPtr ParentAnswer();
  IZBActionPtr NextRunnableChildAfter(int index);
  IZBActionPtr ActOnNextAction(TZBNextAction next);
  bool IsDescriptionStored();
  bool IsActionLogTitleStored();
  void SetActionDescription(const std::string&) {}
  TCryptoAlgorithm ProjectAlgorithm();
  // The project's file sets as the engine sees them; nullptr without a project.
  std::shared_ptr<IZBFileSetService> FileSetsOfProject();

  // One execution attempt: hooks, Execute, then each monitor's verdict.
  bool InternalExecute();
  // Whether another attempt follows, asking the OnRetry script when there is one.
  bool RetryAllowed();
  // The whole run is being stopped: a stop sent to a nested run reaches
  // the nested list's runner, not the action that runs it.
  bool RunCancelled();
  void PauseAfterRun(bool& result);
  void ReportUnhandledException(const std::string& message);
  // Runs an event script that has text; raises naming the script when it
  // could not run. The objects go into the named parameters for this run
  // only (TScriptRunObjects).
  void RunEventScript(const std::string& name, IZBActionScriptParams& params,
                      std::initializer_list<std::pair<const char*, IInterfacePtr>> objects);
  void ResetOutputMonitors();
  // Ends the collection of LogToVariable, when there is one.
  void DropLogBuffer();
  // The project-object list of the action's project (else the running
  // project), when there is one.
  std::shared_ptr<IZBProjectObjectAcquisitions> ProjectObjectAcquisitions();
  // Runs the OnStatusMessage script on a message, which may rewrite its text
  // and tag, and adds the message to the LogToVariable collection.
  void ProcessStatusMessage(std::string& text, TStatusTag& tag);
  void LogActionProperties();
  void RaiseGroupLevel(TStatusTag tag);

  // What few actions have: made by the first write of any of it, so that
  // the many actions that never set these stay small. Its fields follow
  // the same thread rules as the rest of the action's settings; the log
  // buffer and the errors are guarded by the state lock.
  struct TSeldomState
  {
    // Set for the actions of user-defined types only.
    std::string ActionTypeID;
    // The error messages of the current execution, one a line.
    std::string Errors;
    // Empty: the current ID, unchanged since the action was made or loaded.
    std::optional<std::string> OriginalActionID;
    std::string ActionLogTitle;
    std::string ActionComment;
    std::uint32_t ActionTextColor = 0;
    TVariableName LogToVariable;
    // The log buffer of LogToVariable while an execution collects it.
    std::optional<std::string> LogBuffer;
    std::vector<std::string> DynamicProperties;
    std::string ActionPackage;
    IZBActionPtr InjectedAction;
    IActionBreakPointPtr BreakPoint;
    TImpersonation Impersonation;
    TZBActionOutputMonitorList OutputMonitors;
  };
  // The seldom state; nullptr until something in it is written.
  const TSeldomState* Seldom() const { return FSeldom.load(std::memory_order_acquire); }
  TSeldomState* Seldom() { return FSeldom.load(std::memory_order_acquire); }
  // The seldom state, made on first use; any thread may be the first.
  TSeldomState& SeldomForWrite();
  // The output monitors; none until the seldom state is made.
  const TZBActionOutputMonitorList& OutputMonitors() const;
  // Clears the errors of the last execution; takes the state lock.
  void ClearErrors();

  // The child actions with what finds one of them quickly.
  struct TChildren
  {
    std::vector<IZBActionPtr> Actions;
    // The same children, so that telling a stranger from a child needs no walk.
    std::unordered_set<const IZBAction*> Set;
    // Where the last child looked up by GetChildActionIndexOf was.
    std::atomic<std::size_t> IndexHint = 0;
  };
  // What one run of the action (StartAction to EndAction) needs: made when
  // it starts and dropped when it ends, so a loaded project carries none.
  struct TRunState
  {
    // The run thread's project-object acquisitions when the action started;
    // those its scripts leave behind end with the action.
    std::shared_ptr<IZBProjectObjectAcquisitions> Acquisitions;
    int HeldMark = 0;
    // The open message groups' status tags.
    std::vector<TStatusTag> StatusStack;
    // The run event's object: made when an execution first waits on it,
    // reused by the later attempts, which reset it.
    std::shared_ptr<Platform::TEvent> RunEventObject;
    std::shared_ptr<Platform::TEvent> PauseEvent;
    // Error messages of requests from other threads that the run thread
    // sends at its next message or at the execution's end (PostNotice).
    std::vector<std::string> Notices;
    // The OnStatusMessage script raised in this run: it runs no more, so
    // that the report of its failure, and every line after it, reach the log.
    std::atomic<bool> StatusMessageScriptFailed = false;
  };
  // The open message groups' tags; nullptr outside a run. Called by the
  // run thread, or by another under the state lock.
  std::vector<TStatusTag>* StatusStack() const { return FRun ? &FRun->StatusStack : nullptr; }
  // A stop or terminate may come from any thread (PostNotice), but only the
  // run thread may walk the run's records: it sends the queued messages
  // before its next message and at the execution's end (SendDueNotices),
  // so the log keeps the order in which things happened.
  void PostNotice(std::string text);
  void SendDueNotices();

  // The child actions in order; empty for a leaf.
  const std::vector<IZBActionPtr>& ChildActions() const;
  // The children, made on first use.
  TChildren& ChildrenForWrite();

  // Members are ordered by size so that the many actions of a project
  // carry no padding.
  std::string FDescription;
  // The child actions; made by the first child, so a leaf carries none.
  std::unique_ptr<TChildren> FChildren;
  TWeakReference<IZBAction> FParent;
  // The root object as a project and as the holder of its project-object
  // list, looked up once when the root is set: every step asks for both.
  TWeakReference<IZBProject> FProject;
  TWeakReference<IGetProjectObjListPriv> FProjectObjects;
  // Set and cleared by the run thread, read by any: stop and terminate
  // requests send their messages through it.
  std::atomic<IZBActionContextPtr> FContext;
  std::vector<IZBActionScriptPtr> FScripts;
  IZBApplicationInstancePtr FValidationInstance;
  // Set by the runner around each execution.
  TCanTerminateChangedCallback FCanTerminateChanged;
  // Made by StartAction and dropped by EndAction, both on the run thread,
  // which reads it without the lock; other threads read it under the
  // state lock.
  std::unique_ptr<TRunState> FRun;
  std::atomic<TSeldomState*> FSeldom = nullptr;

  std::uint32_t FPauseInterval = 0;
  int FImageIndex = -1;
  // Written on the run thread; read by messages a terminate sends from another.
  std::atomic<int> FRunCount = 0;
  std::uint32_t FRetryCount = 0;
  std::uint32_t FMaxRetryAttempts = 0;
  std::uint32_t FRetryPauseInterval = 1000;
  std::atomic<int> FErrorCount = 0;
  std::atomic<int> FMonitoringSuspended = 0;
  // State lock: guards the run state's events and status stack and
  // whether an execution holds the run event, which terminate and skip
  // requests signal from other threads, the messages those requests
  // queue for the run thread, and the errors text and count and the log
  // buffer. A leaf: nothing but an event's signal is called while it is
  // held.
  Platform::TSmallLock FStateLock;

  bool FEnabled = true;
  bool FFiltered = false;
  bool FLocked = false;
  std::atomic<bool> FPausingAfterRun = false;
  bool FIgnoreFailure = false;
  bool FImageIndexKnown = false;
  bool FScriptsAdded = false;
  bool FNodeCollapsed = false;
  // Set by the run thread and the stepper, read by any.
  std::atomic<TZBActionStatus> FStatus = TZBActionStatus::bsReady;
  bool FSuppressStatusMessages = false;
  std::atomic<bool> FStopSignalled = false;
  bool FLogActionProperties = false;
  bool FHideActionFromLog = false;
  bool FValidating = false;
  std::uint8_t FLastProgress = 254;
  // Set on the run thread, read by Terminate from another.
  std::atomic<bool> FCanTerminate = false;
  bool FExpandActionLogTitle = true;
  std::atomic<bool> FTerminated = false;
  std::atomic<bool> FInStatusMessage = false;
  // Set when the run state holds notices to send.
  std::atomic<bool> FNoticesDue = false;
  // Whether an execution is under way, so that a wait on the run event
  // may make it; guarded by the state lock.
  bool FExecuting = false;
};

// Registers the base action with the serializer (project files may hold
// plain base actions) and declares the members of the status-message object
// that OnStatusMessage scripts see.
KAVLO_API void RegisterBaseAction();

} // namespace Kavlo
