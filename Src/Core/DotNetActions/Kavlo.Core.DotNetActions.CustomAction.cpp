/*
 * Bridges the host's action framework to an object of a managed class that stands behind a
 * user-defined action. The host's execute, validate and design-time entry points look up the
 * definition, get the cached object or make it, ask it for the interface the work needs and call
 * through that. During a standard or program run, TCallScope publishes the interface and context
 * in members, which TerminateAction and the output callbacks read from other threads. A
 * process-wide count of running actions, raised in StartAction and lowered in EndAction, puts off
 * the domain unload that Rebind asks for.
 */
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.CustomAction.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.IteratorObject.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.ManagedActionObject.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.Registration.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cassert>
#include <mutex>
#include <utility>

namespace Kavlo {

using Platform::Variant;

namespace {

// Required raises these texts when the object lacks the interface, and IteratorObject raises the
// last one when no iterator is held.
constexpr const char* NoCustomAction = "Action does not implement the IZBCustomAction interface";
constexpr const char* NoExecuteAction = "Action does not implement the IZBCustomExecuteAction interface";
constexpr const char* NoIteratorAction = "Action does not implement the ICustomIteratorAction interface";

// The .NET actions that run now, in every thread, and whether a rebind
// asked for the domain's unload meanwhile: the domain holds their objects'
// code, so it goes only once none runs. An action that starts waits while
// the domain unloads.
struct TDomainUse
{
  // Guards both fields below and stays held through UnloadAppDomain, which is what makes a
  // starting action wait.
  std::mutex Lock;
  int Running = 0;
  // Set by a Rebind that finds Running above zero, and cleared by the EndAction that then unloads.
  bool UnloadPending = false;
};

// A function-local static is built on the first call, even when threads race for it, and all
// actions in the process share it.
TDomainUse& DomainUse()
{
  static TDomainUse use;
  return use;
}

// Turns a missing interface into an exception, so callers can use the result without a null test.
// DoCustomExecute and DoCustomValidate catch it and report the text.
template <class I>
std::shared_ptr<I> Required(const TManagedActionObjectPtr& object, const char* missing)
{
  std::shared_ptr<I> result = Supports<I>(object);
  if (!result)
    throw Exception(missing);
  return result;
}

} // namespace

// Publishes one call's interface and context for other threads and withdraws them in the
// destructor, so a return and an exception both clear them. The caller passes nullptr for the
// interface that its kind of action does not use.
class TZBDotNetCustomAction::TCallScope
{
public:
  TCallScope(TZBDotNetCustomAction& action, std::shared_ptr<ICustomAction> standard,
             std::shared_ptr<ICustomExecuteAction> program, ICustomActionExecuteContextPtr context)
    : FAction(action)
  {
    const std::lock_guard lock(FAction.FCallLock);
    FAction.FStdAction = std::move(standard);
    FAction.FExecAction = std::move(program);
    FAction.FCustomActionContext = std::move(context);
  }
  // A copy's destructor would clear the members while the call still runs.
  TCallScope(const TCallScope&) = delete;
  TCallScope& operator=(const TCallScope&) = delete;
  ~TCallScope()
  {
    const std::lock_guard lock(FAction.FCallLock);
    FAction.FStdAction.reset();
    FAction.FExecAction.reset();
    FAction.FCustomActionContext.reset();
    // Without this, the next standard call would look terminable before its object had answered
    // GetCanTerminate.
    FAction.FStdCanTerminate = false;
  }

private:
  TZBDotNetCustomAction& FAction;
};

TZBDotNetCustomAction::TZBDotNetCustomAction() : FCache(CoreAssemblyCache())
{
  // The cache is given a plain pointer to this action, so the destructor has to take it back.
  FCache->AddUnloadNotify(this);
}

TZBDotNetCustomAction::~TZBDotNetCustomAction()
{
  FCache->RemoveUnloadNotify(this);
  // Asks CurrentObject, which makes nothing: an action that never needed its object does not
  // create one just to clean it up.
  if (Supports<ICustomActionDesignTimeCleanup>(CurrentObject()))
    CallCleanUp();
}

const TClassMeta& TZBDotNetCustomAction::ClassMeta()
{
  using T = TZBDotNetCustomAction;
  // The static makes the registration run once, on the first call. The base class's metadata is an
  // argument here, so it is obtained before this class registers.
  static const TClassMeta& meta = TClassBuilder<T>("TZBDotNetCustomAction", &TZBBaseUserAction::ClassMeta())
                                    .Method("InvokeAssemblyMethod", &T::InvokeAssemblyMethod)
                                    .Register();
  return meta;
}

namespace {

constexpr TScriptMethodEntry DotNetActionScriptMethods[] = {{"InvokeAssemblyMethod"}};
const TScriptMethodTable DotNetActionScriptMethodTable(&TZBDotNetCustomAction::ClassMeta, DotNetActionScriptMethods);

} // namespace

void TZBDotNetCustomAction::RegisterScriptMethod()
{
  DotNetActionScriptMethodTable.Register();
}

void TZBDotNetCustomAction::ActionDefLoaded(const IZBUserActionDefPtr& def)
{
  TZBBaseUserAction::ActionDefLoaded(def);
  if (def->GetBaseType() == TZBUserActionBaseType::IteratorAction)
    AddIteratorScriptsInConstructor(*this);
}

// The object

IZBUserActionDefPtr TZBDotNetCustomAction::FindDefinition()
{
  IZBUserActionDefPtr def = CurrentActionDef();
  if (!def)
    SendMessage("Unable to find ActionDef for action type " + GetActionTypeID(), TStatusTag::Error);
  return def;
}

// Hands out a counted reference, so the object outlives an unload notice that arrives while the
// caller still uses it. The result is null when no object has been made or the last one was
// dropped.
TManagedActionObjectPtr TZBDotNetCustomAction::CurrentObject()
{
  const std::lock_guard lock(FObjectLock);
  return FActionObject;
}

// Loads the assembly and creates the object with FObjectLock released, as the lock order demands.
// Two threads may therefore both build one, and the second look under the lock decides which
// stays.
TManagedActionObjectPtr TZBDotNetCustomAction::GetActionObject(const IZBUserActionDefPtr& def)
{
  if (TManagedActionObjectPtr object = CurrentObject())
    return object;
  TManagedActionObjectPtr made;
  try {
    const TManagedAssemblyPtr assembly = LoadActionAssembly(*FCache, def->GetAssembly());
    if (!assembly) {
      SendMessage("Failed to load Assembly " + def->GetAssembly(), TStatusTag::Error);
      return nullptr;
    }
    made = TManagedActionObject::Create(assembly->CreateInstance(def->GetProgID()), *FCache);
  } catch (const ECLRException& error) {
    // Only the message survives this translation. Callers then handle a creation failure as a
    // plain Exception, without the Source and StackTrace lines that an ECLRException from a later
    // call gets.
    throw EAssemblyLoadException(error.Message());
  }
  // If another thread stored its object first, that one is returned and the one made here is
  // released, so every caller works with the same object.
  const std::lock_guard lock(FObjectLock);
  if (!FActionObject)
    FActionObject = std::move(made);
  return FActionObject;
}

void TZBDotNetCustomAction::NotifyUnloadPending()
{
  // The clean-up comes before the object is forgotten, because DoCustomCleanUp finds it through
  // CurrentObject.
  if (CurrentObject())
    CallCleanUp();
  // Declared outside the locked block so that this reference is released at the end of the method,
  // after both locks are free. Releasing the last one can run the object's destructor.
  TManagedActionObjectPtr dropped;
  {
    const std::lock_guard lock(FObjectLock);
    dropped = std::move(FActionObject);
    FActionObject = nullptr;
  }
  SetIteratorObject(nullptr);
  // With FStdAction empty a terminate request finds nothing to call, and with FExecAction empty an
  // output line is collected in FOutPut instead of being forwarded.
  const std::lock_guard lock(FCallLock);
  FStdAction.reset();
  FExecAction.reset();
}

void TZBDotNetCustomAction::SetIteratorObject(std::shared_ptr<ICustomIteratorAction> iterator)
{
  const std::lock_guard lock(FCallLock);
  FIteratorAction = std::move(iterator);
}

std::shared_ptr<ICustomIteratorAction> TZBDotNetCustomAction::IteratorObject()
{
  const std::lock_guard lock(FCallLock);
  if (!FIteratorAction)
    throw Exception(NoIteratorAction);
  return FIteratorAction;
}

void TZBDotNetCustomAction::Rebind()
{
  TZBBaseUserAction::Rebind();
  {
    // This block ends before the unload below, since NotifyUnloadPending takes the same
    // non-recursive mutex.
    const std::lock_guard lock(FCallLock);
    FStdAction.reset();
    FExecAction.reset();
  }
  TDomainUse& use = DomainUse();
  const std::lock_guard lock(use.Lock);
  // With two actions running, the request is only noted: the first EndAction brings the count to
  // 1, the second to 0, and that one unloads.
  if (use.Running > 0) {
    use.UnloadPending = true;
    return;
  }
  FCache->UnloadAppDomain();
}

void TZBDotNetCustomAction::StartAction(const IZBActionContextPtr& context)
{
  TZBBaseUserAction::StartAction(context);
  TDomainUse& use = DomainUse();
  const std::lock_guard lock(use.Lock);
  ++use.Running;
}

void TZBDotNetCustomAction::EndAction(bool ActionResult)
{
  {
    // The action leaves the count before the base method runs, so a Rebind made in there does not
    // see this action as running and put itself off.
    TDomainUse& use = DomainUse();
    const std::lock_guard lock(use.Lock);
    --use.Running;
  }
  // A rebind pending for this action unloads the domain itself when no
  // other .NET action runs.
  TZBBaseUserAction::EndAction(ActionResult);
  // Looks again after the base method, because another thread may have started an action or asked
  // for an unload meanwhile. The exchange is evaluated only at a count of zero, so the flag
  // survives until the last action ends.
  TDomainUse& use = DomainUse();
  const std::lock_guard lock(use.Lock);
  if (use.Running == 0 && std::exchange(use.UnloadPending, false))
    FCache->UnloadAppDomain();
}

// Raises where the run path would send a message and return false, so that the calling script
// learns of the failure.
Variant TZBDotNetCustomAction::InvokeAssemblyMethod(const std::string& MethodName, const Variant& Parameter)
{
  const IZBUserActionDefPtr def = CurrentActionDef();
  if (!def)
    throw Exception("Could not find ActionDef for this action.");
  const TManagedActionObjectPtr object = GetActionObject(def);
  if (!object)
    throw EAssemblyLoadException("Failed to load Assembly " + def->GetAssembly());
  return object->InvokeMethod(MethodName, Parameter);
}

// Execute

bool TZBDotNetCustomAction::DoCustomExecute(const ICustomActionExecuteContextPtr& context)
{
  // The same action can run again, so the results of the previous run are cleared first.
  FDecision = false;
  FTimedOut = false;
  const IZBUserActionDefPtr def = FindDefinition();
  if (!def)
    return false;
  try {
    const TManagedActionObjectPtr object = GetActionObject(def);
    if (!object)
      return false;
    switch (def->GetBaseType()) {
    case TZBUserActionBaseType::StandardAction:
      return ExecuteStandard(context, object);
    case TZBUserActionBaseType::ExecuteProgramAction:
      // A program can be terminated from the start; RunProgram withdraws this when it does not
      // wait for the process.
      SetCanTerminate(true);
      return ExecuteProgram(context, object, def);
    case TZBUserActionBaseType::IteratorAction:
      // Stored in a member because the iterator hooks further down receive only the context and
      // fetch the object through IteratorObject.
      SetIteratorObject(Required<ICustomIteratorAction>(object, NoIteratorAction));
      return DoIteratorCustomExecute(context);
    case TZBUserActionBaseType::DecisionAction:
      // The answer of Execute is the decision, not the success of the action: when Execute yields
      // false, FDecision is false and the action still returns true.
      FDecision = ExecuteStandard(context, object);
      return true;
    }
  } catch (const ECLRException& error) {
    SendMessage("Error executing Action : " + error.Message(), TStatusTag::Error);
    SendMessage("Source     : " + error.Source(), TStatusTag::Error);
    if (!error.StackTrace().empty())
      SendMessage("StackTrace : " + error.StackTrace(), TStatusTag::Error);
  } catch (const Exception& error) {
    SendMessage("Error executing Action : " + error.Message(), TStatusTag::Error);
  }
  // Reached after a caught exception or for a base type without a case. An iterator loop that
  // returns normally leaves its object in place.
  SetIteratorObject(nullptr);
  return false;
}

bool TZBDotNetCustomAction::ExecuteStandard(const ICustomActionExecuteContextPtr& context,
                                            const TManagedActionObjectPtr& object)
{
  const auto standard = Required<ICustomAction>(object, NoCustomAction);
  // Published before the first call into the object. The local standard keeps its own reference,
  // so an unload notice that empties FStdAction does not end the object during the call.
  const TCallScope call(*this, standard, nullptr, context);
  bool canTerminate = false;
  CheckNativeResult(standard->GetCanTerminate(canTerminate));
  SetCanTerminate(canTerminate);
  {
    // Set only after the object has answered, so until then TerminateAction leaves the object
    // alone.
    const std::lock_guard lock(FCallLock);
    FStdCanTerminate = canTerminate;
  }
  bool result = false;
  // FCallLock is not held here, otherwise a terminate request would wait until Execute had
  // returned.
  CheckNativeResult(standard->Execute(context, result));
  return result;
}

bool TZBDotNetCustomAction::ExecuteProgram(const ICustomActionExecuteContextPtr& context,
                                           const TManagedActionObjectPtr& object, const IZBUserActionDefPtr& def)
{
  const auto program = Required<ICustomExecuteAction>(object, NoExecuteAction);
  const TCallScope call(*this, nullptr, program, context);
  // Empties the collected output on each way out, exceptions included, so that one run's lines do
  // not show up in the next. Being declared after call, it is destroyed before the interface is
  // withdrawn.
  struct TOutputScope
  {
    TZBDotNetCustomAction& Action;
    ~TOutputScope()
    {
      const std::lock_guard lock(Action.FOutputLock);
      Action.FOutPut.Clear();
    }
  } output{*this};
  return RunProgram(context, *program, def);
}

bool TZBDotNetCustomAction::RunProgram(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program,
                                       const IZBUserActionDefPtr& def)
{
  TProgramRequest request;
  const bool ready = AskForProgram(context, program, request);
  const TProgramSwitches& switches = request.Switches;
  // Stored before the process starts, because ForwardOutput reads it on the reader threads.
  FLiveCapture = switches.LiveCapture;
  if (!ready)
    return false;

  const IProcessPtr process = ProcessFor(context, request);
  SetImpersonation(*process);
  process->SetEncoding(EncodingOfCodePage(def->GetCodePage()));
  if (!switches.WaitForCompletion)
    SetCanTerminate(false);
  // Live lines need a run that waits. With LiveCapture set and WaitForCompletion off, no callback
  // is passed and the block for collected output is skipped too.
  const bool live = FLiveCapture && switches.WaitForCompletion;
  // The cast gives the exit code as a signed 32-bit number: 4294967295 becomes -1.
  const auto exitCode = static_cast<std::int32_t>(
    TZBBaseUserAction::RunProgram(*process, live ? AsInterface<IStdIOCallback>() : nullptr, FOutPut));
  // Without live capture the object gets the collected text in one call after the program has
  // ended. It goes through OnStdOut even if only RedirectStdErr is set, and empty text is not
  // reported.
  if (!live && switches.WaitForCompletion && (switches.RedirectStdOut || switches.RedirectStdErr)) {
    std::string text;
    {
      // The text is copied so that the lock is free before the object is called.
      const std::lock_guard lock(FOutputLock);
      text = FOutPut.Text();
    }
    if (!text.empty())
      CheckNativeResult(program.OnStdOut(context, text));
  }
  return JudgeProgramResult(context, program, *process, exitCode);
}

std::string TZBDotNetCustomAction::GetStatusText()
{
  const std::string text = TZBAction::GetStatusText();
  // Only a text that begins with "Completed" is replaced, and only for an iterator; other states
  // keep the base text.
  return text.starts_with("Completed") && IsIteratorAction() ? IteratorStatusText() : text;
}

void TZBDotNetCustomAction::TerminateAction()
{
  TZBBaseUserAction::TerminateAction();
  std::shared_ptr<ICustomAction> standard;
  ICustomActionExecuteContextPtr context;
  {
    const std::lock_guard lock(FCallLock);
    // While a program action runs the flag is false, so standard stays null and only the base
    // class's termination takes effect.
    if (FStdCanTerminate) {
      standard = FStdAction;
      context = FCustomActionContext;
    }
  }
  if (!standard)
    return;
  try {
    CheckNativeResult(standard->Terminate(context));
  } catch (const std::exception& error) {
    // A failing Terminate becomes a message and does not reach the thread that asked for the
    // termination.
    SendMessage(std::string("Error executing Action : ") + error.what(), TStatusTag::Error);
  }
}

void TZBDotNetCustomAction::ForwardOutput(const std::string& text, bool errorStream)
{
  std::shared_ptr<ICustomExecuteAction> program;
  ICustomActionExecuteContextPtr context;
  {
    const std::lock_guard lock(FCallLock);
    program = FExecAction;
    context = FCustomActionContext;
  }
  // Taken only after FCallLock is released, so an object that is slow with a line holds up other
  // lines but not a terminate request.
  const std::lock_guard lock(FOutputLock);
  if (!program || !context || !FLiveCapture) {
    FOutPut.Add(text);
    return;
  }
  // A reader thread has nobody to raise to.
  try {
    CheckNativeResult(errorStream ? program->OnStdErr(context, text) : program->OnStdOut(context, text));
  } catch (const std::exception& error) {
    SendMessage(std::string("Error executing Action : ") + error.what(), TStatusTag::Error);
  }
}

void TZBDotNetCustomAction::OnStdOutData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  ForwardOutput(text, false);
}

