#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Kavlo {

class IStdIOCallback;
class ICustomActionExecuteContext;
class ICustomActionValidateContext;
class ICustomActionDesignTimeContext;
class ICustomActionContextBuilder;
class ICustomExecuteAction;
struct TProgramRequest;
using ICustomActionExecuteContextPtr = std::shared_ptr<ICustomActionExecuteContext>;
using ICustomActionValidateContextPtr = std::shared_ptr<ICustomActionValidateContext>;
using ICustomActionDesignTimeContextPtr = std::shared_ptr<ICustomActionDesignTimeContext>;
class TZBActionInfo;

// Fills a context for one call and empties it when the call is over, also
// when the call raises; the action info is cut off from the action then.
class TContextFill
{
public:
  TContextFill(std::shared_ptr<ICustomActionContextBuilder> builder, std::shared_ptr<TZBActionInfo> info);
  // Fills the context with the info, the store and the action's property-set,
  // project-object and file-set services; nullptr when the context cannot
  // be filled.
  static std::unique_ptr<TContextFill> Fill(const IInterfacePtr& context, std::shared_ptr<TZBActionInfo> info,
                                            IZBAction& action, const IPropertyStorePtr& store);
  TContextFill(const TContextFill&) = delete;
  TContextFill& operator=(const TContextFill&) = delete;
  ~TContextFill();

private:
  std::shared_ptr<ICustomActionContextBuilder> FBuilder;
  std::shared_ptr<TZBActionInfo> FInfo;
};

