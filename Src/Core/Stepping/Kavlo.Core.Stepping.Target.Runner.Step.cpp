// One step of the list runner, phase by phase, with the scripts it runs
// around the action and the script engines it takes them to.

#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <utility>

namespace Kavlo {

namespace {

// A script of nothing but white space counts as no script, so no engine is fetched for it.
bool IsBlank(const std::string& text)
{
  return Platform::Trim(text).empty();
}

// A parameter the script does not have is passed over silently; ParamValue likewise answers with
// an empty variant.
void SetParam(const IZBActionScriptParamsPtr& params, const char* name, const Platform::Variant& value)
{
  if (const IZBActionScriptParameterPtr param = params->GetParamByName(name))
    param->SetValue(value);
}

Platform::Variant ParamValue(const IZBActionScriptParamsPtr& params, const char* name)
{
  const IZBActionScriptParameterPtr param = params->GetParamByName(name);
  return param ? param->GetValue() : Platform::Variant();
}

} // namespace

void TTargetRunner::OpenExecutionWindow()
{
  FInExecutionWindow = true;
  FState->SetCanTerminate(true);
}

void TTargetRunner::CloseExecutionWindow()
{
  // Closing waits for whoever holds FSafeTerminateLock, so code that tests the window under that
  // lock does not see it close halfway through.
  std::lock_guard lock(FSafeTerminateLock);
  FInExecutionWindow = false;
  FState->SetCanTerminate(false);
}

// The context is remembered through a weak reference, so the runner does not keep itself alive. It
// is fetched again when the reference is still unset or has expired.
IZBActionContextPtr TTargetRunner::Context()
{
  if (IZBActionContextPtr context = FSelfContext.lock())
    return context;
  IZBActionContextPtr context = AsInterface<IZBActionContext>();
  FSelfContext = context;
  return context;
}

void TTargetRunner::DoStartAction(const IZBActionPtr& action, const IZBActionContextPtr& context)
{
  // The action starts before its record is posted, so the record reads the status and run count as
  // StartAction left them. DoEndAction keeps the same order for the end record.
  action->StartAction(context);
  SendStartActionMessage(action);
}

void TTargetRunner::DoEndAction(const IZBActionPtr& action, bool result)
{
  action->EndAction(result);
  SendEndActionMessage(action, result);
}

// What the phases of one step share: the action, its scripts, and how far
// the step got.
struct TTargetRunner::TStep
{
  IZBActionPtr Action;
  TZBActionType Type = TZBActionType::atStandardAction;
  IZBActionContextPtr Context;
  TZBStepScripts Scripts;
  bool StoppedBefore = false; // the run was stopped before the step
  bool Result = false;        // what the step reports
  bool Executed = false;      // the action ran and succeeded
  bool BeforeFailed = false;  // the before-action script failed
  bool Skip = false;          // the condition or the before-action script skips the action
  bool Cont = false;          // the list goes on after the action
  bool RanExecution = false;  // the action was due to run (not skipped)
  bool Interrupted = false;   // an interrupting stop came during the action
};

// Runs one action and chooses the next, which is left in FNextAction. The return value tells
// whether the list may go on. EndStep runs on both ways out, so an exception still gets the action
// its end record and clears the current action.
bool TTargetRunner::StepAction(IZBActionPtr action)
{
  SetCurrentAction(action);
  ForgetRecordIDs();
  FState->SendStateUpdate();
  // Every script of the step, the action's own included, stops at a stop.
  const TScriptStopScope stopScope(FStopPending);
  TStep step;
  // Taken before the action runs, so that the routing can later tell a stop this step caused from
  // one that was already there.
  step.StoppedBefore = FState->GetBuildStopped();
  step.Type = action->GetActionType();
  step.Context = Context();
  step.Action = std::move(action);
  try {
    RunStep(step);
  } catch (...) {
    EndStep(step);
    throw;
  }
  EndStep(step);
  return step.Result;
}

void TTargetRunner::RunStep(TStep& step)
{
  const IZBActionPtr& action = step.Action;
  // Raised before it is known whether the action will run; ExecuteStep lowers it again when the
  // condition or the before-action script skips the action.
  if (!FExitActionList && step.Type == TZBActionType::atExitActionListAction)
    FExitActionList = true;
  UpdateExceptionStack(action);
  // Added to a list's tree without a parent, an action sees neither the
  // list's variables nor its siblings: it cannot run as part of the list.
  const bool inList = action->GetParent() != nullptr;
  std::string localError;
  // The outcome is only noted here and acted on after DoStartAction, so the error message falls
  // between the action's start and end records.
  const bool localsReset = inList && ResetLocalVariables(action, localError);
  if (const auto debuggable = Supports<IZBScriptDebuggableAction>(action))
    debuggable->SetScriptDebuggerEnable(FScriptDebuggerEnable);
  DoStartAction(action, step.Context);
  FActionStarted = true;
  // FActionStarted is set first and the pending stop read after it, so a stop that was requested
  // before the action had started is still handed to the action.
  if (FStopPending)
    StopAction(action);
  if (!inList) {
    FailStep(action,
             "The action is not in an action list: it has no parent. An action joins a list through "
             "SetParent.");
    return;
  }
  if (!localsReset) {
    FailStep(action, "Error in Action Local variables : " + localError);
    return;
  }
  step.Scripts = action->GetObjectImplmentation()->StepScripts();
  // False means that the condition raised an error. A condition that evaluates to false returns
  // true with Skip set, and the step goes on to ExecuteInWindow.
  if (!CheckCondition(action, step.Scripts.Condition, step.Skip)) {
    // A condition that raised fails its action: a Try around it handles
    // that as any other failure, outside one the list ends.
    if (FExceptionBlockStack->Depth() > 0) {
      SetNextAction(HandleAction_RaiseException(action));
      step.Result = FNextAction != nullptr;
    }
    return;
  }
  ExecuteInWindow(step);
  // After an interrupting stop nothing is routed, and FNextAction stays as the action left it.
  if (!step.Interrupted) {
    FState->SendStateUpdate();
    // The old next action is cleared before routing, so if the routing throws, EndStep does not
    // find a stale one.
    SetNextAction(nullptr);
    SetNextAction(RouteNextAction(step));
  }
  RecordStepError(step);
}

// Ends the list without asking an enclosing Try: there is no next action, and step.Result keeps
// its initial false.
void TTargetRunner::FailStep(const IZBActionPtr& action, const std::string& error)
{
  SetNextAction(nullptr);
  FRunResult = false;
  action->SetActionStatus(TZBActionStatus::bsError);
  action->SendMessage(error, TStatusTag::Error);
}

void TTargetRunner::ExecuteInWindow(TStep& step)
{
  // A terminate accepted before a script of the window starts (while the
  // script's engine is still being readied) stops the script as it starts.
  const TScriptStopScope terminateScope(FActionTerminated);
  OpenExecutionWindow();
  // Held for the whole window, because FNextAction may change while the action runs and the
  // callback must come off the same action it was put on.
  const IZBActionPtr watched = FNextAction;
  try {
    FState->SendStateUpdate();
    if (watched)
      // The executing action is also the current one, whose facts the
      // terminate rule reads first: both are recomputed.
      watched->SetCanTerminateChanged([this](bool) {
        FRunnerState->SetCurrentAction(GetCurrentAction());
        FRunnerState->SetNextAction(GetNextAction());
        FState->SendStateUpdate();
      });
    ExecuteStep(step);
  } catch (...) {
    // The callback captures this runner, so it is removed before the exception leaves, and the
    // window is closed as on the normal way out.
    if (watched)
      watched->SetCanTerminateChanged(nullptr);
    CloseExecutionWindow();
    throw;
  }
  if (watched)
    watched->SetCanTerminateChanged(nullptr);
  CloseExecutionWindow();
}

void TTargetRunner::ExecuteStep(TStep& step)
{
  const IZBActionPtr& action = step.Action;
  const bool comment = step.Type == TZBActionType::atCommentAction;
  // A failed before-action script does not end the phase here. Unless the run is stopped,
  // DoExecute is left out but the after-action script, the error counters and the error status
  // still follow.
  if (!step.Skip && !comment && !DoBeforeScript(action, step.Scripts.BeforeAction, step.Skip)) {
    step.BeforeFailed = true;
    step.Result = false;
  }
  if (FExitActionList && step.Skip)
    FExitActionList = false;
  // Nothing runs in these cases, yet the step counts as good and the list goes on. RanExecution
  // stays false, which keeps RecordStepError from reporting an error.
  if (step.Skip || FState->GetIsStopped() || comment) {
    step.Result = true;
    step.Cont = true;
    if (action->GetActionStatus() != TZBActionStatus::bsCompleted && FState->GetIsDebugging())
      action->SetActionStatus(TZBActionStatus::bsSkipped);
    return;
  }
  step.RanExecution = true;
  if (!step.BeforeFailed)
    step.Result = action->DoExecute();
  // Keeps the action's own outcome, since Result is overwritten below by the stop's result and
  // later by Cont.
  step.Executed = step.Result;
  FRunnerState->SetCurrentActionCanSkipPause(false);
  RecordRunStop(step);
  // Computed after RecordRunStop, which may have replaced Result. For a plain failure that is
  // ignored, Executed is false and Cont is true.
  step.Cont = step.Result || action->GetIgnoreFailure();
  // An interrupting stop leaves out the after-action script, the counters and the final status.
  if (FState->GetIsInteruptedStopped()) {
    step.Interrupted = true;
    return;
  }
  FinishExecution(step);
}

void TTargetRunner::RecordRunStop(TStep& step)
{
  const IZBActionPtr& action = step.Action;
  // When the run was stopped while the action ran, for instance by a nested list, that stop's
  // result becomes the step's and the stop state is left alone.
  if (FState->GetBuildStopped()) {
    step.Result = FState->GetBuildStoppedResult();
    return;
  }
  // Otherwise only a Stop action, or an asynchronous group that reports a stop, marks the run as
  // stopped; another action writes false.
  bool stopped = step.Type == TZBActionType::atStopAction;
  if (step.Type == TZBActionType::atAsyncAction)
    if (auto group = Supports<IZBAsyncGroupAction>(action))
      stopped = group->GetBuildStopped();
  FState->SetBuildStopped(stopped);
  FState->SetBuildStoppedResult(step.Result || action->GetIgnoreFailure());
}

void TTargetRunner::FinishExecution(TStep& step)
{
  const IZBActionPtr& action = step.Action;
  // The script may change both Executed and Cont. If the script itself fails, the action counts as
  // failed and only its ignore-failure setting lets the list go on.
  if (!DoAfterScript(action, step.Scripts.AfterAction, step.Executed, step.Cont)) {
    step.Cont = action->GetIgnoreFailure();
    step.Result = false;
    step.Executed = false;
  }
  if (!step.Executed) {
    // An ignored failure raises both sets of counters: with IGNOREDERRORS at 2 and ERRORCOUNT at
    // 4, they become 3 and 5.
    if (step.Cont)
      IncrementCounters(action, {"IGNOREDERRORS", "QVIGNOREDRUNERRORS"}, false);
    IncrementCounters(action, {"ERRORCOUNT", "QVRUNERRORS"}, true);
  }
  if (step.Cont)
    action->SaveDynamicProperties();
  step.Result = step.Cont;
  if (step.Result) {
    // The list goes on, so an error status must not remain. It becomes completed if the
    // after-action script turned the failure into a success, and ignored otherwise.
    if (action->GetActionStatus() == TZBActionStatus::bsError)
      action->SetActionStatus(step.Executed ? TZBActionStatus::bsCompleted : TZBActionStatus::bsErrorIgnored);
  } else {
    action->SetActionStatus(TZBActionStatus::bsError);
    RecordErrorAction(action);
  }
}

void TTargetRunner::RecordErrorAction(const IZBActionPtr& action)
{
  // The run count goes with the ID because an action can run more than once, and the ID alone
  // would not tell which run failed.
  FErrorActionID = action->GetObjectID();
  FErrorActionInstance = static_cast<std::uint32_t>(action->GetRunCount());
}

IZBActionPtr TTargetRunner::RouteNextAction(TStep& step)
{
  IZBActionPtr next;
  if (RouteFlowControl(step, next))
    return next;
  return RouteAfterAction(step);
}

// True means the routing is settled and next is final, even when it is null. False passes the step
// on to RouteAfterAction.
bool TTargetRunner::RouteFlowControl(TStep& step, IZBActionPtr& next)
{
  const IZBActionPtr& action = step.Action;
  switch (step.Type) {
  case TZBActionType::atEndAction:
    return RouteEndAction(step, next);
  case TZBActionType::atStopAction:
    if (action->GetActionStatus() == TZBActionStatus::bsSkipped)
      return false;
    FRunResult = step.Result;
    next = HandleAction_StopBuild(action, step.Result);
    // A next action means a frame still has something to run, so the step reports success to keep
    // the list going, even though FRunResult holds the stop's result.
    if (next)
      step.Result = true;
    return true;
  case TZBActionType::atExitActionListAction:
    if (action->GetActionStatus() == TZBActionStatus::bsSkipped)
      return false;
    next = HandleAction_ExitActionList(action);
    return true;
  // A called list or a parallel group whose branch stopped the run
  // ends the run as the Stop action there would.
  case TZBActionType::atRunActionListAction:
  case TZBActionType::atAsyncAction:
    // An unchanged stop state means this action did not stop the run, so it is routed like an
    // ordinary one.
    if (FState->GetBuildStopped() == step.StoppedBefore)
      return false;
    next = HandleAction_StopBuild(action, FState->GetBuildStoppedResult());
    if (next)
      step.Result = true;
    return true;
  case TZBActionType::atExitLoop:
    // Only an Exit Loop that ran and succeeded left a loop: a skipped
    // one, or one whose failure was ignored, lets the walk go on after it.
    if (!step.Executed || !step.Result || FExceptionOccurred || FState->GetBuildStopped())
      return false;
    // The flag stays up so that RouteEndAction unwinds the Try blocks met on the way out of the
    // loop.
    FExitingLoop = true;
    next = HandleExitLoop();
    return true;
  case TZBActionType::atIncludeProjectAction:
    return RouteIncludedProject(step, next);
  default:
    return false;
  }
}

// Three cases: a failure or stop is passed outward, a normal end pops its frame and goes on, and
// an exit from a loop or list unwinds the block. With no frame left, a stop or a list exit gives
// the step the run's own result.
bool TTargetRunner::RouteEndAction(TStep& step, IZBActionPtr& next)
{
  const IZBActionPtr& action = step.Action;
  if (!step.Result || FState->GetBuildStopped() || FExceptionOccurred) {
    if (FState->GetBuildStopped()) {
      if (FExceptionBlockStack->Depth() == 0) {
        step.Result = FRunResult;
      } else {
        next = HandleAction_StopBuild(action, FRunResult);
        // The End action's own stop state and result replace the run's, after the stop has been
        // routed. The step then reports success while frames remain, and otherwise the result just
        // stored.
        if (const auto end = Supports<IZBEndAction>(action)) {
          FState->SetBuildStopped(end->GetStopBuild());
          FState->SetBuildStoppedResult(end->GetRunResult());
        }
        action->SetActionStatus(TZBActionStatus::bsCompleted);
        step.Result = FExceptionBlockStack->Depth() > 0 ? true : FState->GetBuildStoppedResult();
      }
    } else if (FExceptionOccurred) {
      FRunResult = false;
      if (FExceptionBlockStack->Depth() == 0) {
        step.Result = false;
      } else {
        next = HandleAction_RaiseException(action);
        step.Result = next ? true : (FRunResult && FExceptionOccurred);
      }
    }
    return true;
  }
  if (!FExitActionList && !FExitingLoop) {
    // The popped frame supplies the exception and stop flags for what follows. False is returned
    // so that RouteAfterAction finds the next action in the usual way.
    if (const IZBExceptionFramePtr frame = FExceptionBlockStack->Pop()) {
      FExceptionOccurred = frame->ExceptionOccurred();
      FState->SetBuildStopped(frame->GetStopOccurred());
    }
    return false;
  }
  if (!FExitActionList) {
    next = UnwindTryBlock(action);
    return true;
  }
  if (FExceptionBlockStack->Depth() == 0) {
    step.Result = FRunResult;
  } else {
    next = HandleAction_ExitActionList(action);
    step.Result = next ? true : static_cast<bool>(FRunResult);
  }
  return true;
}

bool TTargetRunner::RouteIncludedProject(TStep& step, IZBActionPtr& next)
{
  if (FState->GetBuildStopped() == step.StoppedBefore)
    return false;
  // Ignoring the failure cancels the stop the included project caused: the run is marked as not
  // stopped with a good result, and ordinary routing continues.
  if (FState->GetBuildStopped() && step.Action->GetIgnoreFailure()) {
    FState->SetBuildStopped(false);
    FState->SetBuildStoppedResult(true);
    step.Result = true;
    return false;
  }
  // As after a called list: without a frame to go on in, the step keeps the
  // stopped run's result.
  next = HandleAction_StopBuild(step.Action, FState->GetBuildStoppedResult());
  if (next)
    step.Result = true;
  return true;
}

IZBActionPtr TTargetRunner::RouteAfterAction(TStep& step)
{
  const IZBActionPtr& action = step.Action;
  // The status is bsSkipped only while GetNextAction is asked, so the action chooses its successor
  // as a skipped one; the completed status is then put back.
  if (step.Skip && action->GetActionStatus() == TZBActionStatus::bsCompleted) {
    action->SetActionStatus(TZBActionStatus::bsSkipped);
    IZBActionPtr next = action->GetNextAction(step.Context, action);
    action->SetActionStatus(TZBActionStatus::bsCompleted);
    return next;
  }
  // A fatal error is settled before exceptions are raised, so no enclosing Try gets to handle it
  // and the list ends.
  if (action->GetIsErrorFatal() && action->GetActionStatus() == TZBActionStatus::bsError) {
    FRunResult = false;
    step.Result = false;
    FFatalActionError = true;
    return nullptr;
  }
  // An unhandled failure looks for a handler in the enclosing frames. Finding one turns the step's
  // result to true, because the list continues there.
  if (!step.Result || (!step.Skip && !step.Cont && !action->GetIgnoreFailure())) {
    IZBActionPtr next = HandleAction_RaiseException(action);
    if (next)
      step.Result = true;
    return next;
  }
  if (!step.Cont)
    return FExceptionBlockStack->Depth() > 0 ? HandleAction_StopBuild(action, FRunResult) : nullptr;
  IZBActionPtr next = action->GetNextAction(step.Context, action);
  if (next)
    return next;
  // No successor was found. Outside any frame the list is finished, and it succeeds only if the
  // run result is good and no exception is pending; inside one, the frames decide what runs next.
  if (FExceptionBlockStack->Depth() == 0) {
    step.Result = FRunResult && !FExceptionOccurred;
  } else if (step.Type == TZBActionType::atExitActionListAction || FState->GetBuildStopped()) {
    next = HandleAction_StopBuild(action, FRunResult);
    if (next)
      step.Result = true;
  } else {
    next = HandleAction_RaiseException(action);
    step.Result = next ? true : (FRunResult && FExceptionOccurred);
  }
  return next;
}

void TTargetRunner::RecordStepError(const TStep& step)
{
  const IZBActionPtr& action = step.Action;
  // Only an action that was due to run, did not succeed and does not ignore failure leaves its
  // errors in the run state.
  if (!step.RanExecution || step.Executed || action->GetIgnoreFailure())
    return;
  FState->SetErrorMsgs(action->GetErrors());
  std::string description;
  // If the description cannot be expanded, its raw text is kept.
  if (!action->TryExpandExpression("ErrorActionDescription", action->GetErrorActionDescription(), description, false))
    description = action->GetErrorActionDescription();
  FState->SetErrorActionDesc(description);
}

void TTargetRunner::EndStep(const TStep& step)
{
  FActionStarted = false;
  // An ignored failure is passed on as success, both to the action and in its end record.
  DoEndAction(step.Action, step.Executed || step.Action->GetIgnoreFailure());
  // Comes after the end record, so an action that encloses nothing further gets its children-done
  // record after its end record.
  UpdateCallStack(FNextAction);
  ForgetRecordIDs();
  // A paused run with nothing left to run is set to stopped here, since no further step would
  // follow the pause.
  if (!FNextAction && FState->GetIsPaused())
    SetRunState(TTargetState::asStopped);
  SetCurrentAction(nullptr);
}

bool TTargetRunner::CheckCondition(const IZBActionPtr& action, const IZBActionScriptPtr& condition, bool& skip)
{
  if (!condition || IsBlank(condition->GetScript())) {
    skip = false;
    return true;
  }
  const bool suppress = action->GetSuppressStatusMessages();
  const std::string language = condition->GetScriptLanguage();
  if (!suppress) {
    action->StartMessageGroup("Execute Condition (" + language + ")", TMessageGroupType::gtExecuteCondition,
                              TStatusTag::Information);
    action->SendMessage("Condition : " + condition->GetScript(), TStatusTag::Information);
  }
  IZBActionScriptEnginePtr engine;
  // A terminate reaches the condition as it does the action.
  OpenExecutionWindow();
  try {
    engine = GetScriptEngine(action, language);
    // Overrides the setting made by GetScriptEngine, so a condition is evaluated without the
    // debugger even when script debugging is on.
    engine->SetDisableDebugger(true);
    // The answer is inverted: a condition that evaluates to true gives skip false.
    skip = !engine->Evaluate(condition->GetName());
    CloseExecutionWindow();
    if (!suppress) {
      if (skip)
        action->SendMessage("Action Skipped because Condition evaluated to False", TStatusTag::Information);
      else
        action->SendMessage("Condition evaluated to True", TStatusTag::Success);
    }
    action->EndMessageGroup(TStatusTag::Information);
  } catch (const std::exception& e) {
    CloseExecutionWindow();
    skip = true;
    // The group is ended before the error is sent, so the message stands outside the condition's
    // group.
    action->EndMessageGroup(TStatusTag::Information);
    action->SendMessage("Error In Execute Condition (" + language + ") " + action->GetDescription() + " : " + e.what(),
                        TStatusTag::Error);
    action->SetActionStatus(TZBActionStatus::bsError);
    RecordErrorAction(action);
    FRunResult = false;
    SetNextAction(nullptr);
    // The engine is still null when fetching it threw, and ReleaseScriptEngine needs one that is
    // not.
    if (engine)
      ReleaseScriptEngine(engine);
    SetNextAction(nullptr);
    return false;
  }
  ReleaseScriptEngine(engine);
  return true;
}

bool TTargetRunner::DoBeforeScript(const IZBActionPtr& action, const IZBActionScriptPtr& script, bool& skip)
{
  if (!script || IsBlank(script->GetScript()))
    return true;
  const IZBActionScriptParamsPtr params = script->GetParams();
  // ExecuteStep calls this only while skip is false, so the script starts with SkipAction false
  // and asks for a skip by changing it. If the script fails, skip is left untouched.
  SetParam(params, "SkipAction", Platform::Variant(skip));
  const TScriptRunObjects runObjects(*params, {{"Action", action}});
  std::string errorText;
  Platform::Variant result;
  if (ExecuteScript(action, "BeforeAction", errorText, result)) {
    skip = ParamValue(params, "SkipAction").AsBoolean();
    SleepMs(1);
    return true;
  }
  action->SetActionStatus(TZBActionStatus::bsError);
  FState->SetErrorMsgs(errorText);
  action->SendMessage("Error in BeforeScript : " + script->GetScriptLanguage() + ", This Action did not execute.",
                      TStatusTag::Error);
  return false;
}

bool TTargetRunner::DoAfterScript(const IZBActionPtr& action, const IZBActionScriptPtr& script, bool& actionResult,
                                  bool& cont)
{
  if (!script || IsBlank(script->GetScript()))
    return true;
  const IZBActionScriptParamsPtr params = script->GetParams();
  const TScriptRunObjects runObjects(*params, {{"Action", action}});
  // Both parameters go in and come back. An action that failed can be turned into a success by a
  // script that sets ActionResult and Continue to true.
  SetParam(params, "ActionResult", Platform::Variant(actionResult));
  SetParam(params, "Continue", Platform::Variant(cont));
  std::string errorText;
  Platform::Variant result;
  if (ExecuteScript(action, "AfterAction", errorText, result)) {
    const bool scriptResult = ParamValue(params, "ActionResult").AsBoolean();
    if (!scriptResult)
      action->SetActionStatus(TZBActionStatus::bsError);
    // A result the script turned to failure stops the list unless the
    // action ignores failure, whatever Continue still says.
    cont = ParamValue(params, "Continue").AsBoolean() && (scriptResult || action->GetIgnoreFailure());
    actionResult = scriptResult;
    SleepMs(5);
    return true;
  }
  action->SendMessage(ScriptSeparatorLine, TStatusTag::Information);
  action->SendMessage("Error in AfterScript : " + script->GetScriptLanguage(), TStatusTag::Error);
  // The two messages tell whether the action had already failed on its own. Either way the result
  // ends up false and the status bsError.
  if (actionResult) {
    action->SendMessage("This Action did execute successfully however an error occurred in the AfterAction script.",
                        TStatusTag::Information);
    actionResult = false;
  } else {
    action->SendMessage("This Action did execute but failed, and an error occurred in the AfterAction Script.",
                        TStatusTag::Information);
  }
  action->SetActionStatus(TZBActionStatus::bsError);
  FState->SetErrorMsgs(errorText);
  action->SendMessage(ScriptSeparatorLine, TStatusTag::Information);
  return false;
}

void TTargetRunner::IncrementCounters(const IZBActionPtr& action, std::initializer_list<const char*> names,
                                      bool skipEmpty)
{
  for (const char* name : names) {
    // A counter that is not defined is left out rather than created, so a count is kept only where
    // the variable exists.
    if (!action->IsVariableDefined(name))
      continue;
    const Platform::Variant value = action->GetVariableValue(name);
    // A null value is passed over in both modes. An empty one is passed over with skipEmpty, and
    // otherwise counts as 0 and becomes 1.
    if (value.IsNull() || (skipEmpty && (value.IsEmpty() || value.AsString().empty())))
      continue;
    // Text that is not a number counts as 0, so "abc" becomes 1 while "4" becomes 5.
    const std::int32_t count = value.IsEmpty() ? 0 : Platform::StrToIntDef(value.AsString(), 0);
    action->SetVariable(name, Platform::Variant(count + 1));
  }
}

// Script engines

IZBActionScriptEnginePtr TTargetRunner::GetScriptEngine(const IZBActionPtr& action, const std::string& language)
{
  if (!FProvider)
    throw Exception("No script engine registered for language : " + language);
  IZBActionScriptEnginePtr engine = FProvider->GetScriptEngine(language, false);
  // For a language without an engine the null is returned as it is, and only a missing provider
  // throws. An engine that was found becomes the runner's current one and must be given back
  // through ReleaseScriptEngine.
  if (engine) {
    engine->SetAction(action);
    engine->SetDisableDebugger(!FScriptDebuggerEnable);
    SetScriptEngine(engine);
  }
  return engine;
}

void TTargetRunner::ReleaseScriptEngine(const IZBActionScriptEnginePtr& engine)
{
  // The action is detached and the current engine cleared before the provider gets the engine
  // back, so it can no longer be reached through FScriptEngine.
  engine->SetAction(nullptr);
  SetScriptEngine(nullptr);
  FProvider->ReleaseScriptEngine(engine, true);
}

void TTargetRunner::SetScriptEngine(const IZBActionScriptEnginePtr& engine)
{
  {
    // The lock covers only the change of the pointer. The state calls below run after it is
    // released, so code they reach can take the lock itself.
    std::lock_guard lock(FScriptEngineLock);
    FScriptEngine = engine;
  }
  FRunnerState->SetCurrentAction(GetCurrentAction());
  FState->SendStateUpdate();
}

bool TTargetRunner::ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, Platform::Variant& result)
{
  std::string errorText;
  // For callers that need no error text; messages and the run state are still written by the full
  // version.
  return ExecuteScript(action, scriptName, errorText, result);
}

