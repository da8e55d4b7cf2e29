/*
 * Keeps a stack of running targets above a base target, passes commands to the current one and
 * tells the host how things stand. Commands arrive as messages on the worker task, are checked
 * against the current target's state, and set the step mode before they go out. Nested runs push
 * their target, run to completion and hand the outcome to the target below. State changes flow
 * back through one handler into a summary, which is sent when its run facts change. Init must
 * supply the base target before commands have anything to act on while the stack is empty.
 * Separate locks guard the stack, the summary and the host's callbacks.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Base.h"
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.MainThread.h"

namespace Kavlo {

TStepper::TStepper() : FSendState(true) {}

// With a token of its own the stepper still keeps its summary up to date for GetSummaryState, but
// SendState sends nothing.
TStepper::TStepper(IRunCancellationTokenPtr ACancellationTokenOverride)
  : FCancellationTokenOverride(std::move(ACancellationTokenOverride)), FSendState(false)
{}

TStepper::~TStepper()
{
  Internal_Reset();
}

// The stack

void TStepper::PushTarget(const IStepperTargetPtr& value)
{
  // A null entry would hide the base target from CurrentTarget and be dereferenced in
  // UpdateStackTarget.
  if (!value)
    throw Exception("Nil target is being pushed on the stack!");
  std::lock_guard lock(FTargetStackLock);
  FTargetStack.push_back(value);
}

// Returns null on an empty stack; the base target is not part of the stack and is never popped.
IStepperTargetPtr TStepper::PopTarget()
{
  std::lock_guard lock(FTargetStackLock);
  if (FTargetStack.empty())
    return nullptr;
  IStepperTargetPtr top = std::move(FTargetStack.back());
  FTargetStack.pop_back();
  return top;
}

IStepperTargetPtr TStepper::PeekTarget()
{
  std::lock_guard lock(FTargetStackLock);
  return FTargetStack.empty() ? nullptr : FTargetStack.back();
}

int TStepper::TargetCount()
{
  std::lock_guard lock(FTargetStackLock);
  return static_cast<int>(FTargetStack.size());
}

// Gives the outcome of a finished nested run to the target now on top. With an empty stack nothing
// is updated, not even the base target.
void TStepper::UpdateStackTarget(bool ARunResult, bool AIsPaused, bool AIsBuildStopped, bool ABuildStoppedResult,
                                 bool AInterrupted, const std::string& AErrorMsg, const std::string& AErrorActionDesc)
{
  std::lock_guard lock(FTargetStackLock);
  if (!FTargetStack.empty())
    FTargetStack.back()->UpdateRunState(ARunResult, AIsPaused, AIsBuildStopped, ABuildStoppedResult, AInterrupted,
                                        AErrorMsg, AErrorActionDesc);
}

// The target that commands act on: the innermost nested run, or the base target when none runs.
// Null before Init and after Reset.
IStepperTargetPtr TStepper::CurrentTarget()
{
  std::lock_guard lock(FTargetStackLock);
  return FTargetStack.empty() ? FBaseTarget : FTargetStack.back();
}

bool TStepper::TryGetCurrentTarget(IStepperTargetPtr& ATarget)
{
  ATarget = CurrentTarget();
  return ATarget != nullptr;
}

void TStepper::Init(const IStepperTargetPtr& ABaseTarget)
{
  {
    std::lock_guard lock(FTargetStackLock);
    FBaseTarget = ABaseTarget;
  }
  if (!ABaseTarget)
    throw Platform::EArgumentNilException("ABaseTarget in TStepper.Init was passed as nil");
  const ISteppingTargetStatePtr state = ABaseTarget->GetStepState();
  state->SetOnStateChanged(StateChangedHandler());
  // Builds the first summary at once, so the host need not wait for the target's first change.
  OnBaseTarget_DebugStateChanged(state);
}

void TStepper::TargetUpdated()
{
  IStepperTargetPtr base;
  {
    std::lock_guard lock(FTargetStackLock);
    base = FBaseTarget;
  }
  if (base)
    OnBaseTarget_DebugStateChanged(base->GetStepState());
}

void TStepper::Reset()
{
  Internal_Reset();
}

void TStepper::Internal_Reset()
{
  // The base target is moved out under the lock and detached after it is released. A second call
  // finds no base target and does nothing more.
  IStepperTargetPtr base;
  {
    std::lock_guard lock(FTargetStackLock);
    FTargetStack.clear();
    base = std::move(FBaseTarget);
    FBaseTarget.reset();
  }
  // The old base target no longer reports here.
  if (base)
    base->GetStepState()->SetOnStateChanged(nullptr);
}

// Nested runs

void TStepper::ProcessCommands(const IStepperTargetPtr& ADebugTarget, TSteppingMode AStepMode,
                               const IZBActionPtr& AFirstAction)
{
  // From here on CurrentTarget is the nested target, so pause, stop and step messages reach it
  // until finish pops it.
  PushTarget(ADebugTarget);
  const ISteppingTargetStatePtr state = ADebugTarget->GetStepState();
  const TOnSteppingStateChanged previous = state->GetOnStateChanged();

  // These defaults describe a run ended by an exception: failed, with the build stopped. They are
  // overwritten below when the run returns normally.
  bool runResult = false;
  bool paused = false;
  bool buildStopped = true;
  bool buildStoppedResult = false;
  bool interrupted = false;
  std::string errorMsg;
  std::string errorActionDesc;
  const auto finish = [&] {
    // The pop must come first, so that the outcome goes to the caller's target and not to the one
    // that just ended. With A and B on the stack, B is popped and A is updated; with B alone, the
    // base target's state is just summarised again.
    PopTarget();
    UpdateStackTarget(runResult, paused, buildStopped, buildStoppedResult, interrupted, errorMsg, errorActionDesc);
    state->SetOnStateChanged(previous);
    // The state's last change (to stopped) notifies nobody: the host hears
    // how things stand now from here.
    if (const IStepperTargetPtr current = CurrentTarget())
      OnStackTarget_DebugStateChanged(current->GetStepState());
  };

  state->ResetErrors();
  state->SetOnStateChanged(StateChangedHandler());
  try {
    ADebugTarget->ProcessCommands(AsInterface<IStepper>(), AStepMode, AFirstAction);
  } catch (const ETargetParameterException&) {
    // A parameter error is passed on as a build that was not stopped but has a stopped result; the
    // run result stays false and the error texts stay empty.
    buildStopped = false;
    buildStoppedResult = true;
    finish();
    throw;
  } catch (...) {
    finish();
    throw;
  }
  // A step command leaves its mode set, so a nested run that ends while stepping over reports
  // paused to its parent. After a run or stop command the mode is None and paused is false.
  paused = FStepMode != TSteppingMode::None;
  buildStopped = state->GetBuildStopped();
  buildStoppedResult = state->GetBuildStoppedResult();
  runResult = state->GetRunResult();
  errorMsg = state->GetErrorMsgs();
  errorActionDesc = state->GetErrorActionDesc();
  interrupted = state->GetIsInteruptedStopped() || state->GetIsInteruptedStopping();
  finish();
}

// Summaries

TOnSteppingStateChanged TStepper::StateChangedHandler()
{
  // The owner, while it lives, keeps this stepper alive for the call.
  std::weak_ptr<TWeakReferencedObject> weak = weak_from_this();
  return [weak, this](const ISteppingTargetStatePtr& ASource) {
    if (const auto owner = weak.lock())
      OnStackTarget_DebugStateChanged(ASource);
  };
}

void TStepper::OnBaseTarget_DebugStateChanged(const ISteppingTargetStatePtr& ASource)
{
  OnStackTarget_DebugStateChanged(ASource);
}

void TStepper::OnStackTarget_DebugStateChanged(const ISteppingTargetStatePtr& ASource)
{
  // Built before the lock is taken, so the frequent updates that change nothing cost one atomic
  // load and no locking.
  TSummaryState next;
  next.Assign(ASource);
  // A run sends several updates an action, most of which change nothing.
  if (next.RunFacts() == FSummaryFacts.load(std::memory_order_acquire))
    return;
  std::lock_guard lock(FSummaryLock);
  // Two threads can both pass the first check with the same new facts. The first stores and sends
  // them; the second finds them here and leaves.
  if (next.RunFacts() == FSummaryState.RunFacts())
    return;
  FSummaryState = next;
  FSummaryFacts.store(next.RunFacts(), std::memory_order_release);
  SendState();
}

TSummaryState TStepper::GetSummaryState()
{
  std::lock_guard lock(FSummaryLock);
  return FSummaryState;
}

// Sends a copy of the summary; called with FSummaryLock held, so the copies
// reach the channel in the order of the changes.
void TStepper::SendState()
{
  if (!FSendState)
    return;
  try {
    if (const TWorkerTaskPtr task = FTask.lock())
      task->Comm()->Send(ReplyState, std::make_shared<TSummaryState>(FSummaryState));
  } catch (...) {
    // A summary that cannot be sent is dropped; the next one catches up.
  }
}

// The task

TWorkerTaskPtr TStepper::CreateOmniTask(const std::string& AName)
{
  // The task's handler holds the stepper weakly, so the task does not keep it alive; messages that
  // arrive after it is gone are dropped.
  std::weak_ptr<TWeakReferencedObject> weak = weak_from_this();
  auto task = std::make_shared<TWorkerTask>(
    AName,
    [weak](TTaskMessage& message) {
      if (const auto self = std::dynamic_pointer_cast<TStepper>(weak.lock()))
        self->HandleMessage(message);
    },
    std::make_shared<TRunCancellationToken>());
  task->SetTimer(PumpIntervalMs, MsgPump);
  // Held weakly: the caller must keep the returned task. Once it is gone, SendState sends nothing
  // and GetCancellationToken has no task to ask.
  FTask = task;
  return task;
}

// The override wins over the task's token. Null when there is neither an override nor a living
// task, so callers must check.
IRunCancellationTokenPtr TStepper::GetCancellationToken()
{
  if (FCancellationTokenOverride)
    return FCancellationTokenOverride;
  const TWorkerTaskPtr task = FTask.lock();
  return task ? task->CancellationToken() : nullptr;
}

void TStepper::HandleMessage(TTaskMessage& message)
{
  switch (message.ID) {
  case MsgRun:
    OnMessageRun();
    break;
  case MsgStepInto:
    OnMessageStepInto();
    break;
  case MsgStepOver:
    OnMessageStepOver();
    break;
  case MsgPause:
    OnMessagePause();
    break;
  case MsgStop:
    OnMessageStop();
    break;
  case MsgTerminate:
    OnMessageTerminate();
    break;
  case MsgSkipPauseInterval:
    OnMessageSkipPauseInterval();
    break;
  default:
    break; // the pump and unknown IDs
  }
}

// Finds the current target and asks its state whether the command is allowed. The rule is not
// evaluated without a target. ATarget may be set even when the answer is false, so go by the
// result.
bool TStepper::Internal_Can(bool (ISteppingTargetState::*rule)(), IStepperTargetPtr& ATarget)
{
  return TryGetCurrentTarget(ATarget) && (*ATarget->GetStepState().*rule)();
}

void TStepper::OnMessageRun()
{
  IStepperTargetPtr target;
  if (!Internal_Can(&ISteppingTargetState::CanRun, target))
    return;
  // The mode is set before the command is sent, so a target that asks GetStepMode while handling
  // it sees the new mode. A refused command leaves the old mode in place.
  FStepMode = TSteppingMode::None;
  target->SendRunCommand();
}

void TStepper::OnMessageStepInto()
{
  IStepperTargetPtr target;
  if (!Internal_Can(&ISteppingTargetState::CanStepInto, target))
    return;
  FStepMode = TSteppingMode::SteppingInto;
  target->SendStepIntoCommand();
}

void TStepper::OnMessageStepOver()
{
  IStepperTargetPtr target;
  if (!Internal_Can(&ISteppingTargetState::CanStepOver, target))
    return;
  FStepMode = TSteppingMode::SteppingOver;
  target->SendStepOverCommand();
}

void TStepper::OnMessagePause()
{
  IStepperTargetPtr target;
  if (!Internal_Can(&ISteppingTargetState::CanPause, target))
    return;
  FStepMode = TSteppingMode::None;
  target->InteruptWithPause();
}

void TStepper::OnMessageStop()
{
  IStepperTargetPtr target;
  if (!Internal_Can(&ISteppingTargetState::CanStop, target))
    return;
  FStepMode = TSteppingMode::None;
  target->InteruptWithStop();
}

void TStepper::OnMessageTerminate()
{
  IStepperTargetPtr target;
  if (!Internal_Can(&ISteppingTargetState::CanTerminateAction, target))
    return;
  FStepMode = TSteppingMode::None;
  target->InteruptWithTerminateAction();
}

void TStepper::OnMessageSkipPauseInterval()
{
  IStepperTargetPtr target;
  if (!Internal_Can(&ISteppingTargetState::CanSkipPauseInterval, target))
    return;
  FStepMode = TSteppingMode::None;
  target->InteruptWithSkipPauseInterval();
}

TSteppingMode TStepper::GetStepMode()
{
  return FStepMode;
}

// The host

void TStepper::InternalSync(const std::function<void()>& AMethod)
{
  // On the main thread the method runs directly: queueing it and then waiting would block the very
  // thread that has to run it.
  if (Platform::IsMainThread()) {
    AMethod();
    return;
  }
  auto call = std::make_shared<Platform::TMainThreadCall>(AMethod);
  Platform::QueueMainThreadCall(call);
  // Blocks until the main thread has made the call, which is why callers may capture locals by
  // reference. Don't call this while holding a lock that the main thread may need.
  call->WaitFor();
}

bool TStepper::OpenProject(IZBApplicationInstancePtr& AProjectInstance, const std::string& AProjectFile,
                           const IZBApplicationInstancePtr& AParentInstance, bool AUseLogFile, bool hookNamespace)
{
  // GetOnOpenProject copies the callback under its lock and the call is made without it, so the
  // host may replace the callback meanwhile.
  const TOnOpenProject callback = GetOnOpenProject();
  if (!callback)
    return false;
  IZBApplicationInstancePtr opened;
  InternalSync([&] { opened = callback(AProjectFile, AParentInstance, AUseLogFile, hookNamespace); });
  // On failure AProjectInstance keeps its old value.
  if (!opened)
    return false;
  AProjectInstance = opened;
  return true;
}

bool TStepper::ReleaseProject(const IZBApplicationInstancePtr& AAppInstance,
                              const IZBApplicationInstancePtr& AParentInstance)
{
  const TOnReleaseProject callback = GetOnReleaseProject();
  if (!callback)
    return false;
  bool released = false;
  InternalSync([&] {
    // A missing instance is passed to the host as an empty file name.
    released = callback(AAppInstance ? AAppInstance->GetProjectFileName() : std::string(),
                        AParentInstance ? AParentInstance->GetProjectFileName() : std::string());
  });
  return released;
}

void TStepper::ProjectReady(const IZBApplicationInstancePtr& AAppInstance)
{
  if (const TOnProjectReady callback = GetOnProjectReady())
    InternalSync([&] { callback(AAppInstance); });
}

TOnOpenProject TStepper::GetOnOpenProject()
{
  std::lock_guard lock(FCallbackLock);
  return FOnOpenProject;
}

void TStepper::SetOnOpenProject(const TOnOpenProject& value)
{
  std::lock_guard lock(FCallbackLock);
  FOnOpenProject = value;
}

TOnReleaseProject TStepper::GetOnReleaseProject()
{
  std::lock_guard lock(FCallbackLock);
  return FOnReleaseProject;
}

void TStepper::SetOnReleaseProject(const TOnReleaseProject& value)
{
  std::lock_guard lock(FCallbackLock);
  FOnReleaseProject = value;
}

TOnProjectReady TStepper::GetOnProjectReady()
{
  std::lock_guard lock(FCallbackLock);
  return FOnProjectReady;
}

void TStepper::SetOnProjectReady(const TOnProjectReady& value)
{
  // The host may set a callback while the task thread reads it, hence the lock. Setting an empty
  // one makes ProjectReady do nothing.
  std::lock_guard lock(FCallbackLock);
  FOnProjectReady = value;
}

} // namespace Kavlo
