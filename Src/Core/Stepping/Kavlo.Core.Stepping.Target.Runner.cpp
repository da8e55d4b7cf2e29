/*
 * Runs the action list of one target and works as a state machine that a stepper drives through
 * its command handlers. A handler that starts or resumes the list ends in DoRun, which loops over
 * actions, or in DoStep, which takes one; both hand the action to StepAction and then settle the
 * run state. Requests to pause, stop or terminate may come from another thread: they change the
 * state or set FStopPending, and Check turns that into an ended or paused run between two actions.
 * Failures, stopped builds and early exits are routed through a stack of try-block frames, which
 * names the action to go on with or null to end the list. A project has to be set before its
 * target, and the target before the next action, because SetProject clears both.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Classes/Kavlo.Core.Classes.LockList.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.ActionExceptionStack.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>
#include <thread>
#include <utility>

namespace Kavlo {

namespace {

constexpr const char* CallStackLimitText = "Error: Call stack limit has been reached!";
// The wait for a command looks at cancellation and shut-down this often.
constexpr std::uint32_t CommandPollMs = 50;

} // namespace

// TTargetsRunning

bool TTargetsRunning::EnterTarget(const std::string& ATargetID)
{
  std::lock_guard lock(FLock);
  // A new ID starts at zero, so the first entry makes the count 1 and answers false; a second
  // entry before any leave makes it 2 and answers true, meaning the target was already running.
  return ++FCounts[ATargetID] > 1;
}

void TTargetsRunning::LeaveTarget(const std::string& ATargetID)
{
  std::lock_guard lock(FLock);
  // An ID that was never entered is ignored. The entry goes when its count reaches zero, so the
  // map holds just the targets that are running now.
  const auto found = FCounts.find(ATargetID);
  if (found != FCounts.end() && --found->second <= 0)
    FCounts.erase(found);
}

// Construction

void TTargetRunner::AssertionFailure(const char* text)
{
  throw Exception(text);
}

void TTargetRunner::SleepMs(int milliseconds)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TTargetRunner::TTargetRunner(const IVariableNameSpacePtr& AVariableNamespace) : TStepperTarget(AVariableNamespace)
{
  Init(AVariableNamespace);
}

TTargetRunner::TTargetRunner(const IZBApplicationInstancePtr& AAppInstance, const IStepperPtr& AStepper,
                             const ITargetsRunningPtr& ARunningList, const ITargetDependencyChainPtr& ADependencyChain,
                             const IVariableNameSpacePtr& AVariableNamespace)
  : TStepperTarget(AVariableNamespace)
{
  // Init comes first because it creates a running list of this runner's own, which a list passed
  // in then replaces. A caller that passes its list shares the counts with the other runners that
  // use it.
  Init(AVariableNamespace);
  if (!ADependencyChain)
    AssertionFailure("ADependencyChain should never be nil.");
  FDependencyChain = ADependencyChain;
  if (ARunningList)
    FRunningList = ARunningList;
  SetApplication(AAppInstance);
  FStepper = AStepper;
}

void TTargetRunner::Init(const IVariableNameSpacePtr& /*AVariableNamespace*/)
{
  FProvider = TCoreScripting::Provider();
  // FRunnerState and FState are the same object held through two types, so an action set through
  // one is seen by whoever reads the state through the other.
  FRunnerState = std::make_shared<TTargetRunnerState>(FProvider);
  FState = FRunnerState;
  FCommandEvent = std::make_unique<Platform::TEvent>(false, false);
  FExceptionBlockStack = std::make_shared<TZBActionExceptionBlockStack>();
  FRunningList = std::make_shared<TTargetsRunning>();
}

TTargetRunner::~TTargetRunner()
{
  {
    // The flag is set under the command lock before the event is signalled, so a WaitForCommand
    // that wakes up here answers Stop and not the command posted last.
    std::lock_guard lock(FCommandLock);
    FDestroying = true;
  }
  FCommandEvent->SetEvent();
}

// Plain accessors

ISteppingTargetStatePtr TTargetRunner::GetStepState()
{
  return FState;
}

bool TTargetRunner::GetRunResult()
{
  return FRunResult;
}

ITargetPtr TTargetRunner::GetTarget()
{
  return FTarget;
}

IStepperTargetPtr TTargetRunner::GetDebugTarget()
{
  return AsInterface<IStepperTarget>();
}

int TTargetRunner::GetCallDepth()
{
  return FCallDepth;
}

void TTargetRunner::SetCallDepth(int value)
{
  FCallDepth = value;
}

bool TTargetRunner::GetEnableBreakPoints()
{
  return FEnableBreakPoints;
}

void TTargetRunner::SetEnableBreakPoints(bool value)
{
  FEnableBreakPoints = value;
}

std::string TTargetRunner::GetErrorActionDescription()
{
  return FState->GetErrorActionDesc();
}