// The run-time base of every action type a package defines. It binds the
// action to its definition through the action type ID, keeps the action's
// values in a property store shaped by the definition's properties (and
// persists them as custom properties), adds the definition's event scripts,
// hands the runtime a context for each call, and carries the decision,
// iterator and time-out behaviour of the definition's base type. The
// runtimes (script-based, native) derive from it.
//
// While no definition is bound, every value read from a project is kept as
// it was stored and written back unchanged, and the type ID stays, so a
// project saved while its package is missing loses nothing.
//
// Threads: the run thread executes and validates; the host's thread edits
// and calls the design-time flows. Termination from another thread reaches
// the runtimes' own locks only (see the derived classes). A running action
// (StartAction to EndAction) keeps the definition it started with: a
// rebind from another thread (ReloadFromActionDef) is only noted then, and
// EndAction carries it out on the run thread, so nothing the action's code
// uses changes or goes while it runs, and no thread waits for another.
//
// Lock order: FBindLock guards whether the action runs, the pending rebind
// and the binding itself (the store's shape, the event scripts, the
// definition's fields). It is taken before the service's lock and the
// store's; a rebind under it calls nothing that waits for the run thread.
// FNamesLock, last of all, guards the name and description format alone.
class TZBBaseUserAction : public TZBAction,
                          public virtual ISerializeAs,
                          public virtual IZBCustomActionEvents,
                          public virtual IZBIteratorAction,
                          public virtual IDecisionAction,
                          public virtual IZBTimeoutAction,
                          public virtual IZBCustomUserAction,
                          public virtual IHasPropertyStore,
                          public virtual ICustomPropertyObject,
                          public virtual IZBActionValidation,
                          public virtual IZBActionNeedsRuntimeReset
{
public:
  TZBBaseUserAction();
  ~TZBBaseUserAction() override;
  static const TClassMeta& ClassMeta();

  // Binding. The ID of an older package is taken as the ID that replaces it;
  // a definition of a kind the action's class does not carry out stays unbound.
  void SetActionTypeID(const std::string& value) override;
  void InitActionTypeID(const std::string& value) { SetActionTypeID(value); }
  // The definition the action runs with while it runs, else the loaded one;
  // raises "ActionDef not found for type <ID>" when there is none.
  IZBUserActionDefPtr GetActionDef();
  // Whether a definition is bound and the store shaped by it.
  bool IsBound() const { return FIsValid; }
  const std::vector<TKeptPropertyValue>& KeptValues() const { return FKeptValues; }

  // Flows.
  bool Execute() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  void Loaded() override;
  void Updated() override;
  // Binds the action to its package's current version; while the action
  // runs, the rebind is noted and done when the run ends.
  void ReloadFromActionDef() final;
  void StartAction(const IZBActionContextPtr& context) override;
  void EndAction(bool ActionResult) override;

  // Names, lists and description.
  std::string InternalGetActionName() override;
  std::string GetFormattedDescription() override;
  void GetHiddenProperties(Platform::TStringList& props) override;
  void GetNonSearchProperties(Platform::TStringList& props) override;
  void GetReadOnlyProperties(Platform::TStringList& props) override;
  std::string GetQuickHelpFilename() override { return FQuickHelpFilename; }
  int GetHelpTopicID() override { return FHelpTopicID; }
  std::string GetActionPackage() override;
  std::string GetCopyRight() override { return FCustomActionCopyright; }
  TZBActionType GetActionType() override;
  void InitialiseScriptParams(const IZBActionScriptPtr& script) override;
  TZBUserActionBaseType GetBaseActionType();
  bool GetEncryptedPackage() const { return FEncryptedPackage; }

  // Decision and iterator steering.
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  using TZBAction::GetNextAction;
  IZBActionPtr GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action) override;
  void ExitLoop() override { FIteration.ExitLoopCalled = true; }
  bool IsLoopAction() override { return IsIteratorAction(); }
  bool IsIteratorAction() { return GetBaseActionType() == TZBUserActionBaseType::IteratorAction; }
  bool TestResult() override { return FDecision; }
  bool NoMoreIterations() const { return FIteration.NoMoreIterations(); }
  // The item lists a runtime fills are indexed by int, so the counts fit.
  std::int32_t GetCurrentIteration() const { return static_cast<std::int32_t>(FIteration.CurrentIteration); }
  std::int32_t GetIterationCount() const { return static_cast<std::int32_t>(FIteration.IterationCount); }
  std::string GetStatusText() override;
  void ResetBuildStatus() override;
  // IZBActionNeedsRuntimeReset: an initialised iterator starts a new pass.
  void Reset() override;

  // Time-out of execute-program actions.
  bool GetCanTimeout() override { return FCanTimeout; }
  bool GetEnableTimeout() override { return FEnableTimeout && FCanTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value && FCanTimeout; }
  std::uint32_t GetTimeoutLength() override { return FTimeoutLength; }
  void SetTimeoutLength(std::uint32_t value) override { FTimeoutLength = value; }
  bool GetTerminateOnTimeout() const { return FTerminateOnTimeout; }
  void SetTerminateOnTimeout(bool value) { FTerminateOnTimeout = value; }
  bool GetTimedOut() override { return FTimedOut; }
  bool CanImpersonateUser() override { return FCanImpersonateUser; }

  // ISerializeAs
  // Unbound, the name the action was read under.
  std::string GetSerializeAs() override { return FSerializeAs.empty() ? OriginalClass() : FSerializeAs; }
  // IZBCustomActionEvents: the action's scripts; the definition's event
  // scripts follow the first GetBaseEventCount.
  IZBActionScriptPtr GetScript(int Index) override { return TZBAction::GetScript(Index); }
  IZBActionScriptPtr GetScriptByName(const std::string& name) override { return TZBAction::GetScriptByName(name); }
  int GetScriptCount() override { return TZBAction::GetScriptCount(); }
  int GetBaseEventCount() override { return FBaseEventCount; }
  // IHasPropertyStore
  IInterfacePtr GetPropertyStore() override { return FPropertyStore; }
  const IPropertyStorePtr& PropertyStore() const { return FPropertyStore; }
  // ICustomPropertyObject. Unbound, every name is accepted and kept.
  // A value the definition's encryption does not fit (one it now encrypts
  // that was stored plain, or one it no longer encrypts that reads as
  // encrypted text) is kept as written, with a warning.
  std::string UpdateProperty(const std::string& name, const std::string& value) override;
  std::string UpdatePropertyOfType(const std::string& name, TCustomPropType type, const std::string& value) override;
  bool HasProperty(const std::string& name) override;
  void WriteProperties(const std::shared_ptr<ICustomPropertyWriter>& writer) override;
  // IZBActionValidation: only while the action validates.
  void AddValidationErrorMessage(const std::string& APropertyName, const std::string& AMessage) override;
  void AddOptionsValidationError(const std::string& APropertyName, const std::string& AMessage,
                                 const std::string& AOptionsPage) override;