void TZBDotNetCustomAction::OnStdErrData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  ForwardOutput(text, true);
}

// Validate

bool TZBDotNetCustomAction::DoCustomValidate(const ICustomActionValidateContextPtr& context)
{
  const IZBUserActionDefPtr def = CurrentActionDef();
  if (!def) {
    context->AddError("ActionDef", "Unable to get Actiondef for action");
    return false;
  }
  const TZBUserActionBaseType baseType = def->GetBaseType();
  try {
    const TManagedActionObjectPtr object = GetActionObject(def);
    if (!object) {
      context->AddError("Unable to create an instance of ", def->GetProgID());
      return false;
    }
    return CallValidate(context, object, baseType);
  } catch (const ECLRException& error) {
    context->AddError("Error executing Action", error.Message());
    context->AddError("Source", error.Source());
    if (!error.StackTrace().empty())
      context->AddError("StackTrace", error.StackTrace());
  } catch (const Exception& error) {
    context->AddError(baseType == TZBUserActionBaseType::ExecuteProgramAction ? "Error" : "Error executing Action",
                      error.Message());
  }
  return false;
}

// Uses the same pairing of base type and interface as the execution. A decision shares
// ICustomAction with a standard action.
bool TZBDotNetCustomAction::CallValidate(const ICustomActionValidateContextPtr& context,
                                         const TManagedActionObjectPtr& object, TZBUserActionBaseType baseType)
{
  bool result = false;
  switch (baseType) {
  case TZBUserActionBaseType::ExecuteProgramAction:
    CheckNativeResult(Required<ICustomExecuteAction>(object, NoExecuteAction)->Validate(context, result));
    return result;
  case TZBUserActionBaseType::IteratorAction:
    CheckNativeResult(Required<ICustomIteratorAction>(object, NoIteratorAction)->Validate(context, result));
    return result;
  case TZBUserActionBaseType::StandardAction:
  case TZBUserActionBaseType::DecisionAction:
    CheckNativeResult(Required<ICustomAction>(object, NoCustomAction)->Validate(context, result));
    return result;
  }
  // Only a base type without a case gets here, and it counts as invalid.
  return false;
}