std::string TTargetRunner::GetErrorActionID()
{
  return FErrorActionID;
}

std::uint32_t TTargetRunner::GetErrorActionInstance()
{
  return FErrorActionInstance;
}

std::string TTargetRunner::GetErrors()
{
  return FState->GetErrorMsgs();
}

bool TTargetRunner::GetIsAsync()
{
  return FIsAsync;
}

void TTargetRunner::SetIsAsync(bool value)
{
  FIsAsync = value;
}

IZBActionPtr TTargetRunner::GetNextAction()
{
  std::lock_guard lock(FActionsLock);
  return FNextAction;
}

void TTargetRunner::SetNextAction(const IZBActionPtr& value)
{
  {
    // The lock covers just the reference. It is released before the state object is told, so no
    // call goes out with FActionsLock held.
    std::lock_guard lock(FActionsLock);
    FNextAction = value;
  }
  FRunnerState->SetNextAction(value);
}

IZBActionPtr TTargetRunner::GetCurrentAction()
{
  std::lock_guard lock(FActionsLock);
  return FCurrentAction;
}

void TTargetRunner::SetCurrentAction(const IZBActionPtr& action)
{
  {
    std::lock_guard lock(FActionsLock);
    FCurrentAction = action;
  }
  FRunnerState->SetCurrentAction(action);
}

bool TTargetRunner::GetScriptDebuggerEnable()
{
  return FScriptDebuggerEnable;
}

void TTargetRunner::SetScriptDebuggerEnable(bool value)
{
  FScriptDebuggerEnable = value;
}

TSyncMethod TTargetRunner::GetSyncMethod()
{
  return FSynchronize;
}

void TTargetRunner::SetSyncMethod(const TSyncMethod& value)
{
  FSynchronize = value;
}

// A null target clears both IDs. A fatal action error belongs to the list it arose in, so a change
// of target drops it.
void TTargetRunner::SetTarget(const ITargetPtr& value)
{
  FTarget = value;
  FListObjectID = value ? value->GetID() : std::string();
  FListTargetID = value ? value->GetTargetID() : std::string();
  FFatalActionError = false;
}

IZBActionContextPtr TTargetRunner::GetActionContext()
{
  return Context();
}

IZBApplicationInstancePtr TTargetRunner::SafeApplicationInstance()
{
  return FApplicationInstance;
}

ITargetsRunningPtr TTargetRunner::GetRunningList()
{
  return FRunningList;
}

void TTargetRunner::SetDebugger(const IStepperPtr& stepper)
{
  FStepper = stepper;
}

void TTargetRunner::SetApplication(const IZBApplicationInstancePtr& instance)
{
  FApplicationInstance = instance;
}

void TTargetRunner::SetMessageChannels(const IMessageChannelPtr& actionChannel,
                                       const IMessageChannelPtr& variableChannel)
{
  FMessageChannel = actionChannel;
  FVariableMessageChannel = variableChannel;
  // Null when the channel is of another type. The pointer owns nothing: it stays good because
  // FMessageChannel holds the same object, so the two must be changed together.
  FOwnMessageChannel = dynamic_cast<TKavloMessageChannel*>(FMessageChannel.get());
}

void TTargetRunner::SetProject(const IZBProjectPtr& project)
{
  // The next action and the target belong to the previous project, so they go with it. A caller
  // therefore sets the project first, then the target, then the next action.
  SetNextAction(nullptr);
  FTarget.reset();
  FListObjectID.clear();
  FListTargetID.clear();
  FProject = project;
}

IZBProjectPtr TTargetRunner::GetProject()
{
  return FProject;
}

IZBApplicationInstancePtr TTargetRunner::GetApplicationInstance()
{
  return FApplicationInstance;
}

ITargetDependencyChainPtr TTargetRunner::GetDependencyChain()
{
  return FDependencyChain;
}

IStepperPtr TTargetRunner::GetStepper()
{
  return FStepper;
}

std::string TTargetRunner::GetCurrentActionListID()
{
  return FTarget ? FTarget->GetID() : std::string();
}

ITargetPtr TTargetRunner::GetCurrentActionList()
{
  return FTarget;
}

bool TTargetRunner::GetBuildStoppedResult()
{
  return FState->GetBuildStoppedResult();
}

bool TTargetRunner::GetBuildStopped()
{
  return FState->GetBuildStopped();
}

bool TTargetRunner::GetExceptionOccurred()
{
  return FExceptionOccurred;
}

void TTargetRunner::SetExceptionOccurred(bool value)
{
  FExceptionOccurred = value;
}

bool TTargetRunner::GetExitActionList()
{
  return FExitActionList;
}

void TTargetRunner::SetExitActionList(bool value)
{
  FExitActionList = value;
}

bool TTargetRunner::GetFatalActionError()
{
  return FFatalActionError;
}

IZBActionExceptionBlockStackPtr TTargetRunner::GetExceptionBlockStack()
{
  return FExceptionBlockStack;
}