bool TTargetRunner::ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, std::string& errorText,
                                  Platform::Variant& result)
{
  errorText.clear();
  const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
  // An unknown script name is a programming error and asserts, whereas a known but blank script
  // counts as success.
  if (!script)
    AssertionFailure("Invalid ScriptName in TTargetRunner.ExecuteScript");
  if (IsBlank(script->GetScript()))
    return true;
  const std::string language = script->GetScriptLanguage();
  IZBActionScriptEnginePtr engine;
  try {
    // A failure to load gives the caller an error text. When the engine is merely missing, the
    // message is sent but errorText stays empty.
    engine = GetScriptEngine(action, language);
  } catch (const std::exception& e) {
    errorText = std::string("Error loading Script Engine : ") + e.what();
    action->SendMessage(errorText, TStatusTag::Error);
    return false;
  }
  if (!engine) {
    action->SendMessage("No script engine was available for language : " + language, TStatusTag::Error);
    return false;
  }
  engine->SetAction(action);
  const IZBProjectPtr project = action->GetProject();
  if (!project) {
    // The engine goes back first, because the assertion does not return to this code.
    ReleaseScriptEngine(engine);
    AssertionFailure();
  }
  // The project's global script in the same language is passed along with the action's script;
  // without one the code is empty.
  std::string globalCode;
  if (const IZBProjectGlobalScriptPtr global = project->GetProjectGlobalScript(language))
    globalCode = global->GetScript();
  bool answer = false;
  try {
    answer = engine->ExecuteScript(scriptName, result, globalCode, errorText);
  } catch (const std::exception& e) {
    // The engine is given back before the error is reported, so it is no longer the runner's
    // current one when the message goes out.
    ReleaseScriptEngine(engine);
    errorText = std::string("Error Executing Script : ") + e.what();
    action->SendMessage(errorText, TStatusTag::Error);
    return false;
  }
  // A script can fail without throwing; its error text then goes into the run state. A failure
  // without text leaves the state's messages unchanged.
  if (!answer && !errorText.empty())
    FState->SetErrorMsgs(errorText);
  SleepMs(1);
  ReleaseScriptEngine(engine);
  return answer;
}

} // namespace Kavlo