// Iterator

bool TZBDotNetCustomAction::IteratorBeforeFirstIteration(const ICustomActionExecuteContextPtr& context)
{
  bool ok = false;
  // The list is built once before the loop, and IteratorCurrentValue picks from it by the current
  // iteration. The temporary reference from IteratorObject lasts until the statement ends, so the
  // object stays alive during the call even if an unload notice drops the member.
  FIteratorList = InitialiseIteratorItems(*IteratorObject(), context, ok);
  return ok;
}

Variant TZBDotNetCustomAction::IteratorCurrentValue(const ICustomActionExecuteContextPtr& context)
{
  return IteratorItemValue(*IteratorObject(), context, FIteratorList, GetCurrentIteration());
}

bool TZBDotNetCustomAction::IteratorIsVariableCompulsory(const ICustomActionExecuteContextPtr& context)
{
  return IteratorVariableCompulsory(*IteratorObject(), context);
}

// Design time

void TZBDotNetCustomAction::DoCustomLoaded(const ICustomActionDesignTimeContextPtr& context)
{
  // Checked only in builds without NDEBUG; elsewhere a null context goes on to the event.
  assert(context && "DoCustomLoaded called with nil context");
  CallDesignTimeEvent(context, &ICustomActionDesignTime::OnLoaded, "OnLoaded");
}