void TTargetRunner::SetExceptionBlockStack(const IZBActionExceptionBlockStackPtr& value)
{
  FExceptionBlockStack = value;
}

void TTargetRunner::Synchronize(const std::function<void()>& method)
{
  if (FSynchronize)
    FSynchronize(method);
}

void TTargetRunner::LockObject(const std::string& name)
{
  LockList()->Lock(name);
}

void TTargetRunner::UnLockObject(const std::string& name)
{
  LockList()->Unlock(name);
}

// Resets

void TTargetRunner::ResetBuildStatus(bool resetActions)
{
  if (resetActions && FTarget)
    if (const IZBActionPtr root = FTarget->GetRootAction())
      root->ResetBuildStatus();
  // FStopPending is not touched here: a stop requested before the list starts has to outlive this
  // reset, so that the first Check in DoRun finds it and ends the run before an action starts.
  FState->ResetBuildStatus();
  FExceptionOccurred = false;
  FFatalActionError = false;
  FRunResult = true;
  FExitActionList = false;
  FExceptionBlockStack->Clear();
  FActionTerminated = false;
}

void TTargetRunner::Reset()
{
  SetNextAction(nullptr);
  FLoopAction.reset();
  FLoopNextAction.reset();
  // Set on the state directly, since SetRunState refuses to leave asInteruptStopped. After a
  // stopped run this is what makes the runner accept a new start.
  FState->SetTo(TTargetState::asStopped);
  FState->SetBuildStopped(false);
  FFatalActionError = false;
  FExceptionOccurred = false;
  FExitActionList = false;
  FExceptionBlockStack->Clear();
}