protected:
  // The definition the action runs with while it runs, else the loaded
  // one; nullptr when there is none.
  IZBUserActionDefPtr CurrentActionDef();
  // ReloadFromActionDef's work, under FBindLock and never while the action
  // runs; a runtime adds the letting go of what it made from the old version.
  virtual void Rebind();
  // "Iteration n of m" while the loop runs, "Completed x n" once it is done.
  std::string IteratorStatusText();
  // The definition was bound; the runtimes take what they need from it.
  virtual void ActionDefLoaded(const IZBUserActionDefPtr& def);
  virtual bool DoCustomExecute(const ICustomActionExecuteContextPtr& context) = 0;
  virtual bool DoCustomValidate(const ICustomActionValidateContextPtr& context) = 0;
  virtual void DoCustomLoaded(const ICustomActionDesignTimeContextPtr& context) = 0;
  virtual void DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& context) = 0;
  // The runtime lets go of what it holds for the action.
  virtual void DoCustomCleanUp(const ICustomActionDesignTimeContextPtr& /*context*/) {}
  // The clean-up event with a design-time context; a failure is shown, not raised.
  void CallCleanUp();

  // Iterator flow, shared by the runtimes, which supply the items.
  bool DoIteratorCustomExecute(const ICustomActionExecuteContextPtr& context);
  // Fills FIteratorList; false when initialisation failed.
  virtual bool IteratorBeforeFirstIteration(const ICustomActionExecuteContextPtr& context) = 0;
  virtual Platform::Variant IteratorCurrentValue(const ICustomActionExecuteContextPtr& context) = 0;
  virtual bool IteratorIsVariableCompulsory(const ICustomActionExecuteContextPtr& context) = 0;
  // Whether the action's OnAfterInitialisation script runs after initialisation.
  virtual bool RunsAfterInitialisationScript() { return true; }

  // Asks an execute-program object for its program: the path (expanded;
  // "Executable Path not set" when blank), the start folder (the path's
  // folder when it gives none), the command line and the switches, which
  // start as request.Switches. False when the object declines or there is
  // no path.
  bool AskForProgram(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program,
                     TProgramRequest& request);
  // A process for the program asked for, with its switches, the action's
  // time-out and the environment the object edited through the context's
  // action info (ApplyEnvironmentBlock).
  IProcessPtr ProcessFor(const ICustomActionExecuteContextPtr& context, const TProgramRequest& request);
  // Notes a time-out ("Execution timed out.") and lets the object judge the
  // exit code: OnInterpretResult, then OnSuccess or OnFailure, whose answer
  // is the result.
  bool JudgeProgramResult(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program,
                          IProcess& process, std::int32_t exitCode);
  // The process's time-out from the action's settings.
  void SetTimeoutOptions(IProcess& process);
  // The output encoding of a definition's code page; none (the process's
  // default) for 1 and for code pages without an encoding here.
  static const Platform::TEncoding* EncodingOfCodePage(std::int32_t codePage);
  // Sets the run-as settings on the process; the password goes only into the
  // process object, never into the command line or the environment.
  void SetImpersonation(IProcess& process);
  // Runs the program on the run thread and answers its exit code. Waiting
  // for it, a terminate request ends it, and its output goes to liveOutput
  // as it comes or, without one, its redirected lines are collected into
  // output. Not waiting, nothing is redirected.
  std::uint32_t RunProgram(IProcess& process, const std::shared_ptr<IStdIOCallback>& liveOutput,
                           Platform::TStringList& output);

  // Fills a context for one call and empties it afterwards; nullptr when
  // the context cannot be filled.
  std::unique_ptr<TContextFill> FillContext(const IInterfacePtr& context);
  // A failure of a design-time flow, shown by an interactive host.
  void ShowDesignTimeError(const std::string& text);

  // Steering state the runtimes set.
  bool FDecision = false;
  bool FTimedOut = false;
  IStringsObjectPtr FIteratorList;

