/*
 * Keeps the state, results and error texts of a run and works out from them which commands are
 * allowed. The base class stores plain facts; the runner class adds a snapshot of the current and
 * next action, taken when an action is set, so the command rules read flags and do not call the
 * action. No setter informs the handler: a caller stores what has changed and then calls
 * SendStateUpdate. The rules read several atomics one after another, so an answer describes the
 * moment of reading and can be outdated by the next write.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"

#include <typeinfo>

namespace Kavlo {

TSteppingTargetState::TSteppingTargetState()
{
  Reset();
}

TTargetState TSteppingTargetState::GetRunState()
{
  return FRunState;
}

bool TSteppingTargetState::GetIsPaused()
{
  return FRunState == TTargetState::asPaused;
}

bool TSteppingTargetState::GetIsPausing()
{
  return FRunState == TTargetState::asPausing;
}

bool TSteppingTargetState::GetIsRunning()
{
  return FRunState == TTargetState::asRunning;
}

bool TSteppingTargetState::GetIsStepping()
{
  return FRunState == TTargetState::asStepping;
}

bool TSteppingTargetState::GetIsStopped()
{
  return FRunState == TTargetState::asStopped;
}

bool TSteppingTargetState::GetIsStopping()
{
  return FRunState == TTargetState::asStopping;
}

bool TSteppingTargetState::GetIsInteruptedStopping()
{
  return FRunState == TTargetState::asInteruptStopping;
}

bool TSteppingTargetState::GetIsInteruptedStopped()
{
  return FRunState == TTargetState::asInteruptStopped;
}

bool TSteppingTargetState::GetIsFinished()
{
  // Depends on the declaration order of TTargetState: values before asStopped count as finished,
  // asStopped itself does not.
  return FRunState < TTargetState::asStopped;
}

bool TSteppingTargetState::GetIsDebugging()
{
  // Also depends on the enum order: asPaused and whatever is declared after it count as debugging.
  return FRunState >= TTargetState::asPaused;
}

bool TSteppingTargetState::GetBuildStopped()
{
  return FBuildStopped;
}

bool TSteppingTargetState::GetBuildStoppedResult()
{
  return FBuildStoppedResult;
}

bool TSteppingTargetState::GetRunResult()
{
  // False until SetRunResult(true) has been called, since FRunResult starts false and Reset leaves
  // it alone. A failed build stop wins over a good run: true && false gives false.
  return FRunResult && FBuildStoppedResult;
}

std::string TSteppingTargetState::GetErrorActionDesc()
{
  std::lock_guard lock(FStateLock);
  return FErrorActionDesc;
}

std::string TSteppingTargetState::GetErrorMsgs()
{
  std::lock_guard lock(FStateLock);
  return FErrorMsgs;
}

TOnSteppingStateChanged TSteppingTargetState::GetOnStateChanged()
{
  // The loaded pointer keeps this handler alive while it is copied, even if another thread
  // replaces it meanwhile. Without a handler the caller gets an empty one and must test it before
  // calling.
  const auto handler = FOnStateChanged.load();
  return handler ? *handler : TOnSteppingStateChanged();
}

void TSteppingTargetState::SetOnStateChanged(const TOnSteppingStateChanged& AStateChanged)
{
  FOnStateChanged = AStateChanged ? std::make_shared<const TOnSteppingStateChanged>(AStateChanged) : nullptr;
  // Raised after the store, so a thread that sees the flag also finds the handler or a later
  // replacement. Removing the handler does not lower it; SendStateUpdate then loads a null pointer
  // and does nothing.
  if (AStateChanged)
    FHasOnStateChanged = true;
}

void TSteppingTargetState::Reset()
{
  // The run result, the error texts and can-terminate survive a Reset; ResetErrors and
  // ResetBuildStatus clear the last two.
  SetTo(TTargetState::asStopped);
  FBuildStopped = false;
  FBuildStoppedResult = true;
}

void TSteppingTargetState::ResetBuildStatus()
{
  FBuildStopped = false;
  FCanTerminate = false;
}

void TSteppingTargetState::ResetErrors()
{
  std::lock_guard lock(FStateLock);
  FErrorMsgs.clear();
  FErrorActionDesc.clear();
}

void TSteppingTargetState::SetTo(TTargetState ANewState)
{
  if (FRunState == ANewState)
    return;
  std::lock_guard lock(FStateLock);
  FRunState = ANewState;
}

void TSteppingTargetState::SetRunResult(bool ABuildRunResult)
{
  FRunResult = ABuildRunResult;
}

void TSteppingTargetState::SetBuildStopped(bool ABuildStopped)
{
  FBuildStopped = ABuildStopped;
}

void TSteppingTargetState::SetBuildStoppedResult(bool ABuildStoppedResult)
{
  FBuildStoppedResult = ABuildStoppedResult;
}

void TSteppingTargetState::SetCanTerminate(bool ACanTerminate)
{
  FCanTerminate = ACanTerminate;
}

bool TSteppingTargetState::GetCanTerminate()
{
  return FCanTerminate;
}

void TSteppingTargetState::SetErrorActionDesc(const std::string& AErrorActionDesc)
{
  std::lock_guard lock(FStateLock);
  FErrorActionDesc = AErrorActionDesc;
}

void TSteppingTargetState::SetErrorMsgs(const std::string& AErrorMsg)
{
  std::lock_guard lock(FStateLock);
  FErrorMsgs = AErrorMsg;
}

void TSteppingTargetState::SendStateUpdate()
{
  if (!FHasOnStateChanged)
    return;
  // The exchange tests and claims the flag in one step, so only one of two competing threads goes
  // on. It also ends the recursion when a handler changes the state and sends an update itself. An
  // update refused here is dropped, not queued.
  if (FCallingDoOnStateChange.exchange(true))
    return;
  // Lowers the flag on every way out, also when the handler throws; if it stayed up, no later
  // update would be sent.
  struct TGuard
  {
    std::atomic<bool>& Flag;
    ~TGuard() { Flag = false; }
  } guard{FCallingDoOnStateChange};
  if (const auto handler = FOnStateChanged.load())
    (*handler)(OwnedAs<ISteppingTargetState>(this));
}

void TSteppingTargetState::Assign(TSteppingTargetState& ASource)
{
  // Only this object's lock is taken, as the source is read through its atomics. Two states
  // assigned to each other at once therefore cannot deadlock.
  SetTo(ASource.FRunState);
  FBuildStopped = ASource.FBuildStopped.load();
  FBuildStoppedResult = ASource.FBuildStoppedResult.load();
  FCanTerminate = ASource.FCanTerminate.load();
}

// TTargetRunnerState

TTargetRunnerState::TTargetRunnerState(IZBScriptEngineProviderPtr provider) : FProvider(std::move(provider)) {}

bool TTargetRunnerState::IsActive()
{
  // Read once, so that both comparisons judge the same value while the run thread may be changing
  // it.
  const TTargetState state = GetRunState();
  return state == TTargetState::asStepping || state == TTargetState::asRunning;
}

bool TTargetRunnerState::IsIdle()
{
  const TTargetState state = GetRunState();
  return state == TTargetState::asStopped || state == TTargetState::asPaused;
}

bool TTargetRunnerState::GetIsFinished()
{
  // Without a next action the runner counts as finished whatever its run state is, so a newly
  // built state is finished too.
  return TSteppingTargetState::GetIsFinished() || !FHasNextAction;
}

bool TTargetRunnerState::CanRun()
{
  return IsIdle();
}

bool TTargetRunnerState::CanStepOver()
{
  // Stricter than CanRun: a stopped runner with no next action can run but cannot step over.
  return IsIdle() && FHasNextAction;
}

bool TTargetRunnerState::CanStepInto()
{
  if (!CanStepOver())
    return false;
  // Stepping into makes sense only for these three types; for any other next action just stepping
  // over is offered.
  const TZBActionType type = FNextActionType;
  return type == TZBActionType::atAsyncAction || type == TZBActionType::atRunActionListAction ||
    type == TZBActionType::atIncludeProjectAction;
}

bool TTargetRunnerState::CanPause()
{
  if (!IsActive())
    return false;
  // The current action decides alone when there is one: a running atAsyncAction forbids the pause
  // even if the next action is of another type. The next action counts only between actions, and
  // with neither set an active run can be paused.
  if (FHasCurrentAction)
    return FCurrentActionType != TZBActionType::atAsyncAction;
  if (FHasNextAction)
    return FNextActionType != TZBActionType::atAsyncAction;
  return true;
}

bool TTargetRunnerState::CanStop()
{
  const TTargetState state = GetRunState();
  return state == TTargetState::asPaused || state == TTargetState::asStepping || state == TTargetState::asRunning;
}

bool TTargetRunnerState::CanTerminateAction()
{
  // SetCanTerminate is the master switch. Once it is on, an action qualifies either by its own
  // can-terminate fact or because a script engine was bound to it when it was set.
  if (!GetCanTerminate())
    return false;
  if (FHasCurrentAction)
    return FCurrentActionCanTerminate || FCurrentActionEngineIsRunning;
  if (FHasNextAction)
    return FNextActionCanTerminate || FNextActionEngineIsRunning;
  return false;
}

bool TTargetRunnerState::CanSkipPauseInterval()
{
  return IsActive() && FHasNextAction && FCurrentActionCanSkipPause;
}

ISteppingTargetStatePtr TTargetRunnerState::Clone()
{
  auto clone = std::make_shared<TTargetRunnerState>(FProvider);
  clone->Assign(*this);
  return clone;
}

void TTargetRunnerState::Assign(TSteppingTargetState& ASource)
{
  TSteppingTargetState::Assign(ASource);
  // A source that is not a TTargetRunnerState throws std::bad_cast here, after the base part has
  // already been copied.
  auto& source = dynamic_cast<TTargetRunnerState&>(ASource);
  FHasNextAction = source.FHasNextAction.load();
  FNextActionType = source.FNextActionType.load();
  FHasCurrentAction = source.FHasCurrentAction.load();
  FCurrentActionType = source.FCurrentActionType.load();
  FCurrentActionCanTerminate = source.FCurrentActionCanTerminate.load();
  FCurrentActionEngineIsRunning = source.FCurrentActionEngineIsRunning.load();
  FCurrentActionCanSkipPause = source.FCurrentActionCanSkipPause.load();
}

bool TTargetRunnerState::GetHasCurrentAction()
{
  return FHasCurrentAction;
}

TZBActionType TTargetRunnerState::GetCurrentActionType()
{
  return FCurrentActionType;
}

bool TTargetRunnerState::GetCurrentActionCanTerminate()
{
  return FCurrentActionCanTerminate;
}

bool TTargetRunnerState::GetCurrentActionEngineIsRunning()
{
  return FCurrentActionEngineIsRunning;
}

bool TTargetRunnerState::GetCurrentActionCanSkipPause()
{
  return FCurrentActionCanSkipPause;
}

bool TTargetRunnerState::GetHasNextAction()
{
  return FHasNextAction;
}

TZBActionType TTargetRunnerState::GetNextActionType()
{
  return FNextActionType;
}

bool TTargetRunnerState::GetNextActionCanTerminate()
{
  return FNextActionCanTerminate;
}

bool TTargetRunnerState::GetNextActionEngineIsRunning()
{
  return FNextActionEngineIsRunning;
}

bool TTargetRunnerState::EngineIsRunning(const IZBActionPtr& action)
{
  if (!FProvider)
    return false;
  // An engine bound to the action runs its script or is about to.
  return FProvider->GetEngineForAction(action) != nullptr;
}

void TTargetRunnerState::SetCurrentAction(const IZBActionPtr& Value)
{
  if (!Value) {
    FHasCurrentAction = false;
    FCurrentActionType = TZBActionType::atStandardAction;
    FCurrentActionCanTerminate = false;
    FCurrentActionEngineIsRunning = false;
    FCurrentActionCanSkipPause = false;
    return;
  }
  FCurrentActionType = Value->GetActionType();
  FCurrentActionCanTerminate = Value->GetCanTerminate();
  FCurrentActionCanSkipPause = Value->CanSkipPause();
  // Asked once, at this moment: an engine bound to the action later is not noticed until the
  // action is set again.
  FCurrentActionEngineIsRunning = EngineIsRunning(Value);
  // Raised last, because CanPause and CanTerminateAction test it before the other facts. When no
  // action was set before, a reader that sees true finds those facts filled in.
  FHasCurrentAction = true;
}

void TTargetRunnerState::SetNextAction(const IZBActionPtr& Value)
{
  if (!Value) {
    FHasNextAction = false;
    FNextActionType = TZBActionType::atStandardAction;
    FNextActionCanTerminate = false;
    FNextActionEngineIsRunning = false;
    return;
  }
  FNextActionType = Value->GetActionType();
  FNextActionCanTerminate = Value->GetCanTerminate();
  FNextActionEngineIsRunning = EngineIsRunning(Value);
  // Follows the same order as SetCurrentAction: facts first, then the flag that makes CanStepInto
  // look at them.
  FHasNextAction = true;
}

void TTargetRunnerState::SetCurrentActionCanSkipPause(bool AValue)
{
  // Overrides the answer taken from the action, until the next SetCurrentAction replaces it.
  FCurrentActionCanSkipPause = AValue;
}

} // namespace Kavlo