// Turns a standard exception into false plus its text in error; on success error is left as it
// was. Other exception types pass through to the caller.
bool TTargetRunner::ResetLocalVariables(const IZBActionPtr& action, std::string& error)
{
  try {
    action->ResetLocalVariables();
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// Commands from the stepper's thread

void TTargetRunner::PostCommand(TSteppingCommand command)
{
  {
    // There is one slot and no queue: a command posted before the previous one was picked up
    // replaces it.
    std::lock_guard lock(FCommandLock);
    FStepperCommand = command;
  }
  FCommandEvent->SetEvent();
}

void TTargetRunner::SendRunCommand()
{
  PostCommand(TSteppingCommand::Run);
}

void TTargetRunner::SendStepOverCommand()
{
  PostCommand(TSteppingCommand::StepOver);
}

void TTargetRunner::SendStepIntoCommand()
{
  PostCommand(TSteppingCommand::StepInto);
}

void TTargetRunner::InteruptWithPause()
{
  // asPausing is a request, not the pause itself. The current action runs to its end, then Check
  // moves the state to asPaused and DoRun leaves its loop with the next action kept for the
  // resume.
  const TTargetState state = FState->GetRunState();
  if (state != TTargetState::asPaused && state != TTargetState::asPausing) {
    FState->SetTo(TTargetState::asPausing);
    // The host sees its request taken (no second pause) while the action runs on.
    FState->SendStateUpdate();
  }
  PostCommand(TSteppingCommand::Pause);
}

void TTargetRunner::InteruptWithSkipPauseInterval()
{
  if (const IZBActionPtr current = GetCurrentAction())
    current->SkipPause();
  PostCommand(TSteppingCommand::SkipPauseInterval);
}

void TTargetRunner::InteruptWithStop()
{
  // What a stop does depends on the state. When paused or stepping, the waiting action goes back
  // to ready and its break point display is ended; when running, the request goes to the action at
  // work. In every state the Stop command is posted as well, for a thread that sits in
  // WaitForCommand.
  const TTargetState state = FState->GetRunState();
  if (state == TTargetState::asPaused || state == TTargetState::asStepping) {
    if (const IZBActionPtr next = GetNextAction()) {
      next->SetActionStatus(TZBActionStatus::bsReady);
      SendEndBreakPointMessage(next);
    }
    InterruptRunningScript();
  } else if (state == TTargetState::asRunning) {
    RequestStop();
    // A run that ended meanwhile takes no stop into the next one.
    if (RunHasEnded())
      FStopPending = false;
  }
  PostCommand(TSteppingCommand::Stop);
}

void TTargetRunner::RequestStop()
{
  // The flag is set before the script is interrupted: the interrupt may end the step at once, and
  // Check must then already see the request. If no action has started, the flag alone carries the
  // stop to the next Check.
  FStopPending = true;
  InterruptRunningScript();
  if (!FActionStarted)
    return;
  if (const IZBActionPtr current = GetCurrentAction())
    StopAction(current);
}

void TTargetRunner::StopAction(const IZBActionPtr& action)
{
  try {
    action->StopSignalled();
  } catch (const std::exception&) {
    // the stop reaches the run through the state as well
  }
}

bool TTargetRunner::RunHasEnded()
{
  const TTargetState state = FState->GetRunState();
  return state == TTargetState::asStopped || state == TTargetState::asInteruptStopped;
}

// The action is terminated first and the command posted after it, so a waiter that wakes on the
// command finds the termination already done.
void TTargetRunner::InteruptWithTerminateAction()
{
  DoTerminateAction();
  PostCommand(TSteppingCommand::TerminateAction);
}

void TTargetRunner::InterruptBusyEngine(const IZBActionPtr& action)
{
  if (!FProvider)
    return;
  if (const IZBActionScriptEnginePtr engine = FProvider->GetEngineForAction(action))
    if (engine->IsRunning())
      engine->InterruptScript();
}

void TTargetRunner::InterruptRunningScript()
{
  std::lock_guard lock(FScriptEngineLock);
  if (FScriptEngine)
    FScriptEngine->InterruptScript();
}

void TTargetRunner::DoTerminateAction()
{
  if (!FState->GetCanTerminate())
    return;
  const IZBActionPtr current = GetCurrentAction();
  if (!current)
    return;
  // The lock is held to the end so that the checks and the termination count as one step. Outside
  // the execution window nothing is touched, because the current action is then not at work and
  // terminating it would hit an action that has ended or not begun.
  std::lock_guard lock(FSafeTerminateLock);
  if (!FInExecutionWindow)
    return;
  FActionTerminated = true;
  InterruptRunningScript();
  InterruptBusyEngine(current);
  // Gives the interrupted script a moment to end by itself before the status is read. The engine
  // is interrupted once more further down, for a script that was still busy or had started
  // meanwhile.
  SleepMs(10);
  const TZBActionStatus status = current->GetActionStatus();
  if ((status == TZBActionStatus::bsRunning || status == TZBActionStatus::bsCompleted) && current->GetCanTerminate())
    current->TerminateAction();
  InterruptBusyEngine(current);
  // Terminating an action also ends the list: the next Check turns this state into
  // asInteruptStopped with a false run result.
  SetRunState(TTargetState::asInteruptStopping);
}

// Blocks until a command is posted, the runner is being destroyed or the run is cancelled; the
// last two answer Stop. A posted command wakes it at once, while a cancellation does not signal
// the event and is noticed when the current wait runs out, so after about 50 ms at most.
// Destruction wins over a posted command.
TSteppingCommand TTargetRunner::WaitForCommand()
{
  for (;;) {
    if (FCommandEvent->WaitFor(CommandPollMs) == Platform::TWaitResult::wrSignaled) {
      std::lock_guard lock(FCommandLock);
      return FDestroying ? TSteppingCommand::Stop : FStepperCommand;
    }
    {
      std::lock_guard lock(FCommandLock);
      if (FDestroying)
        return TSteppingCommand::Stop;
    }
    if (FStepper)
      if (const IRunCancellationTokenPtr token = FStepper->GetCancellationToken(); token && token->IsSignalled())
        return TSteppingCommand::Stop;
  }
}

void TTargetRunner::HandleInteruptWithStop(const IStepperPtr& /*AStepper*/)
{
  SetNextAction(nullptr);
  FState->SetBuildStopped(true);
  FState->SetBuildStoppedResult(false);
  SetRunState(TTargetState::asInteruptStopped);
  FRunResult = false;
  FState->SendStateUpdate();
}

bool TTargetRunner::InteruptHasOccurred()
{
  return TStepperTargetBase::InteruptHasOccurred(FStepper);
}

// Answers false when there is no target, no root or no executable child. In the last case the next
// action has been overwritten with null, in the first two it keeps its value.
bool TTargetRunner::TrySetNextActionToFirstAction()
{
  if (!FTarget || !FTarget->GetRootAction())
    return false;
  SetNextAction(FTarget->GetRootAction()->GetFirstExcutableChildAction());
  return static_cast<bool>(FNextAction);
}

void TTargetRunner::StopSignalled()
{
  // A paused list has no step in progress that would reach Check, so it goes straight to
  // asInteruptStopped. A list at work is put in asInteruptStopping, and Check completes the stop
  // once the current action returns.
  const TTargetState state = FState->GetRunState();
  if (state == TTargetState::asPaused) {
    const IZBActionPtr next = GetNextAction();
    if (next)
      next->SetActionStatus(TZBActionStatus::bsReady);
    SetRunState(TTargetState::asInteruptStopped);
    SendEndBreakPointMessage(next);
  } else if (state == TTargetState::asStepping || state == TTargetState::asRunning) {
    SetRunState(TTargetState::asInteruptStopping);
    FStopPending = true;
    InterruptRunningScript();
    const IZBActionPtr current = GetCurrentAction();
    if (current && current->GetActionStatus() == TZBActionStatus::bsRunning) {
      try {
        current->StopSignalled();
      } catch (const std::exception&) {
        // the state already ends the run
      }
    }
  }
}

// Run states

void TTargetRunner::SetRunState(TTargetState state)
{
  // Guards the stop states. asInteruptStopped is final here, and asInteruptStopping can change to
  // nothing but asInteruptStopped. Callers rely on this: DoRun asks for asStopped when its loop
  // ends, and after a stop that request is ignored, so the run still counts as interrupted.
  // Reaching an end state also drops a pending stop, which keeps it out of the next run.
  const TTargetState current = FState->GetRunState();
  if (current == TTargetState::asInteruptStopped)
    return;
  if (current == TTargetState::asInteruptStopping && state != TTargetState::asInteruptStopped)
    return;
  FState->SetTo(state);
  if (RunHasEnded())
    FStopPending = false;
}

bool TTargetRunner::CheckBreakCondition(const IZBActionPtr& action)
{
  if (!FEnableBreakPoints || !action)
    return false;
  const IActionBreakPointPtr breakPoint = action->GetBreakPoint();
  return breakPoint && breakPoint->GetEnabled() && breakPoint->Evaluate(action);
}

// Command handlers

void TTargetRunner::ProcessInitialStepMode(const IStepperPtr& AStepper, TSteppingMode AInitialStepMode,
                                           const IZBActionPtr& AFirstAction)
{
  IZBActionPtr first = AFirstAction;
  if (!first) {
    if (!HasChildren())
      return;
    first = FirstActionOfList();
  }
  // A break condition on the first action wins over the step mode: the list is announced and left
  // paused there, and a later run or step command goes on through ContinueFromPause.
  if (first && CheckBreakCondition(first)) {
    SetNextAction(first);
    SendTargetStartMessage();
    SendBreakPointMessage(first);
    SetRunState(TTargetState::asPaused);
    return;
  }
  switch (AInitialStepMode) {
  case TSteppingMode::None:
    HandleCommandRunFrom(AStepper, first);
    break;
  case TSteppingMode::SteppingInto:
    HandleCommandStepIntoFrom(AStepper, first);
    break;
  case TSteppingMode::SteppingOver:
    HandleCommandStepOverFrom(AStepper, first);
    break;
  }
}

// With step set this runs nothing: it announces the list and pauses on the first action, so for a
// list A, B the first step stops at A and the second one runs A. Without step it runs on, unless
// the first action has a break condition that holds. A null first action resets the status and
// leaves the state as it was.
void TTargetRunner::StartFromStopped(bool resetActions, bool step, const IZBActionPtr& first)
{
  ResetBuildStatus(resetActions);
  SetNextAction(first);
  if (!first)
    return;
  if (!step)
    FState->SetBuildStopped(false);
  if (step) {
    SendTargetStartMessage();
    SendBreakPointMessage(first);
    FRunResult = true;
    SetRunState(TTargetState::asPaused);
    return;
  }
  UpdateCallStack(first);
  if (CheckBreakCondition(first)) {
    SetRunState(TTargetState::asPaused);
    SendBreakPointMessage(first);
    return;
  }
  SetRunState(TTargetState::asRunning);
  SendTargetStartMessage();
  DoRun();
  AfterCommand();
}

void TTargetRunner::ContinueFromPause(bool step)
{
  SendBuildContinueMessage();
  SetRunState(step ? TTargetState::asStepping : TTargetState::asRunning);
  if (step)
    DoStep();
  else
    DoRun();
  AfterCommand();
}

void TTargetRunner::AfterCommand()
{
  // Called after DoRun or DoStep has settled the state, since the message to send depends on
  // whether the list finished or is paused.
  if (FState->GetIsFinished())
    SendTargetEndMessage();
  if (FState->GetIsPaused())
    SendBuildPauseMessage();
}

// A stopped list starts over at its first action with the actions' status reset; a paused one goes
// on from the next action, or does nothing if there is none. Any other state means a run is in
// progress and raises.
void TTargetRunner::RunOrStep(bool step)
{
  const TTargetState state = FState->GetRunState();
  if (state == TTargetState::asStopped) {
    if (HasChildren())
      StartFromStopped(true, step, FirstActionOfList());
  } else if (state == TTargetState::asPaused) {
    if (FNextAction)
      ContinueFromPause(step);
  } else {
    throw EActionListRunnerException("TTargetRunner.Run Called when not stopped or paused!");
  }
}

void TTargetRunner::HandleCommandRun(const IStepperPtr& /*AStepper*/)
{
  RunOrStep(false);
}

void TTargetRunner::HandleCommandRunFrom(const IStepperPtr& /*AStepper*/, const IZBActionPtr& AAction)
{
  const TTargetState state = FState->GetRunState();
  if (state == TTargetState::asStopped) {
    if (!HasChildren())
      return;
    FExitActionList = false;
    // The actions are not reset here, unlike in RunOrStep, so the ones before the starting point
    // keep the status of the earlier run.
    StartFromStopped(false, false, AAction);
  } else if (state == TTargetState::asPaused) {
    if (!HasChildren())
      return;
    SetNextAction(AAction);
    if (AAction) {
      UpdateCallStack(AAction);
      ContinueFromPause(false);
    }
  } else {
    throw EActionListRunnerException("TTargetRunner.RunFrom Called when not stopped");
  }
}

void TTargetRunner::HandleCommandStepInto(const IStepperPtr& /*AStepper*/)
{
  // Noted before the step, because the step moves the next action on. RunsOnAfterStepInto reads
  // the note afterwards and answers false for a group of type atAsyncAction, whatever the base
  // class would say.
  const IZBActionPtr stepped = GetNextAction();
  FSteppedIntoGroup = stepped && stepped->GetActionType() == TZBActionType::atAsyncAction;
  RunOrStep(true);
}

bool TTargetRunner::RunsOnAfterStepInto(const IStepperPtr& AStepper)
{
  return !FSteppedIntoGroup && TStepperTarget::RunsOnAfterStepInto(AStepper);
}

void TTargetRunner::HandleCommandStepOver(const IStepperPtr& AStepper)
{
  HandleCommandStepInto(AStepper);
}

void TTargetRunner::HandleCommandStepIntoFrom(const IStepperPtr& /*AStepper*/, const IZBActionPtr& AAction)
{
  const TTargetState state = FState->GetRunState();
  if (state == TTargetState::asStopped) {
    if (AAction)
      UpdateCallStack(AAction);
    StartFromStopped(false, true, AAction);
  } else if (state == TTargetState::asPaused) {
    SetNextAction(AAction);
    if (AAction)
      ContinueFromPause(true);
  } else {
    throw EActionListRunnerException("TTargetRunner.StepFrom Called when not stopped or paused!");
  }
}

void TTargetRunner::HandleCommandStepOverFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction)
{
  HandleCommandStepIntoFrom(AStepper, AAction);
}

void TTargetRunner::RunSelection(const TZBActionArray& actions)
{
  if (FState->GetRunState() != TTargetState::asStopped)
    throw EActionListRunnerException("TTargetRunner.RunFrom Called when not stopped");
  const bool breakPoints = FEnableBreakPoints;
  FEnableBreakPoints = false;
  // Puts the break point setting back on every way out, including the early return for an empty
  // selection and an exception from an action.
  struct TRestore
  {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FEnableBreakPoints, breakPoints};
  ResetBuildStatus(true);
  if (actions.empty())
    return;
  SetRunState(TTargetState::asRunning);
  SendTargetStartMessage();
  for (const IZBActionPtr& action : actions) {
    // The selection decides what runs: the next action is overwritten on each pass, so wherever
    // the previous step led has no effect. The loop ends at the first failed action or when the
    // state is no longer running.
    SetNextAction(action);
    UpdateCallStack(action);
    if (action->GetActionType() == TZBActionType::atRunActionListAction)
      continue;
    FRunResult = StepAction(action);
    if (!FRunResult || !FState->GetIsRunning())
      break;
  }
  SetRunState(TTargetState::asStopped);
  SendTargetEndMessage();
}

// The run loop

bool TTargetRunner::Check()
{
  // False is not leave to go on here. The interrupt may already have ended the run, which is why
  // DoRun tests the running state again after Check and before it starts an action.
  if (InteruptHasOccurred())
    return false;
  // A stop request that ended the step early (an interrupted script) ends
  // the run as stopped, whatever the step answered.
  if (FStopPending && FState->GetRunState() == TTargetState::asRunning)
    SetRunState(TTargetState::asInteruptStopping);
  // True tells DoRun to leave its loop. A stop clears the next action and fails the run,
  // asStopping clears it but keeps the run result, and a pause keeps both so that the run can be
  // resumed.
  switch (FState->GetRunState()) {
  case TTargetState::asInteruptStopping:
    SetNextAction(nullptr);
    FState->SetBuildStopped(true);
    FState->SetBuildStoppedResult(false);
    SetRunState(TTargetState::asInteruptStopped);
    FRunResult = false;
    return true;
  case TTargetState::asStopping:
    SetNextAction(nullptr);
    return true;
  case TTargetState::asPausing:
    FState->SetTo(TTargetState::asPaused);
    return true;
  default:
    return false;
  }
}

void TTargetRunner::DoRun()
{
  // A depth equal to MaxCallDepth still runs; one more does not. The false run result then skips
  // the loop below, and the state is settled as stopped.
  if (FCallDepth > MaxCallDepth) {
    SendTargetMessage(CallStackLimitText, TStatusTag::Error);
    FRunResult = false;
    SetNextAction(nullptr);
    FCallStack.clear(); // nothing started: nothing to close
  }
  while (FRunResult && FNextAction && FState->GetIsRunning()) {
    // A cancelled run is stopped by Check, which then leaves no next action.
    if (Check() || !FState->GetIsRunning())
      break;
    // Held in a local because FNextAction moves on during the step. The lock ID is likewise read
    // once, so the name unlocked is the name that was locked.
    const IZBActionPtr next = FNextAction;
    std::string lockID;
    if (FIsAsync) {
      lockID = next->GetEffectiveLockID();
      LockObject(lockID);
    }
    try {
      // Asked again because LockObject may have waited for another holder, and a stop or pause may
      // have arrived in that time.
      if (FState->GetIsRunning())
        FRunResult = StepAction(next);
    } catch (...) {
      if (FIsAsync)
        UnLockObject(lockID);
      throw;
    }
    if (FIsAsync)
      UnLockObject(lockID);
    if (Check())
      break;
    if (FNextAction && CheckBreakCondition(FNextAction)) {
      SendBreakPointMessage(FNextAction);
      SetRunState(TTargetState::asPaused);
      break;
    }
  }
  // The paused state survives only together with a good run result. After a stop, SetRunState
  // ignores this request and the state stays asInteruptStopped.
  if (!(FRunResult && FState->GetIsPaused()))
    SetRunState(TTargetState::asStopped);
  FState->SetRunResult(FRunResult);
}

void TTargetRunner::DoStep()
{
  if (FNextAction)
    FRunResult = StepAction(FNextAction);
  // A step that went well pauses the list again so that the next command can continue it; a failed
  // step or one that ended the list leaves it stopped.
  if (FRunResult && !FState->GetIsFinished() && !FState->GetIsStopped())
    SetRunState(TTargetState::asPaused);
  else
    SetRunState(TTargetState::asStopped);
}

// Try-block routing

void TTargetRunner::ResetRoot()
{
  if (FTarget)
    if (const IZBActionPtr root = FTarget->GetRootAction())
      root->ResetChildrenAtRuntime(false);
}

// Keeps the frame stack in step with the try, catch, finally and end actions, and ignores other
// types. Catch, finally and end need a frame on the stack; without one the list is malformed and
// the error is fatal.
void TTargetRunner::UpdateExceptionStack(const IZBActionPtr& action)
{
  const TZBActionType type = action->GetActionType();
  if (type != TZBActionType::atTryAction && type != TZBActionType::atCatchAction &&
      type != TZBActionType::atFinallyAction && type != TZBActionType::atEndAction)
    return;
  const IZBExceptionFramePtr top = FExceptionBlockStack->Peek();
  switch (type) {
  case TZBActionType::atTryAction:
    // A retry comes back to the same try action with its frame still on the stack, so just a count
    // of 0 pushes one. Pushing again would leave a second frame for the same block.
    if (action->GetRetryCount() == 0)
      FExceptionBlockStack->PushTry(action);
    // A retried block starts afresh: the failure that caused the retry is
    // not carried into it.
    FExceptionOccurred = false;
    break;
  case TZBActionType::atCatchAction:
    if (top) {
      top->StartBlock(action);
      FRunResult = true;
      FExceptionOccurred = false;
    } else {
      FFatalActionError = true;
    }
    break;
  case TZBActionType::atFinallyAction:
    if (top) {
      // The stop is lifted so that the actions of the finally block can run. The end action brings
      // back a stop, failure or false result that it holds.
      FState->SetBuildStopped(false);
      FState->SetBuildStoppedResult(true);
      top->StartBlock(action);
    } else {
      FFatalActionError = true;
    }
    break;
  case TZBActionType::atEndAction:
    if (!top) {
      FFatalActionError = true;
    } else if (const auto end = Supports<IZBEndAction>(action)) {
      FExceptionOccurred = FExceptionOccurred || end->GetException();
      FState->SetBuildStopped(FState->GetBuildStopped() || end->GetStopBuild());
      FRunResult = FRunResult && end->GetRunResult();
    }
    break;
  default:
    break;
  }
}

void TTargetRunner::PopFrameOfEnd(const IZBActionPtr& action)
{
  // An end action that raises, stops or exits has its own block behind it, so that frame is
  // removed and the enclosing one handles the event.
  if (action->GetActionType() == TZBActionType::atEndAction)
    FExceptionBlockStack->Pop();
}

IZBActionPtr TTargetRunner::HandleAction_RaiseException(const IZBActionPtr& action)
{
  FExceptionOccurred = true;
  // The texts are copied before the children of the try action are reset, as the failed action may
  // be one of them.
  const IZBActionPtr current = FCurrentAction;
  const std::string description = current ? current->GetErrorActionDescription() : std::string();
  const std::string errors = current ? current->GetErrors() : std::string();
  IZBActionPtr answer;
  if (FExceptionBlockStack->Depth() > 0) {
    PopFrameOfEnd(action);
    if (const IZBExceptionFramePtr top = FExceptionBlockStack->Peek()) {
      const IZBActionPtr tryAction = top->GetTryAction();
      tryAction->ResetChildrenAtRuntime(false);
      // With a maximum of 2, failures at counts 0 and 1 return the try action and raise the count
      // to 1 and 2; a failure at count 2 falls through to the frames. The frame stays on the stack
      // for a retry.
      if (tryAction->GetRetryCount() < static_cast<int>(tryAction->GetMaxRetryAttempts())) {
        tryAction->SetRetryCount(tryAction->GetRetryCount() + 1);
        return tryAction;
      }
      // Asks the frames from the innermost outwards. One that names an action stays on the stack,
      // since its block goes on; one that answers null is done and removed. If none answers, null
      // ends the list.
      while (const IZBExceptionFramePtr frame = FExceptionBlockStack->Peek()) {
        answer = frame->HandleException(description, errors);
        FExceptionOccurred = frame->ExceptionOccurred();
        if (answer)
          break;
        FExceptionBlockStack->Pop();
      }
    }
  }
  if (!answer)
    ResetRoot();
  return answer;
}

IZBActionPtr TTargetRunner::HandleAction_StopBuild(const IZBActionPtr& action, bool ARunResult)
{
  ResetRoot();
  IZBActionPtr answer;
  if (FExceptionBlockStack->Depth() > 0) {
    PopFrameOfEnd(action);
    while (const IZBExceptionFramePtr frame = FExceptionBlockStack->Peek()) {
      answer = frame->HandleStopBuild(ARunResult);
      // The state follows the frame asked last, so a frame that takes over the stop also decides
      // whether the build counts as stopped.
      FState->SetBuildStopped(frame->GetStopOccurred());
      if (answer)
        break;
      FExceptionBlockStack->Pop();
    }
  }
  return answer;
}

IZBActionPtr TTargetRunner::HandleAction_ExitActionList(const IZBActionPtr& action)
{
  ResetRoot();
  IZBActionPtr answer;
  if (FExceptionBlockStack->Depth() > 0) {
    PopFrameOfEnd(action);
    while (const IZBExceptionFramePtr frame = FExceptionBlockStack->Peek()) {
      answer = frame->HandleAction_ExitActionList();
      if (answer)
        break;
      FExceptionBlockStack->Pop();
    }
  }
  return answer;
}

IZBActionPtr TTargetRunner::SkipToAnyFinally()
{
  while (const IZBExceptionFramePtr frame = FExceptionBlockStack->Peek()) {
    // The frame that has a finally action stays on top, because UpdateExceptionStack needs it when
    // that action starts. Frames without one are dropped.
    if (IZBActionPtr finally = frame->GetFinallyAction())
      return finally;
    FExceptionBlockStack->Pop();
  }
  return nullptr;
}

IZBActionPtr TTargetRunner::HandleExitLoop()
{
  const IZBActionPtr current = FCurrentAction;
  const auto exitLoop = Supports<IZBExitLoopAction>(current);
  if (!exitLoop)
    throw Exception("HandleExitLoopFromTryBlock called on non Exit Loop Action");
  FLoopAction = exitLoop->GetLoopAction();
  if (!FLoopAction)
    AssertionFailure();
  // Where to go after the loop is settled before unwinding, because UnwindTryBlock hands it out
  // once no try block inside the loop is left. Until then it waits in FLoopNextAction while the
  // blocks finish.
  FLoopNextAction = current->GetNextAction(Context(), current);
  IZBActionPtr answer = UnwindTryBlock(current);
  FLoopAction->ResetChildrenAtRuntime(true);
  return answer;
}

// Leads an exit from a loop through the try blocks inside it. From the try part it goes to catch,
// else finally, else end; from catch to finally or end; from finally to end; from elsewhere the
// frame is popped and the next one looked at. With a try and finally in the loop, the calls answer
// finally, then end, then the action after the loop.
IZBActionPtr TTargetRunner::UnwindTryBlock(const IZBActionPtr& from)
{
  for (;;) {
    const IZBExceptionFramePtr top = FExceptionBlockStack->Peek();
    if (!top || !FLoopAction || !top->GetTryAction()->IsUnder(FLoopAction)) {
      FExitingLoop = false;
      // Hands the target over once and leaves null behind, so a later exit cannot pick up an old
      // one.
      return std::exchange(FLoopNextAction, nullptr);
    }
    const IZBActionPtr katch = top->GetCatchAction();
    const IZBActionPtr finally = top->GetFinallyAction();
    const IZBActionPtr end = top->GetEndAction();
    if (from->IsUnder(top->GetTryAction()))
      return katch ? katch : (finally ? finally : end);
    if (katch && from->IsUnder(katch))
      return finally ? finally : end;
    if (finally && from->IsUnder(finally))
      return end;
    FExceptionOccurred = top->ExceptionOccurred();
    FExceptionBlockStack->Pop();
  }
}

} // namespace Kavlo
