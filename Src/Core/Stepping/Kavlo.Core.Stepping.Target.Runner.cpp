#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Classes/Kavlo.Core.Classes.LockList.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.ActionExceptionStack.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace Kavlo {

namespace {

constexpr const char* CallStackLimitText = "Error: Call stack limit has been reached!";
// The wait for a command looks at cancellation and shut-down this often.
constexpr std::uint32_t CommandPollMs = 50;

[[noreturn]] void AssertionFailure(const char* text = "Assertion failure")
{
  throw Exception(text);
}

bool IsBlank(const std::string& text)
{
  return Platform::Trim(text).empty();
}

void SleepMs(int milliseconds)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The parent's ID and instance from a list's parent-instance text: the first
// 38 characters are the ID, the rest the instance (0 when not a number).
void SplitParentInstance(const std::string& text, std::string& id, int& instance)
{
  id = text.substr(0, 38);
  instance = text.size() > 38 ? Platform::StrToIntDef(std::string_view(text).substr(38), 0) : 0;
}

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

// TTargetsRunning

bool TTargetsRunning::EnterTarget(const std::string& ATargetID)
{
  std::lock_guard lock(FLock);
  return ++FCounts[ATargetID] > 1;
}

void TTargetsRunning::LeaveTarget(const std::string& ATargetID)
{
  std::lock_guard lock(FLock);
  const auto found = FCounts.find(ATargetID);
  if (found != FCounts.end() && --found->second <= 0)
    FCounts.erase(found);
}

// Construction

TTargetRunner::TTargetRunner(const IVariableNameSpacePtr& AVariableNamespace) : TStepperTarget(AVariableNamespace)
{
  Init(AVariableNamespace);
}

TTargetRunner::TTargetRunner(const IZBApplicationInstancePtr& AAppInstance, const IStepperPtr& AStepper,
                             const ITargetsRunningPtr& ARunningList, const ITargetDependencyChainPtr& ADependencyChain,
                             const IVariableNameSpacePtr& AVariableNamespace)
    : TStepperTarget(AVariableNamespace)
{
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
  FRunnerState = std::make_shared<TTargetRunnerState>(FProvider);
  FState = FRunnerState;
  FCommandEvent = std::make_unique<Platform::TEvent>(false, false);
  FExceptionBlockStack = std::make_shared<TZBActionExceptionBlockStack>();
  FRunningList = std::make_shared<TTargetsRunning>();
}

TTargetRunner::~TTargetRunner()
{
  {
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

void TTargetRunner::SetTarget(const ITargetPtr& value)
{
  FTarget = value;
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
  FPosting = static_cast<bool>(FMessageChannel);
}

void TTargetRunner::SetProject(const IZBProjectPtr& project)
{
  SetNextAction(nullptr);
  FTarget.reset();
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
  return ListObjectID();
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
  FState->SetTo(TTargetState::asStopped);
  FState->SetBuildStopped(false);
  FFatalActionError = false;
  FExceptionOccurred = false;
  FExitActionList = false;
  FExceptionBlockStack->Clear();
}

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
  const TTargetState state = FState->GetRunState();
  if (state != TTargetState::asPaused && state != TTargetState::asPausing)
    FState->SetTo(TTargetState::asPausing);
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
  const TTargetState state = FState->GetRunState();
  if (state == TTargetState::asPaused || state == TTargetState::asStepping) {
    if (const IZBActionPtr next = GetNextAction()) {
      next->SetActionStatus(TZBActionStatus::bsReady);
      SendEndBreakPointMessage(next);
    }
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
  FStopPending = true;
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

void TTargetRunner::DoTerminateAction()
{
  if (!FState->GetCanTerminate())
    return;
  const IZBActionPtr current = GetCurrentAction();
  if (!current)
    return;
  std::lock_guard lock(FSafeTerminateLock);
  if (!FInExecutionWindow)
    return;
  FActionTerminated = true;
  InterruptBusyEngine(current);
  SleepMs(10);
  const TZBActionStatus status = current->GetActionStatus();
  if ((status == TZBActionStatus::bsRunning || status == TZBActionStatus::bsCompleted) && current->GetCanTerminate())
    current->TerminateAction();
  InterruptBusyEngine(current);
  SetRunState(TTargetState::asInteruptStopping);
}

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

bool TTargetRunner::TrySetNextActionToFirstAction()
{
  if (!FTarget || !FTarget->GetRootAction())
    return false;
  SetNextAction(FTarget->GetRootAction()->GetFirstExcutableChildAction());
  return static_cast<bool>(FNextAction);
}

void TTargetRunner::StopSignalled()
{
  const TTargetState state = FState->GetRunState();
  if (state == TTargetState::asPaused) {
    const IZBActionPtr next = GetNextAction();
    if (next)
      next->SetActionStatus(TZBActionStatus::bsReady);
    SetRunState(TTargetState::asInteruptStopped);
    SendEndBreakPointMessage(next);
  } else if (state == TTargetState::asStepping || state == TTargetState::asRunning) {
    SetRunState(TTargetState::asInteruptStopping);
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
  if (FState->GetIsFinished())
    SendTargetEndMessage();
  if (FState->GetIsPaused())
    SendBuildPauseMessage();
}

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
  RunOrStep(true);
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
  if (InteruptHasOccurred())
    return false;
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
  if (FCallDepth > MaxCallDepth) {
    SendTargetMessage(CallStackLimitText, TStatusTag::Error);
    FRunResult = false;
    SetNextAction(nullptr);
    FCallStack.clear();  // nothing started: nothing to close
  }
  while (FRunResult && FNextAction && FState->GetIsRunning()) {
    if (Check())
      break;
    const IZBActionPtr next = FNextAction;
    std::string lockID;
    if (FIsAsync) {
      lockID = next->GetEffectiveLockID();
      LockObject(lockID);
    }
    try {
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
  if (!(FRunResult && FState->GetIsPaused()))
    SetRunState(TTargetState::asStopped);
  FState->SetRunResult(FRunResult);
}

void TTargetRunner::DoStep()
{
  if (FNextAction)
    FRunResult = StepAction(FNextAction);
  if (FRunResult && !FState->GetIsFinished() && !FState->GetIsStopped())
    SetRunState(TTargetState::asPaused);
  else
    SetRunState(TTargetState::asStopped);
}

// One step

void TTargetRunner::OpenExecutionWindow()
{
  FInExecutionWindow = true;
  FState->SetCanTerminate(true);
}

void TTargetRunner::CloseExecutionWindow()
{
  std::lock_guard lock(FSafeTerminateLock);
  FInExecutionWindow = false;
  FState->SetCanTerminate(false);
}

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
  action->StartAction(context);
  SendStartActionMessage(action);
}

void TTargetRunner::DoEndAction(const IZBActionPtr& action, bool result)
{
  action->EndAction(result);
  SendEndActionMessage(action, result);
}

bool TTargetRunner::StepAction(IZBActionPtr action)
{
  bool result = false;
  bool executed = false;
  bool beforeFailed = false;
  bool skip = false;
  bool cont = false;
  bool ranExecution = false;
  SetCurrentAction(action);
  FState->SendStateUpdate();
  const bool stoppedBefore = FState->GetBuildStopped();
  const TZBActionType type = action->GetActionType();
  const IZBActionContextPtr context = Context();

  const auto closing = [&] {
    FActionStarted = false;
    DoEndAction(action, executed || action->GetIgnoreFailure());
    UpdateCallStack(FNextAction);
    if (!FNextAction && FState->GetIsPaused())
      SetRunState(TTargetState::asStopped);
    SetCurrentAction(nullptr);
  };

  try {
    if (!FExitActionList && type == TZBActionType::atExitActionListAction)
      FExitActionList = true;
    UpdateExceptionStack(action);
    std::string localError;
    const bool localsReset = ResetLocalVariables(action, localError);
    DoStartAction(action, context);
    FActionStarted = true;
    if (FStopPending)
      StopAction(action);
    if (!localsReset) {
      SetNextAction(nullptr);
      FRunResult = false;
      action->SetActionStatus(TZBActionStatus::bsError);
      action->SendMessage("Error in Action Local variables : " + localError, TStatusTag::Error);
    } else if (const TZBStepScripts scripts = action->GetObjectImplmentation()->StepScripts();
               CheckCondition(action, scripts.Condition, skip)) {
      bool interrupted = false;
      OpenExecutionWindow();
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
        const bool comment = type == TZBActionType::atCommentAction;
        if (!skip && !comment && !DoBeforeScript(action, scripts.BeforeAction, skip)) {
          beforeFailed = true;
          result = false;
        }
        if (FExitActionList && skip)
          FExitActionList = false;
        if (skip || FState->GetIsStopped() || comment) {
          result = true;
          cont = true;
          if (action->GetActionStatus() != TZBActionStatus::bsCompleted && FState->GetIsDebugging())
            action->SetActionStatus(TZBActionStatus::bsSkipped);
        } else {
          ranExecution = true;
          if (!beforeFailed)
            result = action->DoExecute();
          executed = result;
          FRunnerState->SetCurrentActionCanSkipPause(false);
          if (!FState->GetBuildStopped()) {
            bool stopped = type == TZBActionType::atStopAction;
            if (type == TZBActionType::atAsyncAction)
              if (auto group = Supports<IZBAsyncGroupAction>(action))
                stopped = group->GetBuildStopped();
            FState->SetBuildStopped(stopped);
            FState->SetBuildStoppedResult(result || action->GetIgnoreFailure());
          } else {
            result = FState->GetBuildStoppedResult();
          }
          cont = result || action->GetIgnoreFailure();
          if (FState->GetIsInteruptedStopped()) {
            interrupted = true;
          } else {
            if (!DoAfterScript(action, scripts.AfterAction, executed, cont)) {
              cont = action->GetIgnoreFailure();
              result = false;
              executed = false;
            }
            if (!executed) {
              if (cont)
                IncrementCounters(action, {"IGNOREDERRORS", "QVIGNOREDRUNERRORS"}, false);
              IncrementCounters(action, {"ERRORCOUNT", "QVRUNERRORS"}, true);
            }
            if (cont)
              action->SaveDynamicProperties();
            result = cont;
            if (result) {
              if (action->GetActionStatus() == TZBActionStatus::bsError)
                action->SetActionStatus(executed ? TZBActionStatus::bsCompleted : TZBActionStatus::bsErrorIgnored);
            } else {
              action->SetActionStatus(TZBActionStatus::bsError);
              FErrorActionID = action->GetObjectID();
              FErrorActionInstance = static_cast<std::uint32_t>(action->GetRunCount());
            }
          }
        }
      } catch (...) {
        if (watched)
          watched->SetCanTerminateChanged(nullptr);
        CloseExecutionWindow();
        throw;
      }
      if (watched)
        watched->SetCanTerminateChanged(nullptr);
      CloseExecutionWindow();

      if (!interrupted) {
        FState->SendStateUpdate();
        SetNextAction(nullptr);
        IZBActionPtr next;
        bool handled = false;
        const auto depth = [this] { return FExceptionBlockStack->Depth(); };
        switch (type) {
          case TZBActionType::atEndAction: {
            const auto end = Supports<IZBEndAction>(action);
            if (!result || FState->GetBuildStopped() || FExceptionOccurred) {
              if (FState->GetBuildStopped()) {
                if (depth() == 0) {
                  result = FRunResult;
                } else {
                  next = HandleAction_StopBuild(action, FRunResult);
                  if (end) {
                    FState->SetBuildStopped(end->GetStopBuild());
                    FState->SetBuildStoppedResult(end->GetRunResult());
                  }
                  action->SetActionStatus(TZBActionStatus::bsCompleted);
                  result = depth() > 0 ? true : FState->GetBuildStoppedResult();
                }
              } else if (FExceptionOccurred) {
                FRunResult = false;
                if (depth() == 0) {
                  result = false;
                } else {
                  next = HandleAction_RaiseException(action);
                  result = next ? true : (FRunResult && FExceptionOccurred);
                }
              }
              handled = true;
            } else if (!FExitActionList && !FExitingLoop) {
              if (const IZBExceptionFramePtr frame = FExceptionBlockStack->Pop()) {
                FExceptionOccurred = frame->ExceptionOccurred();
                FState->SetBuildStopped(frame->GetStopOccurred());
              }
            } else if (!FExitActionList) {
              next = UnwindTryBlock(action);
              handled = true;
            } else {
              if (depth() == 0) {
                result = FRunResult;
              } else {
                next = HandleAction_ExitActionList(action);
                result = next ? true : static_cast<bool>(FRunResult);
              }
              handled = true;
            }
            break;
          }
          case TZBActionType::atStopAction:
            if (action->GetActionStatus() != TZBActionStatus::bsSkipped) {
              FRunResult = result;
              next = HandleAction_StopBuild(action, result);
              if (next)
                result = true;
              handled = true;
            }
            break;
          case TZBActionType::atExitActionListAction:
            if (action->GetActionStatus() != TZBActionStatus::bsSkipped) {
              next = HandleAction_ExitActionList(action);
              handled = true;
            }
            break;
          // A called list or a parallel group whose branch stopped the run
          // ends the run as the Stop action there would.
          case TZBActionType::atRunActionListAction:
          case TZBActionType::atAsyncAction:
            if (FState->GetBuildStopped() != stoppedBefore) {
              next = HandleAction_StopBuild(action, FState->GetBuildStoppedResult());
              if (next)
                result = true;
              handled = true;
            }
            break;
          case TZBActionType::atExitLoop:
            // Only an Exit Loop that ran and succeeded left a loop: a skipped
            // one, or one whose failure was ignored, lets the walk go on after it.
            if (executed && result && !FExceptionOccurred && !FState->GetBuildStopped()) {
              FExitingLoop = true;
              next = HandleExitLoop();
              handled = true;
            }
            break;
          case TZBActionType::atIncludeProjectAction:
            if (FState->GetBuildStopped() != stoppedBefore) {
              if (FState->GetBuildStopped() && action->GetIgnoreFailure()) {
                FState->SetBuildStopped(false);
                FState->SetBuildStoppedResult(true);
                result = true;
              } else {
                // As after a called list: without a frame to go on in, the
                // step keeps the stopped run's result.
                next = HandleAction_StopBuild(action, FState->GetBuildStoppedResult());
                if (next)
                  result = true;
                handled = true;
              }
            }
            break;
          default:
            break;
        }

        if (!handled) {
          if (skip && action->GetActionStatus() == TZBActionStatus::bsCompleted) {
            action->SetActionStatus(TZBActionStatus::bsSkipped);
            next = action->GetNextAction(context, action);
            action->SetActionStatus(TZBActionStatus::bsCompleted);
          } else if (action->GetIsErrorFatal() && action->GetActionStatus() == TZBActionStatus::bsError) {
            next.reset();
            FRunResult = false;
            result = false;
            FFatalActionError = true;
          } else if (!result || (!skip && !cont && !action->GetIgnoreFailure())) {
            next = HandleAction_RaiseException(action);
            if (next)
              result = true;
          } else if (!cont) {
            next = depth() > 0 ? HandleAction_StopBuild(action, FRunResult) : nullptr;
          } else {
            next = action->GetNextAction(context, action);
            if (!next) {
              if (depth() > 0) {
                if (type == TZBActionType::atExitActionListAction || FState->GetBuildStopped()) {
                  next = HandleAction_StopBuild(action, FRunResult);
                  if (next)
                    result = true;
                } else {
                  next = HandleAction_RaiseException(action);
                  result = next ? true : (FRunResult && FExceptionOccurred);
                }
              } else {
                result = FRunResult && !FExceptionOccurred;
              }
            }
          }
        }
        SetNextAction(next);
      }
      if (ranExecution && !executed && !action->GetIgnoreFailure()) {
        FState->SetErrorMsgs(action->GetErrors());
        std::string description;
        if (!action->TryExpandExpression("ErrorActionDescription", action->GetErrorActionDescription(), description,
                                         false))
          description = action->GetErrorActionDescription();
        FState->SetErrorActionDesc(description);
      }
    }
  } catch (...) {
    closing();
    throw;
  }
  closing();
  return result;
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
  try {
    engine = GetScriptEngine(action, language);
    engine->SetDisableDebugger(true);
    skip = !engine->Evaluate(condition->GetName());
    if (!suppress) {
      if (skip)
        action->SendMessage("Action Skipped because Condition evaluated to False", TStatusTag::Information);
      else
        action->SendMessage("Condition evaluated to True", TStatusTag::Success);
    }
    action->EndMessageGroup(TStatusTag::Information);
  } catch (const std::exception& e) {
    skip = true;
    action->EndMessageGroup(TStatusTag::Information);
    action->SendMessage("Error In Execute Condition (" + language + ") " + action->GetDescription() + " : " + e.what(),
                        TStatusTag::Error);
    action->SetActionStatus(TZBActionStatus::bsError);
    FRunResult = false;
    SetNextAction(nullptr);
    if (engine)
      ReleaseScriptEngine(engine);
    SetNextAction(nullptr);
    action->SetActionStatus(TZBActionStatus::bsReady);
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
    if (!action->IsVariableDefined(name))
      continue;
    const Platform::Variant value = action->GetVariableValue(name);
    if (value.IsNull() || (skipEmpty && (value.IsEmpty() || value.AsString().empty())))
      continue;
    const std::int32_t count = value.IsEmpty() ? 0 : Platform::StrToIntDef(value.AsString(), 0);
    action->SetVariable(name, Platform::Variant(count + 1));
  }
}

// Try-block routing

void TTargetRunner::ResetRoot()
{
  if (FTarget)
    if (const IZBActionPtr root = FTarget->GetRootAction())
      root->ResetChildrenAtRuntime(false);
}

void TTargetRunner::UpdateExceptionStack(const IZBActionPtr& action)
{
  const TZBActionType type = action->GetActionType();
  if (type != TZBActionType::atTryAction && type != TZBActionType::atCatchAction &&
      type != TZBActionType::atFinallyAction && type != TZBActionType::atEndAction)
    return;
  const IZBExceptionFramePtr top = FExceptionBlockStack->Peek();
  switch (type) {
    case TZBActionType::atTryAction:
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
  if (action->GetActionType() == TZBActionType::atEndAction)
    FExceptionBlockStack->Pop();
}

IZBActionPtr TTargetRunner::HandleAction_RaiseException(const IZBActionPtr& action)
{
  FExceptionOccurred = true;
  const IZBActionPtr current = FCurrentAction;
  const std::string description = current ? current->GetErrorActionDescription() : std::string();
  const std::string errors = current ? current->GetErrors() : std::string();
  IZBActionPtr answer;
  if (FExceptionBlockStack->Depth() > 0) {
    PopFrameOfEnd(action);
    if (const IZBExceptionFramePtr top = FExceptionBlockStack->Peek()) {
      const IZBActionPtr tryAction = top->GetTryAction();
      tryAction->ResetChildrenAtRuntime(false);
      if (tryAction->GetRetryCount() < static_cast<int>(tryAction->GetMaxRetryAttempts())) {
        tryAction->SetRetryCount(tryAction->GetRetryCount() + 1);
        return tryAction;
      }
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
  FLoopNextAction = current->GetNextAction(Context(), current);
  IZBActionPtr answer = UnwindTryBlock(current);
  FLoopAction->ResetChildrenAtRuntime(true);
  return answer;
}

IZBActionPtr TTargetRunner::UnwindTryBlock(const IZBActionPtr& from)
{
  for (;;) {
    const IZBExceptionFramePtr top = FExceptionBlockStack->Peek();
    if (!top || !FLoopAction || !top->GetTryAction()->IsUnder(FLoopAction)) {
      FExitingLoop = false;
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

// Script engines

IZBActionScriptEnginePtr TTargetRunner::GetScriptEngine(const IZBActionPtr& action, const std::string& language)
{
  if (!FProvider)
    throw Exception("No script engine registered for language : " + language);
  IZBActionScriptEnginePtr engine = FProvider->GetScriptEngine(language, false);
  if (engine) {
    engine->SetAction(action);
    engine->SetDisableDebugger(!FScriptDebuggerEnable);
  }
  return engine;
}

void TTargetRunner::ReleaseScriptEngine(const IZBActionScriptEnginePtr& engine)
{
  engine->SetAction(nullptr);
  FProvider->ReleaseScriptEngine(engine, true);
}

bool TTargetRunner::ExecuteScript(const IZBActionPtr& action, const std::string& scriptName,
                                  Platform::Variant& result)
{
  std::string errorText;
  return ExecuteScript(action, scriptName, errorText, result);
}

bool TTargetRunner::ExecuteScript(const IZBActionPtr& action, const std::string& scriptName, std::string& errorText,
                                  Platform::Variant& result)
{
  errorText.clear();
  const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
  if (!script)
    AssertionFailure("Invalid ScriptName in TTargetRunner.ExecuteScript");
  if (IsBlank(script->GetScript()))
    return true;
  const std::string language = script->GetScriptLanguage();
  IZBActionScriptEnginePtr engine;
  try {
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
    ReleaseScriptEngine(engine);
    AssertionFailure();
  }
  std::string globalCode;
  if (const IZBProjectGlobalScriptPtr global = project->GetProjectGlobalScript(language))
    globalCode = global->GetScript();
  bool answer = false;
  try {
    answer = engine->ExecuteScript(scriptName, result, globalCode, errorText);
  } catch (const std::exception& e) {
    ReleaseScriptEngine(engine);
    errorText = std::string("Error Executing Script : ") + e.what();
    action->SendMessage(errorText, TStatusTag::Error);
    return false;
  }
  if (!answer && !errorText.empty())
    FState->SetErrorMsgs(errorText);
  SleepMs(1);
  ReleaseScriptEngine(engine);
  return answer;
}

// Records

template <class T>
void TTargetRunner::Post(T&& record)
{
  FMessageChannel->GetQueue().Send(std::forward<T>(record));
}

int TTargetRunner::ListInstance()
{
  return FTarget ? FTarget->GetRunInstance() : 0;
}

std::string TTargetRunner::ListObjectID()
{
  return FTarget ? FTarget->GetID() : std::string();
}

std::string TTargetRunner::ListTargetID()
{
  return FTarget ? FTarget->GetTargetID() : std::string();
}

std::string TTargetRunner::ActionClassName(const IZBActionPtr& action)
{
  const TClassMeta* meta = ClassMetaOf(*action);
  return meta ? meta->Name() : std::string();
}

std::string TTargetRunner::LogTitle(const IZBActionPtr& action, bool safe)
{
  std::string title = action->GetActionLogTitle();
  if (!action->GetExpandActionLogTitle())
    return title;
  try {
    return safe ? action->SafeExpandExpression(title, true) : action->ExpandExpression(title, true);
  } catch (const std::exception&) {
    return title;
  }
}

void TTargetRunner::SendMessage(const IZBActionPtr& action, const std::string& text, TStatusTag tag)
{
  if (!Posting() || !action || action->GetSuppressStatusMessages())
    return;
  Post(TCoreActionStatusMessage(action->GetObjectID(), action->GetRunCount(), ActionClassName(action),
                                ListObjectID(), ListTargetID(), ListInstance(), tag, text,
                                action->GetHideActionFromLog(), action->GetIgnoreFailure()));
}

void TTargetRunner::SendProgress(const IZBActionPtr& action, const std::string& statusText, int progress)
{
  if (!Posting() || !action)
    return;
  Post(TCoreActionProgressMessage(action->GetObjectID(), action->GetOriginalActionID(), ListTargetID(), statusText,
                                  std::clamp(progress, 0, 100), TStatusTag::Information));
}

void TTargetRunner::SendMetricInt(const IZBActionPtr& action, const std::string& category, const std::string& metric,
                                  int value, bool singleton)
{
  if (!Posting() || !action)
    return;
  Post(TCoreMetricsDataMessage(action->GetObjectID(), action->GetRunCount(), category, metric, TCoreMetricType::mtInt,
                               singleton, {}, value, 0));
}

void TTargetRunner::SendMetricString(const IZBActionPtr& action, const std::string& category,
                                     const std::string& metric, const std::string& value, bool singleton)
{
  if (!Posting() || !action)
    return;
  Post(TCoreMetricsDataMessage(action->GetObjectID(), action->GetRunCount(), category, metric,
                               TCoreMetricType::mtString, singleton, value, 0, 0));
}

void TTargetRunner::SendActionGroupEndMessage(const IZBActionPtr& action, bool value)
{
  if (!Posting())
    return;
  const IZBActionPtr parent = action->GetParent();
  Post(TCoreActionEndGroupMessage(action->GetObjectID(), action->GetRunCount(), action->GetOriginalActionID(),
                                  action->GetActionStatus(), value, action->GetParentActionID(),
                                  parent && !parent->GetIsRootAction() ? parent->GetRunCount() : 0, ListObjectID(),
                                  ListInstance()));
}

void TTargetRunner::SendActionPausingMessage(const IZBActionPtr& action)
{
  FRunnerState->SetCurrentActionCanSkipPause(true);
  FState->SendStateUpdate();
  if (Posting())
    Post(TCoreActionPausingMessage(action->GetPauseInterval()));
}

void TTargetRunner::SendActionContinuingMessage(const IZBActionPtr& /*action*/)
{
  if (Posting())
    Post(TCoreActionContinuingMessage(0));
}

void TTargetRunner::SendSetLogTitleMessage(const std::string& text)
{
  if (Posting())
    Post(TCoreBuildSetLogTitleMessage(text));
}

void TTargetRunner::SendSetActionLogTitleMessage(const IZBActionPtr& action, const std::string& text)
{
  if (!Posting() || !action)
    return;
  Post(TCoreActionSetLogTitleMessage(action->GetObjectID(), action->GetRunCount(), ListObjectID(), ListInstance(),
                                     text));
}

void TTargetRunner::SendExportLogMessage()
{
  if (!Posting())
    return;
  const IZBActionPtr next = FNextAction;
  Post(TCoreBuildExportLogMessage(next ? next->GetObjectID() : std::string()));
}

void TTargetRunner::SendStartMessageGroup(const IZBActionPtr& action, const std::string& groupName,
                                          TMessageGroupType groupType, TStatusTag statusTag)
{
  FGroupMsgStack.push_back(groupName);
  if (Posting())
    Post(TCoreActionStartMessageGroupMessage(action->GetObjectID(), action->GetRunCount(), ListObjectID(),
                                             ListInstance(), groupType, groupName, statusTag,
                                             action->GetHideActionFromLog()));
}

void TTargetRunner::SendEndMessageGroup(const IZBActionPtr& action, TStatusTag statusTag)
{
  std::string name;
  if (!FGroupMsgStack.empty()) {
    name = std::move(FGroupMsgStack.back());
    FGroupMsgStack.pop_back();
  }
  if (Posting())
    Post(TCoreActionEndMessageGroupMessage(action->GetObjectID(), name, action->GetRunCount(), ListObjectID(),
                                           ListInstance(), statusTag, action->GetHideActionFromLog()));
}

void TTargetRunner::SendTargetStartMessage()
{
  if (!FTarget || FTarget->GetIsPseudoActionList())
    return;
  if (!FIsAsync)
    FTarget->IncRunInstance();
  if (!Posting())
    return;
  std::string parentID;
  int parentInstance = 0;
  SplitParentInstance(FTarget->GetParentInstanceID(), parentID, parentInstance);
  Post(TCoreActionListStartMessage(ListObjectID(), ListTargetID(), ListInstance(), FTarget->GetListName(), parentID,
                                   parentInstance, FIsAsync));
}

void TTargetRunner::SendTargetEndMessage()
{
  UpdateCallStack(nullptr);
  if (!Posting() || !FTarget || FTarget->GetIsPseudoActionList())
    return;
  const bool result = FState->GetBuildStopped() ? FState->GetBuildStoppedResult() : static_cast<bool>(FRunResult);
  Post(TCoreActionListEndMessage(ListObjectID(), ListTargetID(), ListInstance(), FTarget->GetListName(), FIsAsync,
                                 result));
}

void TTargetRunner::SendTargetMessage(const std::string& text, TStatusTag tag)
{
  if (!Posting())
    return;
  std::string parentID;
  int parentInstance = 0;
  std::string name;
  if (FTarget) {
    SplitParentInstance(FTarget->GetParentInstanceID(), parentID, parentInstance);
    name = FTarget->GetListName();
  }
  Post(TCoreTargetStatusMessage(ListObjectID(), ListTargetID(), parentID, parentInstance, name, FIsAsync, tag, text));
}

void TTargetRunner::SendStartActionMessage(const IZBActionPtr& action)
{
  if (!Posting())
    return;
  const IZBActionPtr parent = action->GetParent();
  std::string parentID = action->GetParentActionID();
  if (parentID.empty() && parent && FTarget && FTarget->GetIsPseudoActionList())
    parentID = parent->GetObjectID();
  Post(TCoreActionStartMessage(action->GetObjectID(), action->GetRunCount(), action->GetImageIndex(),
                               ActionClassName(action), action->InternalGetActionName(), action->GetDescription(),
                               LogTitle(action, true), action->GetOriginalActionID(), action->GetActionStatus(),
                               action->GetHideActionFromLog(), parentID,
                               parent && !parent->GetIsRootAction() ? parent->GetRunCount() : 0, ListObjectID(),
                               ListTargetID(), ListInstance(), FIsAsync, action->GetIgnoreFailure()));
}

void TTargetRunner::SendEndActionMessage(const IZBActionPtr& action, bool result)
{
  if (!FTarget)
    AssertionFailure("ActionList is nil in SendEndActionMessage");
  if (!action)
    AssertionFailure("AAction is nil in SendEndActionMessage");
  if (!Posting())
    return;
  const TZBActionStatus status = action->GetActionStatus();
  const auto subType =
      action->GetActionType() == TZBActionType::atCatchAction && status == TZBActionStatus::bsCompleted
          ? TCoreEndActionMessageSubType::msExceptionHandled
          : TCoreEndActionMessageSubType::msNone;
  const IZBActionPtr parent = action->GetParent();
  Post(TCoreActionEndMessage(action->GetObjectID(), action->GetRunCount(), LogTitle(action, true),
                             action->GetOriginalActionID(), status, result, subType, action->GetParentActionID(),
                             parent && !parent->GetIsRootAction() ? parent->GetRunCount() : 0, ListObjectID(),
                             ListTargetID(), ListInstance(), action->GetHideActionFromLog()));
}

void TTargetRunner::SendActionChildrenDoneMessage(const IZBActionPtr& action, bool result)
{
  if (!FTarget)
    AssertionFailure("ActionList is nil in SendActionChildrenDoneMessage");
  if (!action)
    AssertionFailure("AAction is nil in SendActionChildrenDoneMessage");
  if (!Posting())
    return;
  const IZBActionPtr parent = action->GetParent();
  Post(TCoreActionChildrenDoneMessage(action->GetObjectID(), action->GetRunCount(), result,
                                      action->GetActionStatus(), action->GetOriginalActionID(), ListObjectID(),
                                      ListTargetID(), ListInstance(), LogTitle(action, true),
                                      action->GetParentActionID(),
                                      parent && !parent->GetIsRootAction() ? parent->GetRunCount() : 0,
                                      TCoreEndActionMessageSubType::msNone, TStatusTag::Information,
                                      action->GetHasChildErrors()));
}

void TTargetRunner::SendBreakPointMessage(const IZBActionPtr& action)
{
  if (!action)
    return;
  action->SetActionStatus(TZBActionStatus::bsBreak);
  if (Posting())
    Post(TCoreActionBreakPointMessage(action->GetOriginalActionID(), ListTargetID()));
}

void TTargetRunner::SendEndBreakPointMessage(const IZBActionPtr& action)
{
  if (action && Posting())
    Post(TCoreActionEndBreakPointMessage(action->GetOriginalActionID(), ListTargetID()));
}

void TTargetRunner::SendBuildPauseMessage()
{
  if (Posting())
    Post(TCoreBuildPauseMessage(0));
  SendBreakPointMessage(FNextAction);
}

void TTargetRunner::SendBuildContinueMessage()
{
  if (Posting())
    Post(TCoreBuildContinueMessage(0));
  SendEndBreakPointMessage(FNextAction);
}

void TTargetRunner::UpdateCallStack(const IZBActionPtr& action)
{
  if (action && !FCallStack.empty() && FCallStack.back() == action)
    return;
  while (!FCallStack.empty() && (!action || !FCallStack.back()->IsChildAction(action))) {
    const IZBActionPtr top = std::move(FCallStack.back());
    FCallStack.pop_back();
    SendActionChildrenDoneMessage(top, top->GetActionStatus() != TZBActionStatus::bsError);
  }
  if (action)
    FCallStack.push_back(action);
}

} // namespace Kavlo
