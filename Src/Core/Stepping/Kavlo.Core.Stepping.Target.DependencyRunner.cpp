/*
 * Turns a stepper command into a series of list runs on one inner TTargetRunner. Command resolves
 * the dependencies when that runner is stopped; DoTargetRun then takes FNextDependency entry by
 * entry through StepTargetDependency and StepTarget, and ends with FTarget. StepTarget aims the
 * inner runner at a list, fills its parameters, hands control to the stepper's ProcessCommands and
 * then copies out values, so the order of these steps matters. The marks in FDependencyCallChain,
 * an object the inner runner also holds, decide which dependencies are skipped. FNextDependency
 * and the position in FDependenciesToRun outlive a command, so a paused run continues where it
 * was.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyRunner.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Project/Kavlo.Core.Project.Proxy.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

namespace {

// Stands for a line break in parameter values.
constexpr std::string_view LineBreakToken = "@@-^-@@";

// Throws an Exception in any build, unlike the standard assert macro, which NDEBUG removes.
// StepTarget relies on this to end a run before it touches a missing list.
void Assert(bool condition)
{
  if (!condition)
    throw Exception("Assertion failure");
}

// A parameter's text as a value of its type, under the fixed format settings.
Platform::Variant ConvertParameter(const std::string& text, TTargetParamType type)
{
  // Expects text that is already expanded and not empty: InternalFillParamsForTarget calls this
  // only then. A string leaves the switch and is wrapped unchanged by the last return.
  switch (type) {
  case TTargetParamType::paInteger:
    return Platform::Variant(Platform::StrToInt(text));
  case TTargetParamType::paFloat:
    return Platform::Variant(Platform::StrToFloat(text));
  case TTargetParamType::paBoolean:
    return Platform::Variant(Platform::StrToBool(text));
  case TTargetParamType::paDateTime:
    return Platform::Variant::FromDate(Platform::StrToDateTime(text));
  case TTargetParamType::paString:
    break;
  }
  return Platform::Variant(text);
}

// What a parameter shows in messages: never a password.
std::string ShownValue(const IVariablePtr& variable)
{
  // The type is tested before the value is read, so a password's text never gets into the result.
  // A value that has no string form also shows as empty text instead of failing the caller.
  if (variable->GetVariableType() == TVariableType::btPassword || !variable->CanConvertToString())
    return {};
  return variable->GetAsVariant().AsString();
}

} // namespace

// TTargetDependencyChain

bool TTargetDependencyChain::HasRun(const std::string& ATargetID)
{
  std::lock_guard lock(FLock);
  return FDependencyChain.contains(ATargetID);
}

// Marking an ID twice has no further effect, as the set holds it once.
void TTargetDependencyChain::MarkAsRun(const std::string& ATargetID)
{
  std::lock_guard lock(FLock);
  FDependencyChain.insert(ATargetID);
}

// Saves the current marks on a stack and starts an empty set, so lists that have run may run again
// until Restore. With marks {A}, Reset saves {A}; marking B gives {B}; Restore brings back {A},
// and B counts as not run.
void TTargetDependencyChain::Reset()
{
  std::lock_guard lock(FLock);
  FResetStack.push_back(std::move(FDependencyChain));
  // A moved-from set is valid but its content is unspecified, so it is emptied explicitly.
  FDependencyChain.clear();
}

// Drops the saved sets too, so a later Restore cannot bring back marks from before this call.
void TTargetDependencyChain::Clear()
{
  std::lock_guard lock(FLock);
  FDependencyChain.clear();
  FResetStack.clear();
}

// Replaces the current marks with those of the latest Reset; marks made in between are dropped,
// not merged. With nothing saved, the current marks stay as they are.
void TTargetDependencyChain::Restore()
{
  std::lock_guard lock(FLock);
  if (FResetStack.empty())
    return;
  FDependencyChain = std::move(FResetStack.back());
  FResetStack.pop_back();
}

// TTargetDependencyRunner

TTargetDependencyRunner::TTargetDependencyRunner(const IZBApplicationInstancePtr& AAppInstance,
                                                 const IStepperPtr& AStepper, const ITargetsRunningPtr& ARunningList,
                                                 const IVariableNameSpacePtr& AVariableNamespace,
                                                 const ITargetDependencyChainPtr& ADependencyChain,
                                                 const IZBActionPtr& AParentAction)
{
  // The action and its namespace are held weakly, so this runner does not keep them alive and each
  // use must lock them first. The two IDs are copied, so they can still be stamped on lists after
  // the action is gone.
  if (AParentAction) {
    FParentAction = AParentAction;
    FParentActionID = AParentAction->GetObjectID();
    FParentInstanceID = AParentAction->GetInstanceID();
    FParentActionNs = AParentAction->GetVariableNameSpace();
  }
  // FOwnChain is set only when no chain was passed in. Reset uses this to tell whether the marks
  // are its own to clear or belong to the caller's chain.
  if (!ADependencyChain)
    FOwnChain = std::make_shared<TTargetDependencyChain>();
  FDependencyCallChain = ADependencyChain ? ADependencyChain : FOwnChain;
  // The inner runner gets the same chain object, so marks made on either side are seen by both.
  // The chain must therefore be chosen before this line.
  FTargetRunner =
    std::make_shared<TTargetRunner>(AAppInstance, AStepper, ARunningList, FDependencyCallChain, AVariableNamespace);
  // Without an application instance the inner runner gets no message channels from here.
  if (AAppInstance) {
    FMessageChannel = AAppInstance->GetActionMessageChannel();
    FTargetRunner->SetMessageChannels(FMessageChannel, AAppInstance->GetVariableMessageChannel());
  }
}

// Forwarded to the inner runner

ITargetParamValueListPtr TTargetDependencyRunner::GetParamValues()
{
  // Goes to the base class and not to FTargetRunner. These are the values for FTarget alone;
  // DoTargetRun passes them on with the last list, while each dependency uses the values of its
  // own entry.
  return TDebugTargetNested::GetParamValues();
}

void TTargetDependencyRunner::SetParamValues(const ITargetParamValueListPtr& params)
{
  TDebugTargetNested::SetParamValues(params);
}

bool TTargetDependencyRunner::CheckBreakCondition(const IZBActionPtr& action)
{
  return FTargetRunner->CheckBreakCondition(action);
}

IStepperTargetPtr TTargetDependencyRunner::GetDebugTarget()
{
  // Gives this object as the target, not the inner runner, which NestedDebugTarget gives.
  return AsInterface<IStepperTarget>();
}

std::string TTargetDependencyRunner::GetErrorActionID()
{
  return FTargetRunner->GetErrorActionID();
}

std::string TTargetDependencyRunner::GetErrors()
{
  return FTargetRunner->GetErrors();
}

std::string TTargetDependencyRunner::GetErrorActionDescription()
{
  return FTargetRunner->GetErrorActionDescription();
}

std::uint32_t TTargetDependencyRunner::GetErrorActionInstance()
{
  return FTargetRunner->GetErrorActionInstance();
}

ITargetPtr TTargetDependencyRunner::GetTarget()
{
  return FTarget;
}

void TTargetDependencyRunner::SetTarget(const ITargetPtr& value)
{
  // FTarget keeps the list the whole run is for. The inner runner's target changes during the run,
  // because StepTarget sets it to each dependency in turn and possibly to a copy, so GetTarget
  // must not read it from there. A null value clears both.
  FTarget = value;
  FTargetRunner->SetTarget(value);
  if (value)
    value->SetParentInstanceID(FParentInstanceID);
}

bool TTargetDependencyRunner::GetEnableBreakPoints()
{
  return FTargetRunner->GetEnableBreakPoints();
}

void TTargetDependencyRunner::SetEnableBreakPoints(bool value)
{
  FTargetRunner->SetEnableBreakPoints(value);
}

bool TTargetDependencyRunner::GetIsAsync()
{
  return FTargetRunner->GetIsAsync();
}

void TTargetDependencyRunner::SetIsAsync(bool value)
{
  FTargetRunner->SetIsAsync(value);
}

int TTargetDependencyRunner::GetCallDepth()
{
  return FTargetRunner->GetCallDepth();
}

void TTargetDependencyRunner::SetCallDepth(int value)
{
  FTargetRunner->SetCallDepth(value);
}

TSyncMethod TTargetDependencyRunner::GetSyncMethod()
{
  return FTargetRunner->GetSyncMethod();
}

void TTargetDependencyRunner::SetSyncMethod(const TSyncMethod& value)
{
  FTargetRunner->SetSyncMethod(value);
}

bool TTargetDependencyRunner::GetScriptDebuggerEnable()
{
  return FTargetRunner->GetScriptDebuggerEnable();
}

void TTargetDependencyRunner::SetScriptDebuggerEnable(bool value)
{
  FTargetRunner->SetScriptDebuggerEnable(value);
}

IZBActionPtr TTargetDependencyRunner::GetNextAction()
{
  return FTargetRunner->GetNextAction();
}

void TTargetDependencyRunner::SetNextAction(const IZBActionPtr& value)
{
  FTargetRunner->SetNextAction(value);
}

void TTargetDependencyRunner::SetProject(const IZBProjectPtr& project)
{
  FTargetRunner->SetProject(project);
}

void TTargetDependencyRunner::SetDebugger(const IStepperPtr& stepper)
{
  FTargetRunner->SetDebugger(stepper);
}

void TTargetDependencyRunner::SetApplication(const IZBApplicationInstancePtr& instance)
{
  FTargetRunner->SetApplication(instance);
}

void TTargetDependencyRunner::SendSetLogTitleMessage(const std::string& title)
{
  FTargetRunner->SendSetLogTitleMessage(title);
}

void TTargetDependencyRunner::Reset()
{
  FTargetRunner->Reset();
  // A chain passed in by the caller is left alone, because its marks also count for the caller's
  // other runs.
  if (FOwnChain)
    FOwnChain->Clear();
}

bool TTargetDependencyRunner::TrySetNextActionToFirstAction()
{
  return FTargetRunner->TrySetNextActionToFirstAction();
}

void TTargetDependencyRunner::SendRunCommand()
{
  FTargetRunner->SendRunCommand();
}

void TTargetDependencyRunner::SendStepOverCommand()
{
  FTargetRunner->SendStepOverCommand();
}

void TTargetDependencyRunner::SendStepIntoCommand()
{
  FTargetRunner->SendStepIntoCommand();
}

void TTargetDependencyRunner::HandleInteruptWithStop(const IStepperPtr& AStepper)
{
  // Both levels handle the stop: first the base class for this runner, then the inner runner.
  // InitFromStopped also calls this directly, when the stop comes before any list has been
  // started.
  TDebugTargetNested::HandleInteruptWithStop(AStepper);
  FTargetRunner->HandleInteruptWithStop(AStepper);
}

void TTargetDependencyRunner::InteruptWithPause()
{
  FTargetRunner->InteruptWithPause();
}

void TTargetDependencyRunner::InteruptWithStop()
{
  FTargetRunner->InteruptWithStop();
}

void TTargetDependencyRunner::InteruptWithTerminateAction()
{
  FTargetRunner->InteruptWithTerminateAction();
}

void TTargetDependencyRunner::InteruptWithSkipPauseInterval()
{
  FTargetRunner->InteruptWithSkipPauseInterval();
}

IStepperTargetPtr TTargetDependencyRunner::NestedDebugTarget()
{
  return FTargetRunner->GetDebugTarget();
}

bool TTargetDependencyRunner::PassOnActionTerminated()
{
  // Gives false when the parent action no longer exists or is not a TZBAction, as there is then
  // nothing to pass the termination to.
  const auto caller = std::dynamic_pointer_cast<TZBAction>(GetParentAction());
  if (!caller)
    return false;
  if (FTargetRunner->GetActionTerminated() && !caller->GetTerminated()) {
    // The qualified name makes this a non-virtual call: TZBAction's own version runs, even if the
    // action's class overrides it. The test above keeps an already terminated action from being
    // terminated again.
    caller->TZBAction::TerminateAction();
    // The runner that executes the parent action is told as well, provided its context is a
    // TTargetRunner.
    if (const auto own = std::dynamic_pointer_cast<TTargetRunner>(caller->GetActionContext()))
      own->NoteActionTerminated();
  }
  return caller->GetTerminated();
}

IZBApplicationInstancePtr TTargetDependencyRunner::ApplicationInstance()
{
  return FTargetRunner->SafeApplicationInstance();
}

IZBActionContextPtr TTargetDependencyRunner::GetActionContext()
{
  return FTargetRunner->GetActionContext();
}

IZBActionPtr TTargetDependencyRunner::GetParentAction()
{
  return FParentAction.lock();
}

ITargetDependencyChainPtr TTargetDependencyRunner::GetDependencyCallChain()
{
  return FDependencyCallChain;
}

std::vector<ITargetDependencyPtr> TTargetDependencyRunner::GetDependenciesToRun()
{
  return FDependenciesToRun;
}

void TTargetDependencyRunner::SetDependenciesToRun(const std::vector<ITargetDependencyPtr>& list)
{
  // The position must go back to 0 together with the list, or GetNextEnabledDependency would start
  // in the middle of the new entries.
  FDependenciesToRun = list;
  FDependenciesToRunPosition = 0;
}

ITargetDependencyPtr TTargetDependencyRunner::GetNextEnabledDependency()
{
  // The position moves past an entry before the entry is tested, so disabled and null entries are
  // passed over for good. For [disabled, enabled, null] the first call returns the second entry
  // and leaves the position at 2; the next call reaches 3 and returns nullptr.
  while (FDependenciesToRunPosition < FDependenciesToRun.size()) {
    const ITargetDependencyPtr& entry = FDependenciesToRun[FDependenciesToRunPosition++];
    if (entry && entry->GetEnabled())
      return entry;
  }
  return nullptr;
}

IZBProjectPtr TTargetDependencyRunner::Project()
{
  return FTargetRunner->GetProject();
}

ITargetPtr TTargetDependencyRunner::ListByTargetID(const std::string& ATargetID)
{
  const IZBProjectPtr project = Project();
  // Without a project the answer is the same as for an unknown ID: nullptr.
  return project ? project->GetActionLists()->GetListByTargetID(ATargetID) : nullptr;
}

// Commands

void TTargetDependencyRunner::Command(const IStepperPtr& AStepper, TStepMode AMode, const IZBActionPtr& AFirstAction,
                                      const char* wrongState)
{
  // Only a stopped runner resolves dependencies anew. A paused one keeps FNextDependency and its
  // position, so the command goes on with the dependency it had reached; resolving again would
  // start from the first. Any other state is refused with the caller's text.
  switch (FTargetRunner->GetStepState()->GetRunState()) {
  case TTargetState::asStopped:
    InitFromStopped(AStepper);
    break;
  case TTargetState::asPaused:
    break;
  default:
    throw EActionListRunnerException(wrongState);
  }
  DoTargetRun(AStepper, AMode, AFirstAction);
}

void TTargetDependencyRunner::HandleCommandRun(const IStepperPtr& AStepper)
{
  Command(AStepper, TStepMode::Run, nullptr, "TTargetDependencyRunner.Run Called when not stopped or paused!");
}

void TTargetDependencyRunner::HandleCommandRunFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction)
{
  Command(AStepper, TStepMode::RunFrom, AAction, "TTargetDependencyRunner.Run Called when not stopped or paused!");
}

void TTargetDependencyRunner::HandleCommandStepIntoFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction)
{
  Command(AStepper, TStepMode::StepIntoFrom, AAction,
          "TTargetDependencyRunner.StepFrom Called when not stopped or paused!");
}

void TTargetDependencyRunner::HandleCommandStepOverFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction)
{
  Command(AStepper, TStepMode::StepOverFrom, AAction,
          "TTargetDependencyRunner.StepFrom Called when not stopped or paused!");
}

void TTargetDependencyRunner::HandleCommandStepOver(const IStepperPtr& AStepper)
{
  Command(AStepper, TStepMode::StepOver, nullptr,
          "TTargetDependencyRunner.StepOver Called when not stopped or paused!");
}

void TTargetDependencyRunner::HandleCommandStepInto(const IStepperPtr& AStepper)
{
  Command(AStepper, TStepMode::StepInto, nullptr,
          "TTargetDependencyRunner.StepInto Called when not stopped or paused!");
}

// The run

void TTargetDependencyRunner::InitFromStopped(const IStepperPtr& AStepper)
{
  // A new run: the inner runner's result of an earlier list must not stop it.
  FTargetRunner->ResetBuildStatus(false);
  // Cleared before resolving, so that whichever way the resolution fails, no entry of an earlier
  // run is left to be run. FTarget and a project must be set by now, as both are used below.
  SetDependenciesToRun({});
  FNextDependency = nullptr;
  // With no stepper or no token the callback answers false each time, and the resolution runs to
  // its end.
  const IRunCancellationTokenPtr stop = AStepper ? AStepper->GetCancellationToken() : nullptr;
  try {
    SetDependenciesToRun(TTargetDependencyResolver::ResolveDependencyOrder(
      FTarget, Project()->GetActionLists(), [&stop] { return stop && stop->IsSignalled(); }));
  } catch (const EDependencyCircularReference&) {
    // Shown also for the project's own lists, which have no parent action.
    FTargetRunner->SendTargetMessage("Circular reference found in Action List [" + FTarget->GetListName() + "]",
                                     TStatusTag::Warning);
    // FNextDependency is null here, so DoTargetRun skips its loop and goes on to the checks before
    // FTarget.
    return;
  } catch (const EDependencyResolutionStopped&) {
    HandleInteruptWithStop(AStepper);
    return;
  } catch (const EDependencyNotFound& e) {
    // A mistake of the project: inside the action that runs the list, it
    // fails that action with its reason.
    if (!FParentAction.expired())
      throw EFailAction(e.Message());
    throw;
  }
  if (!FDependenciesToRun.empty()) {
    SendMessage("Running Dependencies For [" + FTarget->GetListName() + "]", TStatusTag::Information);
    int count = 0;
    // The number shown is the entry's place in FDependenciesToRun. It is counted before the lookup
    // and without regard to GetEnabled, so a disabled entry is announced too although the run will
    // pass it over.
    for (const ITargetDependencyPtr& entry : FDependenciesToRun) {
      ++count;
      if (const ITargetPtr list = ListByTargetID(entry->GetTargetID()))
        SendMessage(std::to_string(count) + ". " + list->GetListName(), TStatusTag::Information);
    }
  }
  FNextDependency = GetNextEnabledDependency();
}

void TTargetDependencyRunner::DoTargetRun(const IStepperPtr& AStepper, TStepMode AMode,
                                          const IZBActionPtr& AFirstAction)
{
  // A stop that comes while no list runs (between two of them, or while
  // they were resolved) is seen here: no list takes it over.
  while (FNextDependency) {
    if (InteruptHasOccurred(AStepper))
      return;
    // A false result drops the remaining dependencies. It does not by itself decide about FTarget,
    // which depends on the run result and interrupt checks after the loop.
    if (!StepTargetDependency(AStepper, AMode, FNextDependency))
      FNextDependency = nullptr;
    else if (!FTargetRunner->GetStepState()->GetIsRunning())
      FNextDependency = GetNextEnabledDependency();
  }
  // A dependency that failed on the inner runner leaves its run result false, and that keeps
  // FTarget from running. The interrupt is asked about again because one may have come during the
  // last dependency, after the loop's own check.
  if (!FTargetRunner->GetRunResult() || InteruptHasOccurred(AStepper))
    return;
  // The list is passed by ID and looked up again in the project. AFirstAction is used only here,
  // since it belongs to this list and not to a dependency.
  StepTarget(AStepper, AMode, FTarget->GetTargetID(), GetParamValues(), AFirstAction);
}

bool TTargetDependencyRunner::StepTargetDependency(const IStepperPtr& AStepper, TStepMode AMode,
                                                   const ITargetDependencyPtr& ADependency)
{
  // A From mode names an action of the main list, so a dependency gets the plain mode instead:
  // StepOverFrom becomes StepOver, StepIntoFrom becomes StepInto, and RunFrom keeps the default
  // Run.
  TStepMode mode = TStepMode::Run;
  if (AMode == TStepMode::StepIntoFrom || AMode == TStepMode::StepInto)
    mode = TStepMode::StepInto;
  else if (AMode == TStepMode::StepOverFrom || AMode == TStepMode::StepOver)
    mode = TStepMode::StepOver;

  const bool reset = ADependency->GetResetDependencyChain();
  if (reset)
    FDependencyCallChain->Reset();
  struct TRestore
  {
    ITargetDependencyChain* Chain;
    ~TRestore() { Chain->Restore(); }
  } restore{FDependencyCallChain.get()};

  const std::string id = ADependency->GetTargetID();
  // A skipped entry counts as success, so the loop goes on to the next one. Its parameter values
  // are not used and its out variables are not set, even if they differ from those of the entry
  // that ran.
  if (FDependencyCallChain->HasRun(id)) {
    const ITargetPtr list = ListByTargetID(id);
    SendMessage("Skipping Action List [" + (list ? list->GetListName() : id) +
                  "]. It has already run in this call chain.",
                TStatusTag::Warning);
    return true;
  }
  // Marked before the run and not after it, so the mark is already in the shared chain while the
  // list runs. A list that fails stays marked.
  FDependencyCallChain->MarkAsRun(id);
  return StepTarget(AStepper, mode, id, ADependency->GetParams(), nullptr);
}

bool TTargetDependencyRunner::StepTarget(const IStepperPtr& AStepper, TStepMode AMode, const std::string& ATargetID,
                                         const ITargetParamValueListPtr& AParamValues, const IZBActionPtr& AFirstAction)
{
  Assert(FTargetRunner && AStepper);
  ITargetPtr list = ListByTargetID(ATargetID);
  // Checked before EnterTarget, so a missing list leaves no entry behind in the running list.
  Assert(list != nullptr);

  const ITargetsRunningPtr running = FTargetRunner->GetRunningList();
  const bool alreadyRunning = running->EnterTarget(ATargetID);
  // Takes the ID out of the running list on every way out, exceptions included. It holds a plain
  // pointer, which stays valid because running is declared earlier and so is destroyed later.
  struct TLeave
  {
    ITargetsRunning* Running;
    std::string ID;
    ~TLeave() { Running->LeaveTarget(ID); }
  } leave{running.get(), ATargetID};

  IZBActionPtr first = AFirstAction;
  if (alreadyRunning || FTargetRunner->GetIsAsync()) {
    // A list that runs already (or on a parallel thread) runs as a copy.
    auto proxy = std::make_shared<TProjectProxy>(Project());
    // The steps below reset the actions, set the parent IDs and overwrite the parameters of the
    // list itself. On a shared object this would disturb the run that is already using it.
    list = list->Clone(proxy, FParentActionNs.lock());
    // AFirstAction belongs to the original list, so its counterpart in the copy is found by the
    // original ID, which both share.
    if (first)
      first = list->GetRootAction()->GetActionByOriginalID(first->GetOriginalActionID());
  }

  list->GetRootAction()->ResetChildrenAtRuntime(true);
  list->SetParentID(FParentActionID);
  list->SetParentInstanceID(FParentInstanceID);
  if (FTargetRunner->GetIsAsync())
    list->IncRunInstance();
  // Set on the inner runner only; FTarget keeps naming the main list while a dependency or a copy
  // runs.
  FTargetRunner->SetTarget(list);

  if (AMode == TStepMode::Run)
    FTargetRunner->TrySetNextActionToFirstAction();
  else if (first &&
           (AMode == TStepMode::RunFrom || AMode == TStepMode::StepIntoFrom || AMode == TStepMode::StepOverFrom))
    FTargetRunner->SetNextAction(list->FindActionByOriginalID(first->GetOriginalActionID()));

  // The list must have its parameters before ProcessCommands starts its actions. Any failure gets
  // one exception type here, so callers can tell it from a failure of the list itself.
  try {
    InternalFillParamsForTarget(list, AParamValues);
  } catch (const std::exception& e) {
    throw ETargetParameterException(e.what());
  }

  const bool stepping = AMode == TStepMode::StepIntoFrom || AMode == TStepMode::StepInto;
  AStepper->ProcessCommands(FTargetRunner->GetDebugTarget(),
                            stepping ? TSteppingMode::SteppingInto : TSteppingMode::None, first);

  // A stopped or failed list copies nothing back, so the caller's variables keep their values.
  if (FTargetRunner->GetStepState()->GetBuildStopped() || !FTargetRunner->GetRunResult())
    return false;
  try {
    // The list may have run through and still give false here, when an out variable could not be
    // set.
    return InternalUpdateOutParamsFromTarget(list, AParamValues);
  } catch (const std::exception& e) {
    throw ETargetParameterException(e.what());
  }
}

// Parameters

bool TTargetDependencyRunner::InternalFillParamsForTarget(const ITargetPtr& ATarget,
                                                          const ITargetParamValueListPtr& AParamValues)
{
  const ITargetParametersCollectionPtr parameters = ATarget->GetParameters();
  // Gives typed parameters without a default a neutral one before the reset below uses the
  // defaults. The new default stays on the list's parameter after this run; string and other types
  // keep an empty default.
  for (const IVariablePtr& variable : parameters->Variables()) {
    if (!variable->GetDefaultValue().empty())
      continue;
    switch (variable->GetVariableType()) {
    case TVariableType::btInteger:
    case TVariableType::btDouble:
    case TVariableType::btDateTime:
      variable->SetDefaultValue("0");
      break;
    case TVariableType::btBoolean:
      variable->SetDefaultValue("false");
      break;
    default:
      break;
    }
  }
  // The reset comes before the caller's values, so a parameter the caller does not mention has its
  // default and not a value left from an earlier run.
  try {
    parameters->ResetVariables(ExpandExpressionFunc(), TVariableAntiRecursion::Create(), true, {}, true);
  } catch (const std::exception& e) {
    SendMessage("Error : Resetting Parameters : [" + std::string(e.what()) + "]", TStatusTag::Error);
    throw;
  }
  if (!AParamValues)
    return true;

  // Walks the list's parameters and looks for a value by name, so a given value whose name matches
  // no parameter is ignored without a message.
  for (const ITargetParameterPtr& parameter : parameters->ToList()) {
    const std::string name = parameter->GetName();
    const int index = AParamValues->IndexOfName(name);
    if (index < 0)
      continue;
    const std::string given = AParamValues->GetParameterValueItem(index)->GetValue();
    std::string text(Platform::Trim(given));
    // A blank value for a typed parameter means zero or false and overrides the default: blanks
    // given for a paInteger become "0". A blank string is different: the parameter is skipped
    // below and keeps its default.
    if (text.empty()) {
      switch (parameter->GetParamType()) {
      case TTargetParamType::paInteger:
      case TTargetParamType::paFloat:
      case TTargetParamType::paDateTime:
        text = "0";
        break;
      case TTargetParamType::paBoolean:
        text = "false";
        break;
      case TTargetParamType::paString:
        break;
      }
    }
    if (text.empty())
      continue;
    try {
      // Expansion comes first, so line break tokens that arrive through an expanded variable are
      // replaced too. The text a@@-^-@@b ends up as a and b on two lines.
      text = FastReplace(ExpandExpression(text, GetVariableNamespace(), true), LineBreakToken, "\r\n", true);
      // Text can become empty through expansion. The parameter then keeps the value from the
      // reset, and the messages below show that value.
      if (!text.empty())
        parameter->SetAsVariant(ConvertParameter(text, parameter->GetParamType()));
      // Read back from the parameter, not taken from text, so both the variable message and the
      // log line show the value as stored, and a password as empty.
      const std::string shown = ShownValue(parameter);
      if (const IZBApplicationInstancePtr app = ApplicationInstance())
        if (const IMessageChannelPtr channel = app->GetVariableMessageChannel())
          channel->GetQueue().Send(TCoreVariableChangeMessage(
            name, Platform::Variant(shown), parameter->GetVariableScope(), false, channel->GetOwnerID()));
      SendMessage("Parameter: [" + name + "] = [" + shown + "]", TStatusTag::Information);
    } catch (const std::exception& e) {
      // Reported here because the parameter's name is known at this point; StepTarget then wraps
      // the rethrown exception.
      SendMessage("Error : Setting Parameter [" + name + "] - [" + e.what() + "]", TStatusTag::Error);
      throw;
    }
  }
  return true;
}

bool TTargetDependencyRunner::InternalUpdateOutParamsFromTarget(const ITargetPtr& ATarget,
                                                                const ITargetParamValueListPtr& AParamValues)
{
  if (!AParamValues)
    return true;
  bool result = true;
  const ITargetParametersCollectionPtr parameters = ATarget->GetParameters();
  // One failed value does not end the loop. With three out variables of which the second is not
  // defined, the first and third are set, an error is sent for the second, and the result is
  // false.
  for (const ITargetParamValuePtr& value : AParamValues->ToList()) {
    const std::string out = value->GetOutVariableName();
    if (out.empty())
      continue;
    std::string reason = "An unknown error occurred.";
    bool done = false;
    Platform::Variant outValue;
    const IVariableNameSpacePtr callers = GetVariableNamespace();
    // The order of the tests matters: the later branches use callers, so null must be ruled out
    // first. Each branch that fails sets only its reason, and done stays false.
    if (!callers) {
      reason = "Failed to retrieve the Action List runners namespace.";
    } else if (!parameters->ContainsVariable(value->GetVariableName())) {
      reason = "[" + value->GetVariableName() + "] does not exist in [" + ATarget->GetListName() + "] namespace.";
    } else if (!callers->IsVariableDefined(out)) {
      reason = "[" + out + "] does not exist in [" + callers->GetName() + "] namespace.";
    } else {
      outValue = parameters->GetVariableValue(value->GetVariableName());
      callers->SetVariableValue(out, outValue);
      done = true;
    }
    if (done) {
      const bool hasText = !outValue.IsNull() && !outValue.IsEmpty();
      // Masked when either side is a password, so copying one into an ordinary variable, or the
      // reverse, does not show it in the message.
      const bool secret =
        IsPasswordVariableIn(GetVariableNamespace(), out) || IsPasswordVariableIn(parameters, value->GetVariableName());
      const std::string shown = !hasText ? "_UnableToConvert_" : secret ? SecretMask : outValue.AsString();
      SendMessage("Out variable [" + out + "] was set to [" + shown + "].", TStatusTag::Success);
    } else {
      SendMessage("Unable to set out variable [" + out + "]. " + reason, TStatusTag::Error);
      result = false;
    }
  }
  return result;
}

std::string TTargetDependencyRunner::ExpandExpression(const std::string& text, const IVariableNameSpacePtr& nameSpace,
                                                      bool raise)
{
  return TExpressionExpander::ExpandExpression(Project(), nameSpace, text, raise);
}

TVariableExpanderFunc TTargetDependencyRunner::ExpandExpressionFunc()
{
  return TExpressionExpander::ExpanderFor(Project());
}

void TTargetDependencyRunner::SendMessage(const std::string& text, TStatusTag tag)
{
  // The weak pointer is locked for each message, so messages also cease once the parent action has
  // been destroyed. InitFromStopped therefore sends its circular reference warning directly
  // through the inner runner.
  if (const IZBActionPtr parent = FParentAction.lock())
    FTargetRunner->SendMessage(parent, text, tag);
}

} // namespace Kavlo