void TZBDotNetCustomAction::DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& context)
{
  assert(context && "DoCustomPropertiesChanged called with nil context");
  CallDesignTimeEvent(context, &ICustomActionDesignTime::OnPropertiesChanged, "OnPropertiesChanged");
}

// Calls one design-time event, chosen by member pointer, and rethrows failures with the event's
// name in front. EAssemblyLoadException derives from Exception, so its handler has to stand before
// the general one.
void TZBDotNetCustomAction::CallDesignTimeEvent(const ICustomActionDesignTimeContextPtr& context,
                                                TDesignTimeEvent event, const std::string& eventName)
{
  const IZBUserActionDefPtr def = FindDefinition();
  if (!def)
    return;
  const std::string failure = "Error calling " + eventName + " of action : ";
  try {
    // The event is optional: an object without the interface is passed over silently.
    if (const auto designTime = Supports<ICustomActionDesignTime>(GetActionObject(def)))
      CheckNativeResult((*designTime.*event)(context));
  } catch (const EAssemblyLoadException& error) {
    // A definition whose assembly is missing is edited all the same.
    if (event != &ICustomActionDesignTime::OnPropertiesChanged)
      throw Exception(failure + error.Message());
  } catch (const ECLRException& error) {
    throw Exception(failure + error.Message() + "\r\nSource : " + error.Source() + "\r\n" +
                    (error.StackTrace().empty() ? "" : "StackTrace : " + error.StackTrace()));
  } catch (const Exception& error) {
    throw Exception(failure + error.Message());
  }
}