private:
  // The error of a run without a bound definition: the action type and
  // what the host says about loading packages.
  std::string MissingDefinitionMessage();
  void BindDefinition(const IZBUserActionDefPtr& def);
  void AddEventScripts(const IZBUserActionDefPtr& def);
  void ApplyKeptValues();
  // Takes every value of the store into the kept values, as it is stored,
  // before the store is emptied or no longer written.
  void KeepStoreValues();
  // Keeps a value as stored, in place of one kept under the name before.
  void KeepValue(const TKeptPropertyValue& value);
  // Sets the property from its stored text read under its definition's
  // encryption; answers the warning of a text that does not fit it.
  std::string SetStoreValue(const IPropertyPtr& property, const std::string& storedText);
  std::string StoredText(const IPropertyPtr& property);
  // The text decrypted under the project's algorithm, when it decrypts to
  // text free of control characters (tab and line breaks aside).
  std::optional<std::string> DecryptedPlausibly(const std::string& text);
  // Whether the file being read stored the named value encrypted; unknown
  // without the file's mark.
  std::optional<bool> StoredEncrypted(const std::string& name) const;
  void ReadEncryptedValuesMark(const std::string& text);
  // Writes the mark listing the properties stored encrypted, ahead of the
  // values; writers skip empty texts, so none is written as ";".
  static void WriteEncryptedValuesMark(const std::shared_ptr<ICustomPropertyWriter>& writer,
                                       const std::vector<std::string>& encryptedNames);
  void CallLoaded();
  void InitialiseIterator(const ICustomActionExecuteContextPtr& context);
  void IteratorTail(const ICustomActionExecuteContextPtr& context);
  void IteratorNextActionSource(TZBNextActionSourceState state, TZBNextAction& next);
  void SetLoopVariable(const Platform::Variant& value);
  std::string LoopVariableName();

  std::string FSerializeAs;
  IPropertyStorePtr FPropertyStore;
  // Guards the name and the description format, which the run thread reads
  // for an action's records while a rebind on another thread may set them:
  // a leaf, held only to copy or assign them.
  mutable std::mutex FNamesLock;
  std::string FActionName;
  std::string FQuickHelpFilename;
  int FHelpTopicID = -1;
  // Read by the run thread as it steps to the action, bound on another.
  std::atomic<bool> FIsValid = false;
  Platform::TDateTime FLastLoadedFromActionDef = 0;
  int FBaseEventCount = 0;
  IZBActionValidationErrorPtr FValidationError;
  std::string FCustomActionCopyright;
  bool FCanTimeout = false;
  bool FEnableTimeout = false;
  std::uint32_t FTimeoutLength = 2;
  bool FEncryptedPackage = false;
  bool FTerminateOnTimeout = true;
  std::string FDescriptionFormat;
  std::string FInternalCustomActionName;
  bool FCanImpersonateUser = false;
  std::atomic<TZBUserActionBaseType> FBaseType = TZBUserActionBaseType::StandardAction;
  std::mutex FBindLock;
  // The definition the store was shaped by; kept while the action runs.
  IZBUserActionDefPtr FBoundDef;
  bool FRunning = false;
  bool FRebindPending = false;
  std::vector<TKeptPropertyValue> FKeptValues;
  // The names the mark of the file being read lists; none without a mark.
  std::optional<std::vector<std::string>> FStoredEncrypted;
  std::string FActionPackageName;
  bool FActionPackageKnown = false;
  // Iterator state, across the executions of one loop.
  TIterationState FIteration;
};

// Gives the process a time-out of that many minutes (multiplied in 64 bits);
// 0 minutes sets none.
void SetProcessTimeout(IProcess& process, std::uint32_t minutes, bool terminateOnTimeout);

// Makes the text of an action's description from its definition's format:
// "{?prop:true text:false text?}" tags become the text for the property's
// truth, "{Action Name}" the action name, "{prop}" the property's value
// (empty for an unknown or an encrypted property), and CR LF a blank.
std::string FormatUserActionDescription(const std::string& format, const std::string& actionName,
                                        IPropertyStore& store);

} // namespace Kavlo
