/*
 * Creates a native object from FProgID, casts it to the interface the base type calls for and has
 * it execute or validate. TCallScope publishes standard and program objects in shared fields for
 * the length of a call, which is how TerminateAction and the output callbacks reach them from
 * other threads. An iterator object is kept in FIteratorAction instead, where the iterator steps
 * find it, along with the items in FIteratorList. CheckNativeResult raises failed results, and
 * DoCustomExecute and DoCustomValidate turn exceptions into an error message and a false result.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeAction.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.IteratorObject.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

// Lives on the stack of ExecuteStandard or ExecuteProgram, so the fields are cleared on a normal
// return and on an exception alike. Each caller passes nullptr for the kind of object it does not
// run.
class TZBComBasedAction::TCallScope
{
public:
  TCallScope(TZBComBasedAction& action, std::shared_ptr<ICustomAction> standard,
             std::shared_ptr<ICustomExecuteAction> program, ICustomActionExecuteContextPtr context)
    : FAction(action)
  {
    std::lock_guard lock(FAction.FCallLock);
    FAction.FStdAction = std::move(standard);
    FAction.FExecAction = std::move(program);
    FAction.FCustomActionContext = std::move(context);
  }
  TCallScope(const TCallScope&) = delete;
  TCallScope& operator=(const TCallScope&) = delete;
  ~TCallScope()
  {
    // The callers still hold their own references to the object and the context, so these resets
    // run no destructor while the lock is held.
    std::lock_guard lock(FAction.FCallLock);
    FAction.FStdAction.reset();
    FAction.FExecAction.reset();
    FAction.FCustomActionContext.reset();
  }

private:
  TZBComBasedAction& FAction;
};

const TClassMeta& TZBComBasedAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBComBasedAction>("TZBComBasedAction", &TZBBaseUserAction::ClassMeta()).Register();
  return meta;
}

void TZBComBasedAction::ActionDefLoaded(const IZBUserActionDefPtr& def)
{
  TZBBaseUserAction::ActionDefLoaded(def);
  FProgID = def->GetProgID();
  // A program counts as terminable from the start; a standard action does not until its object has
  // answered GetCanTerminate in ExecuteStandard.
  SetCanTerminate(def->GetBaseType() == TZBUserActionBaseType::ExecuteProgramAction);
  if (def->GetBaseType() == TZBUserActionBaseType::IteratorAction)
    AddIteratorScriptsInConstructor(*this);
}

void TZBComBasedAction::Rebind()
{
  TZBBaseUserAction::Rebind();
  FIteratorAction.reset();
}

void TZBComBasedAction::TerminateAction()
{
  TZBBaseUserAction::TerminateAction();
  // These copies keep the object alive if the call ends meanwhile. With no standard call running,
  // the pointer is null and just the base class acts.
  std::shared_ptr<ICustomAction> standard;
  ICustomActionExecuteContextPtr context;
  {
    std::lock_guard lock(FCallLock);
    standard = FStdAction;
    context = FCustomActionContext;
  }
  if (standard && GetCanTerminate())
    standard->Terminate(context);
}

// Execute

bool TZBComBasedAction::DoCustomExecute(const ICustomActionExecuteContextPtr& context)
{
  FTimedOut = false;
  if (FProgID.empty()) {
    SendMessage("ProgID not set in Action definition!", TStatusTag::Error);
    return false;
  }
  try {
    const IInterfacePtr object = TNativeActionClasses::Create(FProgID);
    switch (GetBaseActionType()) {
    case TZBUserActionBaseType::StandardAction:
      return ExecuteStandard(context, object);
    case TZBUserActionBaseType::ExecuteProgramAction:
      return ExecuteProgram(context, object);
    case TZBUserActionBaseType::IteratorAction:
      // Set before DoIteratorCustomExecute, because the iterator steps dereference it.
      FIteratorAction = std::dynamic_pointer_cast<ICustomIteratorAction>(object);
      if (!FIteratorAction) {
        SendMessage("Action does not implement IZBCustomIteratorAction interface!", TStatusTag::Error);
        return false;
      }
      return DoIteratorCustomExecute(context);
    case TZBUserActionBaseType::DecisionAction:
      return false;
    }
  } catch (const std::exception& e) {
    SendMessage(std::string("Error executing action : ") + e.what(), TStatusTag::Error);
  }
  return false;
}

bool TZBComBasedAction::ExecuteStandard(const ICustomActionExecuteContextPtr& context, const IInterfacePtr& object)
{
  const auto standard = std::dynamic_pointer_cast<ICustomAction>(object);
  if (!standard) {
    SendMessage("Action does not implement IZBCustomAction interface!", TStatusTag::Error);
    return false;
  }
  // Published before Execute, so that a terminate request arriving while it runs finds the object.
  // The GetCanTerminate answer is stored first too, as TerminateAction checks it before calling
  // Terminate.
  const TCallScope call(*this, standard, nullptr, context);
  bool canTerminate = false;
  CheckNativeResult(standard->GetCanTerminate(canTerminate));
  SetCanTerminate(canTerminate);
  bool result = false;
  CheckNativeResult(standard->Execute(context, result));
  return result;
}

bool TZBComBasedAction::ExecuteProgram(const ICustomActionExecuteContextPtr& context, const IInterfacePtr& object)
{
  FOutPut.Clear();
  const auto program = std::dynamic_pointer_cast<ICustomExecuteAction>(object);
  if (!program) {
    SendMessage("Action does not implement IZBCustomExecuteAction interface!", TStatusTag::Error);
    return false;
  }
  const TCallScope call(*this, nullptr, program, context);
  return StartProgram(context, *program);
}

bool TZBComBasedAction::StartProgram(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program)
{
  TProgramRequest request;
  // The live capture choice of the last run is the starting value for this one, while the other
  // switches start from their defaults. The choice is saved below even when the object stops the
  // action.
  request.Switches.LiveCapture = FLiveCapture;
  const bool ready = AskForProgram(context, program, request);
  const TProgramSwitches& switches = request.Switches;
  FLiveCapture = switches.LiveCapture;
  if (!ready)
    return false;

  const IProcessPtr process = ProcessFor(context, request);
  // Live output needs both switches. With LiveCapture true and WaitForCompletion false, live is
  // false: no callback is passed and the block below is skipped as well, so the object gets no
  // output.
  const bool live = FLiveCapture && switches.WaitForCompletion;
  const auto exitCode =
    static_cast<std::int32_t>(RunProgram(*process, live ? AsInterface<IStdIOCallback>() : nullptr, FOutPut));
  // Hands over the collected text once, before the exit code is judged, so the object can take it
  // into account. It goes to OnStdOut even when just stderr was redirected.
  if (!live && switches.WaitForCompletion && (switches.RedirectStdOut || switches.RedirectStdErr))
    CheckNativeResult(program.OnStdOut(context, FOutPut.Text()));
  return JudgeProgramResult(context, program, *process, exitCode);
}

void TZBComBasedAction::SendOutput(const std::string& text, bool errorStream)
{
  std::shared_ptr<ICustomExecuteAction> program;
  ICustomActionExecuteContextPtr context;
  {
    std::lock_guard lock(FCallLock);
    program = FExecAction;
    context = FCustomActionContext;
  }
  if (!program)
    return;
  const TNativeResult result = errorStream ? program->OnStdErr(context, text) : program->OnStdOut(context, text);
  // Logged, not raised, because this runs inside a process callback and not under the try of
  // DoCustomExecute.
  if (result.Failed())
    SendMessage("Error executing action : " + result.ErrorText, TStatusTag::Error);
}

void TZBComBasedAction::OnStdOutData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  SendOutput(text, false);
}

void TZBComBasedAction::OnStdErrData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  SendOutput(text, true);
}

// Validate

bool TZBComBasedAction::DoCustomValidate(const ICustomActionValidateContextPtr& context)
{
  if (FProgID.empty()) {
    context->AddError("Error", "ProgID not set in Action definition!");
    return false;
  }
  try {
    const IInterfacePtr object = TNativeActionClasses::Create(FProgID);
    bool result = false;
    // Generic because each of the three interfaces declares its own Validate. A failed cast
    // arrives as null and is reported by interface name; a failed result raises into the catch
    // below.
    const auto validate = [&](auto implementation, const char* interfaceName) {
      if (!implementation) {
        context->AddError("Error", std::string("Action does not implement ") + interfaceName + " interface!");
        return false;
      }
      CheckNativeResult(implementation->Validate(context, result));
      return result;
    };
    switch (GetBaseActionType()) {
    case TZBUserActionBaseType::StandardAction:
      return validate(std::dynamic_pointer_cast<ICustomAction>(object), "IZBCustomAction");
    case TZBUserActionBaseType::ExecuteProgramAction:
      return validate(std::dynamic_pointer_cast<ICustomExecuteAction>(object), "IZBCustomExecuteAction");
    case TZBUserActionBaseType::IteratorAction:
      return validate(std::dynamic_pointer_cast<ICustomIteratorAction>(object), "IZBCustomIteratorAction");
    case TZBUserActionBaseType::DecisionAction:
      return false;
    }
  } catch (const std::exception& e) {
    context->AddError("Error executing action", e.what());
  }
  return false;
}

// Iterator

bool TZBComBasedAction::IteratorBeforeFirstIteration(const ICustomActionExecuteContextPtr& context)
{
  bool ok = false;
  // The list is kept because IteratorCurrentValue hands it back to the object on later passes. An
  // object that leaves ok untouched answers false.
  FIteratorList = InitialiseIteratorItems(*FIteratorAction, context, ok);
  return ok;
}

Variant TZBComBasedAction::IteratorCurrentValue(const ICustomActionExecuteContextPtr& context)
{
  return IteratorItemValue(*FIteratorAction, context, FIteratorList, GetCurrentIteration());
}

bool TZBComBasedAction::IteratorIsVariableCompulsory(const ICustomActionExecuteContextPtr& context)
{
  return IteratorVariableCompulsory(*FIteratorAction, context);
}

} // namespace Kavlo