void TZBDotNetCustomAction::DoCustomCleanUp(const ICustomActionDesignTimeContextPtr& context)
{
  // Works on the existing object only, so a clean-up never loads an assembly.
  if (const auto cleanUp = Supports<ICustomActionDesignTimeCleanup>(CurrentObject()))
    CheckNativeResult(cleanUp->CleanUp(context));
}

// Works in two stages: a failure while getting the object or the context is raised to the caller,
// while one inside the object's own event is only shown.
void TZBDotNetCustomAction::RenameVariableReference(const Platform::TStringList& renamedVariables)
{
  // Leaves before FindDefinition, which would send an error message for an action that has no type
  // yet.
  if (GetActionTypeID().empty())
    return;
  const IZBUserActionDefPtr def = FindDefinition();
  if (!def)
    return;
  const std::string failure = "Unable to prepare the OnRenameVariables action event: ";
  std::shared_ptr<ICustomActionRenameVariables> renamer;
  try {
    renamer = Supports<ICustomActionRenameVariables>(GetActionObject(def));
  } catch (const std::exception& error) {
    throw Exception(failure + error.what());
  }
  if (!renamer)
    return;
  const ICustomActionDesignTimeContextPtr context = CoCustomActionDesignTimeContext::Create();
  // Kept in a named local so that it lives until the event has returned.
  const auto fill = FillContext(context);
  if (!fill)
    throw Exception(failure + "the design-time context cannot be filled");
  // The object receives a strings object of its own, filled from the list's text, and not the
  // caller's list.
  const IStringsObjectPtr names = CoStringsImpl::Create();
  names->SetText(renamedVariables.Text());
  try {
    CheckNativeResult(renamer->OnRenameVariables(context, names));
  } catch (const std::exception& error) {
    // The error ends here, so the caller carries on as after a successful event.
    ShowDesignTimeError(std::string("Error occured in OnRenameVariables action event:\r\n") + error.what());
  }
}

} // namespace Kavlo
