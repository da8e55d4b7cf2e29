/*
 * Runs another action list of the project as one step of the current run. Execute finds the list
 * by its stored ID, builds a nested runner from the caller's context and hands it to RunList,
 * which drives the caller's stepper through it; ReleaseRunner then collects the errors and drops
 * the runner. FRunner exists only during a call, and FRunnerLock lets StopSignalled and
 * GetCanTerminate look at it meanwhile. Parameter values live in FParamValues, which is saved as a
 * child object; the string list FParams is only a stopover for older data that Loaded converts.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.RunActionListAction.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.NestedRuns.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

namespace {

// An ordinary function, so unlike the standard assert macro it still checks when NDEBUG is
// defined, and it throws an exception instead of aborting.
void Assert(bool condition)
{
  if (!condition)
    throw Exception("Assertion failure");
}

// The designer's editor of ActionListID: it shows no value and ignores typed
// text; the designer lets the person pick the list its own way.
class TActionListPropertyEditor : public TShowActionPropertiesEditor
{
public:
  using TShowActionPropertiesEditor::TShowActionPropertiesEditor;

  std::string GetValue() override { return {}; }
};

} // namespace

// Both lists exist from construction on, and AddChildObject swaps in only a non-null list, so the
// methods below use them without null checks.
TRunActionListAction::TRunActionListAction()
  : FParams(std::make_unique<Platform::TStringList>()), FParamValues(std::make_shared<TTargetParamValueList>())
{}

const TClassMeta& TRunActionListAction::ClassMeta()
{
  using A = TRunActionListAction;
  // The function-local static makes the registration happen once, on the first call; later calls
  // return the same meta object.
  static const TClassMeta& meta = TClassBuilder<A>("TRunActionListAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.target.execute")
                                    .SerializeAsAlias("action.actionlist.run")
                                    .Property("ActionListID", &A::GetActionListID, &A::SetActionListID)
                                    // Read from older files only: the values are written as a child.
                                    .StringList("Parameters", &A::GetParams)
                                    .NotStored()
                                    .Field("FailIfActionListEmpty", &A::FailIfActionListEmpty)
                                    .Default(false)
                                    .Field("ResetDependencyChain", &A::ResetDependencyChain)
                                    .Default(false)
                                    .Method("SetActionListByName", &A::SetActionListByName)
                                    .Register();
  return meta;
}

namespace {

constexpr TScriptMethodEntry RunActionListScriptMethods[] = {{"SetActionListByName"}};
const TScriptMethodTable RunActionListScriptMethodTable(&TRunActionListAction::ClassMeta, RunActionListScriptMethods);

} // namespace

void TRunActionListAction::RegisterActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass("Flow Control", &ClassMeta(), "RUNACTIONLIST");
  // The property is tied to its editor by name only, so this last string has to stay equal to the
  // one that registers the editor class on the next line.
  service->RegisterPropertyEditor("string", &ClassMeta(), "ActionListID", "TActionListPropertyEditor");
  TPropertyEditorClasses::Register<TActionListPropertyEditor>("TActionListPropertyEditor");
  RunActionListScriptMethodTable.Register();
}

// Persistence

void TRunActionListAction::GetChildren(const TSerializeChildProc& proc)
{
  TZBAction::GetChildren(proc);
  // An action without parameter values writes no child at all. Reading it back leaves the empty
  // list from the constructor in place.
  if (FParamValues->GetCount() > 0)
    proc(std::dynamic_pointer_cast<ISerializable>(FParamValues));
}

void TRunActionListAction::AddChildObject(const ISerializablePtr& child)
{
  // A loaded value list replaces the current one as a whole and is not merged into it. Any other
  // child goes to the base class.
  if (const auto values = std::dynamic_pointer_cast<ITargetParamValueList>(child)) {
    FParamValues = values;
    return;
  }
  TZBAction::AddChildObject(child);
}

void TRunActionListAction::Loaded()
{
  TZBAction::Loaded();
  // With no old-style lines there is nothing to convert. Returning here matters, because SetParams
  // clears FParamValues and would wipe the values just read from the child object.
  if (FParams->Count() == 0)
    return;
  SetParams(*FParams);
  // Emptied after the conversion, so that a second Loaded does not overwrite later edits of
  // FParamValues with the old lines.
  FParams->Clear();
}

// Properties

std::string TRunActionListAction::GetActionListID()
{
  return FActionListID;
}

void TRunActionListAction::SetActionListID(const std::string& value)
{
  FActionListID = value;
}

Platform::TStringList& TRunActionListAction::GetParams()
{
  return *FParams;
}

void TRunActionListAction::SetParams(const Platform::TStringList& value)
{
  // The given lines replace all former values. A line "Size=10" becomes an item with variable name
  // Size and value 10.
  FParamValues->Clear();
  for (int i = 0; i < value.Count(); ++i) {
    const std::string name = value.Names(i);
    const auto item = std::make_shared<TTargetParamValue>();
    item->SetVariableName(name);
    item->SetValue(value.Values(name));
    FParamValues->Add(item);
  }
}

std::shared_ptr<ITargetParamValueList> TRunActionListAction::GetTargetParamValueList()
{
  return FParamValues;
}

void TRunActionListAction::SetActionListByName(const std::string& AActionListName)
{
  const IZBProjectPtr project = GetProject();
  // A missing project is handled like an unknown name: both give a null list, and the call reports
  // the error, throws and leaves FActionListID as it was.
  const ITargetPtr list = project ? project->GetActionLists()->GetListByName(AActionListName) : nullptr;
  if (!list) {
    const std::string text = "Unable to find Action List: " + AActionListName;
    SendMessage(text, TStatusTag::Error);
    throw Exception(text);
  }
  FActionListID = list->GetTargetID();
  SendMessage("Set Action List to: " + AActionListName, TStatusTag::Information);
}

// ReleaseRunner stores the nested run's errors here, because the runner is gone by the time
// GetErrors and GetErrorActionDescription are asked for them. While a text is empty, its getter
// falls back to the base class.
void TRunActionListAction::SetErrorsInfo(const std::string& errors, const std::string& errorActionDescription)
{
  FRunErrors = errors;
  FRunErrorActionDescription = errorActionDescription;
}

std::string TRunActionListAction::GetErrors()
{
  return FRunErrors.empty() ? TZBAction::GetErrors() : FRunErrors;
}

std::string TRunActionListAction::GetErrorActionDescription()
{
  return FRunErrorActionDescription.empty() ? TZBAction::GetErrorActionDescription() : FRunErrorActionDescription;
}

std::unique_ptr<Platform::TStringList> TRunActionListAction::GetDefinedVariables()
{
  auto names = std::make_unique<Platform::TStringList>();
  for (const ITargetParamValuePtr& value : FParamValues->ToList())
    names->Add(value->GetVariableName());
  return names;
}

// Description and designer texts

TZBActionType TRunActionListAction::GetActionType()
{
  return TZBActionType::atRunActionListAction;
}

std::string TRunActionListAction::GetActionName()
{
  return "Run Action List";
}

std::string TRunActionListAction::GetActionKeywords()
{
  return "Call";
}

std::string TRunActionListAction::GetQuickHelpFilename()
{
  return "RunActionList.html";
}

int TRunActionListAction::GetHelpTopicID()
{
  return 1650;
}

bool TRunActionListAction::GetCanIgnoreFailure()
{
  return false;
}

bool TRunActionListAction::CanRunUnderAsync()
{
  return true;
}

std::string TRunActionListAction::GetFormattedDescription()
{
  // The action's own project comes first, the context's project is the fallback. A list named
  // Deploy shows as "Run Action List [ Deploy ]"; an ID that is not found leaves the name blank
  // instead of failing.
  IZBProjectPtr project = GetProject();
  if (!project)
    if (const IZBActionContextPtr context = GetActionContext())
      project = context->GetProject();
  const ITargetPtr list = project ? project->GetActionLists()->GetListByTargetID(FActionListID) : nullptr;
  return GetActionName() + " [ " + (list ? list->GetListName() : std::string()) + " ]";
}

void TRunActionListAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBAction::GetPropertyAlias(alias);
  alias.Add("ActionListID=Action List");
  alias.Add("Parameters=Action List Parameters");
}

void TRunActionListAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  desc.Add("ActionListID=The name of the Action List to run");
  desc.Add("Parameters=Sets the Action List parameters to specific values");
}

// Search and rename

void TRunActionListAction::DoInternalSearch(const TSearchTestStringFunc& test,
                                            const TSearchRegisterResultProc& registerResult)
{
  const IZBActionPtr self = Self();
  for (const ITargetParamValuePtr& value : FParamValues->ToList()) {
    const std::string text = value->GetValue();
    // The property name reported here is the one DoInternalReplace takes apart, so the two must
    // change together.
    if (test(text))
      registerResult(self, "Parameter.Value", text);
  }
}

void TRunActionListAction::DoInternalReplace(const std::string& propertyName, const std::string& oldText,
                                             const std::string& newText, bool ignoreCase)
{
  // For "Parameter.Value" the dot is at index 9, which gives the parts "Parameter" and "Value".
  // Any other property name leaves the values untouched.
  const std::size_t dot = propertyName.find('.');
  if (dot == std::string::npos || !Platform::SameName(propertyName.substr(0, dot), "Parameter") ||
      !Platform::SameName(propertyName.substr(dot + 1), "Value"))
    return;
  for (const ITargetParamValuePtr& value : FParamValues->ToList()) {
    const std::string text = value->GetValue();
    // The whole value has to match, not a part of it: with oldText "temp", the value "temp" is
    // replaced and "temp2" stays.
    if (ignoreCase ? Platform::SameName(text, oldText) : text == oldText)
      value->SetValue(newText);
  }
}

void TRunActionListAction::RenameVariableReference(const Platform::TStringList& renamedVariables)
{
  // Only the out variable name of a value is compared and renamed; its own variable name and its
  // value stay as they are.
  for (const ITargetParamValuePtr& value : FParamValues->ToList())
    for (int i = 0; i < renamedVariables.Count(); ++i)
      if (Platform::SameName(value->GetOutVariableName(), renamedVariables.Names(i)))
        value->SetOutVariableName(renamedVariables.ValueFromIndex(i));
}

// The call

bool TRunActionListAction::GetCanTerminate()
{
  // The lock keeps ReleaseRunner from taking the runner away between the null check and its use.
  // Outside a call the answer is false.
  std::lock_guard lock(FRunnerLock);
  return FRunner && FRunner->NestedDebugTarget()->GetStepState()->CanTerminateAction();
}

void TRunActionListAction::StopSignalled()
{
  TZBAction::StopSignalled();
  // Set before the lock is taken, so a stop cannot slip through: if Execute has not published the
  // runner yet, it finds this flag afterwards; if it has, the runner is interrupted below.
  FStopRequested = true;
  std::lock_guard lock(FRunnerLock);
  if (FRunner)
    FRunner->GetDebugTarget()->InteruptWithStop();
}

bool TRunActionListAction::Execute()
{
  // Clears a stop left from an earlier execution, which would otherwise keep the nested list from
  // starting.
  FStopRequested = false;
  if (FActionListID.empty()) {
    SendMessage("No Action List selected", TStatusTag::Error);
    return false;
  }
  const IZBActionContextPtr context = GetActionContext();
  const IZBProjectPtr project = GetProject();
  Assert(context && project && context->GetProject());
  const bool isAsync = context->GetIsAsync();

  const ITargetPtr list = project->GetActionLists()->GetListByTargetID(FActionListID);
  if (!list) {
    SendMessage("Action List : " + FActionListID + " not found in project!", TStatusTag::Error);
    return false;
  }
  // A list without an executable child never gets a runner. By default this counts as success with
  // an information message; FailIfActionListEmpty turns it into an error and a false result.
  if (!list->GetRootAction()->GetFirstExcutableChildAction()) {
    SendMessage("Action List Has No Actions", FailIfActionListEmpty ? TStatusTag::Error : TStatusTag::Information);
    return !FailIfActionListEmpty;
  }

  const IStepperPtr stepper = context->GetStepper();
  const ITargetsRunningPtr running = context->GetRunningList();
  Assert(running != nullptr);
  // The nested run continues the caller's dependency chain unless a reset is asked for or the run
  // is async; in both cases it gets none.
  const ITargetDependencyChainPtr chain = ResetDependencyChain || isAsync ? nullptr : context->GetDependencyChain();
  const ITargetParametersCollectionPtr parameters = list->GetParameters();
  // Remembered before the runner is set up, so that both ways out of the try block can put the
  // list's parameters back under this parent, or under the project's variables if there was none.
  const IVariableNameSpacePtr parametersParent = parameters->GetParentNamespace();

  bool result = false;
  try {
    {
      // Held until the runner is fully configured and stored in FRunner, so another thread sees
      // either no runner or a complete one.
      std::lock_guard lock(FRunnerLock);
      const INestedTargetRunnerPtr runner = NestedRunService()->NewTargetRunner(
        context->GetApplicationInstance(), stepper, running, GetVariableNameSpace(), chain, Self());
      runner->SetProject(context->GetProject());
      runner->SetIsAsync(isAsync);
      runner->SetEnableBreakPoints(context->GetEnableBreakPoints() && !isAsync);
      runner->SetTarget(list);
      // One level deeper than the caller: a call made at depth 2 runs its list at depth 3.
      runner->SetCallDepth(context->GetCallDepth() + 1);
      runner->SetParamValues(FParamValues);
      // The callback holds only a weak reference and so does not keep this action alive. Once the
      // action is gone, the method passed in is not run.
      std::weak_ptr<TWeakReferencedObject> weak = weak_from_this();
      runner->SetSyncMethod([weak](const std::function<void()>& method) {
        if (const auto self = std::dynamic_pointer_cast<TZBAction>(weak.lock()))
          self->Synchronize(method);
      });
      FRunner = runner;
    }
    // Has to come after FRunner is published, see StopSignalled. If a stop arrived earlier, the
    // list is not started and the result stays false. A successful run also turns into false when
    // PassOnActionTerminated returns true.
    if (!FStopRequested)
      result = RunList(stepper, list->GetListName()) && !FRunner->PassOnActionTerminated();
  } catch (...) {
    // The same cleanup as on the normal path, done before the exception travels on, so a failed
    // call leaves neither a changed parent namespace nor a runner behind.
    parameters->SetParentNamespace(parametersParent ? parametersParent : project->GetVariables());
    ReleaseRunner();
    throw;
  }
  parameters->SetParentNamespace(parametersParent ? parametersParent : project->GetVariables());
  ReleaseRunner();
  return result;
}

bool TRunActionListAction::RunList(const IStepperPtr& stepper, const std::string& listName)
{
  const IStepperTargetPtr target = FRunner->GetDebugTarget();
  // Polled by the delivery waits below. It turns true on a stop of this action or on a signalled
  // token of the stepper, which is fetched anew each time; without a stepper only the action's own
  // stop counts.
  const auto stopWaiting = [this, &stepper] {
    const IRunCancellationTokenPtr token = stepper ? stepper->GetCancellationToken() : nullptr;
    return IsStopSignalled() || (token && token->IsSignalled());
  };
  SendMessage("Running Action List : " + listName, TStatusTag::Information);
  try {
    stepper->ProcessCommands(target, stepper->GetStepMode(), nullptr);
  } catch (const std::exception& e) {
    // The called run's records are delivered before its failure is reported.
    TMessagingControl::WaitForDelivery(stopWaiting);
    // Only a parameter error becomes a message and a false result. Every other exception goes on
    // to Execute, which cleans up and rethrows it.
    if (dynamic_cast<const ETargetParameterException*>(&e) == nullptr)
      throw;
    SendMessage(std::string("Error running Action List : ") + e.what(), TStatusTag::Error);
    return false;
  }
  const ISteppingTargetStatePtr state = target->GetStepState();
  // A nested run that was stopped counts as success here even when its own run result is false.
  const bool result = state->GetBuildStopped() || target->GetRunResult();
  TMessagingControl::WaitForDelivery(stopWaiting);
  return result;
}

void TRunActionListAction::ReleaseRunner()
{
  INestedTargetRunnerPtr runner;
  {
    std::lock_guard lock(FRunnerLock);
    // The runner is taken out under the lock, but the work on it happens after the lock is
    // released, so StopSignalled and GetCanTerminate do not wait for it and already see no runner.
    runner = std::move(FRunner);
    FRunner = nullptr;
  }
  if (!runner)
    return;
  // Errors are copied only from a run whose result is false, and before the runner is detached
  // from its project and let go.
  if (!runner->GetDebugTarget()->GetRunResult())
    SetErrorsInfo(runner->GetErrors(), runner->GetErrorActionDescription());
  runner->SetProject(nullptr);
}

} // namespace Kavlo
