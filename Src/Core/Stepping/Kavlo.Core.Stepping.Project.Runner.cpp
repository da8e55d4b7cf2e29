/*
 * Drives a stepper task for a host: Init starts the task, SetProject makes a project task over it,
 * and the run methods post commands to it. Replies come back through the monitor when the host
 * calls Pump; they update FState, which in turn decides whether further commands are posted at
 * all. A run request and the cancellation token are tracked together, so that Stop reaches a run
 * that was posted but has not reported yet. Init has to come before the commands, and
 * EndController before the stepper is let go.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Task.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"
#include "Platform/Kavlo.Platform.MainThread.h"

namespace Kavlo {

// Both callbacks hold a bare this, which works because the runner owns the monitor and cannot be
// copied.
TProjectRunner::TProjectRunner()
  : FMonitor(
      std::make_unique<TTaskMonitor>([this](const TWorkerTaskPtr&, TTaskMessage& message) { OnTaskMessage(message); },
                                     [this](const TWorkerTaskPtr& task) { OnTaskTerminated(task); }))
{}

// The host may keep the stepper longer than this runner, so the callbacks that captured this are
// taken out, after the task that could call them has ended.
TProjectRunner::~TProjectRunner()
{
  EndController();
  if (FStepper) {
    FStepper->SetOnOpenProject(nullptr);
    FStepper->SetOnReleaseProject(nullptr);
    FStepper->SetOnProjectReady(nullptr);
    FStepper->Reset();
  }
}

void TProjectRunner::CheckInit()
{
  if (!FStepper)
    throw EProjectRunnerException(
      "Init needs to be called before interacting with the Project Runner. The stepper has not been initialise.");
}

void TProjectRunner::Init(const IStepperPtr& ADebugStepper)
{
  if (FStepper)
    throw EProjectRunnerException("Init can only be called once for the project runner.");
  const auto stepper = std::dynamic_pointer_cast<TStepper>(ADebugStepper);
  if (!stepper)
    throw EProjectRunnerException("The debug stepper passed to TProjectRunner is not an omni thread worker.");
  FStepper = stepper;
  FStepper->SetOnOpenProject([this](const std::string& file, const IZBApplicationInstancePtr& parent, bool useLog,
                                    bool hook) { return DebuggerOnOpenProject(file, parent, useLog, hook); });
  FStepper->SetOnReleaseProject([this](const std::string& file, const std::string& parentFile) {
    return DebuggerOnReleaseProject(file, parentFile);
  });
  // The project callbacks are in place before the task starts, so a run cannot meet a stepper
  // without them.
  FStepper->SetOnProjectReady([this](const IZBApplicationInstancePtr& app) { DebuggerOnProjectReady(app); });
  FDebugController = FStepper->CreateOmniTask("ProjectRunner");
  if (!FDebugController)
    throw EProjectRunnerException("The ProjectRunner could not create a controller for the stepper.");
  // Monitored before it runs, so that its first reply already has a receiver.
  FMonitor->Monitor(FDebugController);
  FState.FHasController = true;
  FDebugController->Run();
}

void TProjectRunner::SetProject(const IZBApplicationInstancePtr& AAppInstance, const IZBProjectPtr& AProject)
{
  CheckInit();
  // Dropped first, so commands are refused while the tasks are exchanged, and stay refused when an
  // argument is null.
  FState.FHasProject = false;
  FStepper->Reset();
  FProjectRunnerTask.reset();
  if (!AAppInstance || !AProject || !FDebugController)
    return;
  FProjectRunnerTask =
    CreateProjectRunnerTask(FStepper, FDebugController->Comm(), FDebugController->CancellationToken());
  // The task hands its switches to the target runner it builds in its own SetProject, so they are
  // set before that call.
  if (FEnableScriptDebugger)
    FProjectRunnerTask->SetEnableScriptDebugger(*FEnableScriptDebugger);
  if (FEnableBreakPoints)
    FProjectRunnerTask->SetEnableBreakPoints(*FEnableBreakPoints);
  FProjectRunnerTask->SetProject(AAppInstance, AProject);
  FStepper->Init(FProjectRunnerTask);
  FState.FHasProject = true;
}

// The order of the IDs is kept and is the order of the runs. A null application or one without a
// project leaves the choice empty, and the next run then takes the start list.
void TProjectRunner::SetTargetsToRun(const IZBApplicationInstancePtr& AAppInstance,
                                     const std::vector<std::string>& ATargetsToRun)
{
  FTargetsToRun.clear();
  const IZBProjectPtr project = AAppInstance ? AAppInstance->GetProject() : nullptr;
  if (!project)
    return;
  for (const std::string& id : ATargetsToRun)
    if (const ITargetPtr list = project->GetActionLists()->GetListByTargetID(id))
      FTargetsToRun.push_back(list);
}

// StartWith tests only FSelectionList, so an empty choice of actions has to null it, whatever list
// was passed.
void TProjectRunner::SetActionsToRun(const ITargetPtr& AActionList, const std::vector<IZBActionPtr>& AActions,
                                     bool AIncludeChildren)
{
  FSelectionList = AActions.empty() ? nullptr : AActionList;
  FActionsToRun = AActions;
  FIncludeChildren = AIncludeChildren;
}

void TProjectRunner::SetEnableScriptDebugger(bool value)
{
  FEnableScriptDebugger = value;
  if (FProjectRunnerTask)
    FProjectRunnerTask->SetEnableScriptDebugger(value);
}

void TProjectRunner::SetParamValues(const ITargetParamValueListPtr& values)
{
  FParamValues = values;
}

void TProjectRunner::SetEnableBreakPoints(bool value)
{
  FEnableBreakPoints = value;
  if (FProjectRunnerTask)
    FProjectRunnerTask->SetEnableBreakPoints(value);
}

bool TProjectRunner::GetEnableBreakPoints() const
{
  return FProjectRunnerTask ? FProjectRunnerTask->GetEnableBreakPoints() : FEnableBreakPoints.value_or(false);
}

// A setup is made only when none is pending: a paused run still has its setup and simply gets the
// next command, while a finished run has lost it in CommandProcessingCompleted.
void TProjectRunner::StartWith(std::uint32_t command, bool (ISteppingTargetState::*accepts)())
{
  CheckInit();
  // This also implies that a project and a controller are there, so the project task and the
  // controller are used below without a null check.
  if (!FState.CanProcessCommands())
    return;
  if (!FProjectRunnerTask->SetupDone()) {
    // Selected actions go before selected lists, and both go before the project's start list.
    if (FSelectionList) {
      // The task signals an empty selection by leaving SetupDone false, which is turned into an
      // exception here before a command is posted.
      FProjectRunnerTask->SetupForRunSelected(FSelectionList, FActionsToRun, FIncludeChildren);
      if (!FProjectRunnerTask->SetupDone())
        throw EProjectRunnerException("The selected actions hold nothing to run.");
    } else if (FTargetsToRun.empty())
      FProjectRunnerTask->SetupForRun();
    else
      FProjectRunnerTask->SetupForRunTargets(FTargetsToRun);
    FProjectRunnerTask->SetParamValues(FParamValues);
  }
  // What the stepper will find when it takes the command: a command it
  // drops starts no run, and no reply 20 would end the request.
  if (const IStepperTargetPtr target = FStepper->CurrentTarget(); target && (*target->GetStepState().*accepts)())
    FRunRequested = true;
  FDebugController->Post(command);
}

void TProjectRunner::Run()
{
  StartWith(TStepper::MsgRun, &ISteppingTargetState::CanRun);
}

void TProjectRunner::StepInto()
{
  StartWith(TStepper::MsgStepInto, &ISteppingTargetState::CanStepInto);
}

void TProjectRunner::StepOver()
{
  StartWith(TStepper::MsgStepOver, &ISteppingTargetState::CanStepOver);
}

void TProjectRunner::Pause()
{
  CheckInit();
  if (FState.CanProcessCommands())
    FDebugController->Post(TStepper::MsgPause);
}

void TProjectRunner::Stop()
{
  CheckInit();
  if (!FState.CanProcessCommands())
    return;
  // Only a run in progress takes the token back (reply 20); an idle stepper
  // would leave it signalled and cancel the next run at once. A run asked
  // for is in progress before its first summary comes, and the stepper may
  // drop the message then: the token stops it before its first action. The
  // token goes first: an included run that ends on the message must find
  // its include action's run cancelled, or the action would retry it.
  if (FRunRequested || FState.CanStop())
    FDebugController->CancellationToken()->Signal();
  FDebugController->Post(TStepper::MsgStop);
}

void TProjectRunner::TerminateAction()
{
  CheckInit();
  if (FState.CanProcessCommands())
    FDebugController->Post(TStepper::MsgTerminate);
}

void TProjectRunner::SkipPauseInterval()
{
  CheckInit();
  if (FState.CanProcessCommands())
    FDebugController->Post(TStepper::MsgSkipPauseInterval);
}

// Safe to reach twice, as after Shutdown and again from the destructor: the second call finds no
// controller and returns.
void TProjectRunner::EndController()
{
  if (!FDebugController)
    return;
  FDebugController->CancellationToken()->Signal();
  // A running action that watches for stop ends at once.
  FDebugController->Post(TStepper::MsgStop);
  FDebugController->RequestTerminate();
  // The run may be waiting for a call it handed to the main thread. Waiting in short turns and
  // serving those calls in between lets it finish; one long wait on the main thread would block
  // both sides.
  while (!FDebugController->WaitFor(10))
    if (Platform::IsMainThread())
      Platform::CheckSynchronize();
  FMonitor->Detach(FDebugController);
  FDebugController.reset();
  // From here on the state answers false to its Can questions, so later commands do nothing.
  FState.FHasController = false;
}

void TProjectRunner::Shutdown()
{
  CheckInit();
  EndController();
}

void TProjectRunner::Pump()
{
  if (Platform::IsMainThread())
    Platform::CheckSynchronize();
  FMonitor->Pump();
}

void TProjectRunner::ProjectTargetUpdated()
{
  if (FStepper)
    FStepper->TargetUpdated();
}

bool TProjectRunner::GetRunResult()
{
  return FProjectRunnerTask && FProjectRunnerTask->GetRunResult();
}

void TProjectRunner::OnTaskMessage(TTaskMessage& message)
{
  switch (message.ID) {
  case TStepper::ReplyCompleted:
    // Reset before the host hears of the end, so a run started from OnCompleted keeps its own
    // request.
    FRunRequested = false;
    HandleCommandProcessingCompleted();
    break;
  case TStepper::ReplyState:
    FState.SetProjectState(*std::any_cast<std::shared_ptr<TSummaryState>&>(message.Payload));
    break;
  case TStepper::ReplyException:
    // Thrown here so that it leaves through Pump on the host's thread.
    std::rethrow_exception(std::any_cast<std::exception_ptr&>(message.Payload));
  default:
    break;
  }
}

// Takes over the exception that ended the task itself, as opposed to one of a run, which comes as
// a ReplyException.
void TProjectRunner::OnTaskTerminated(const TWorkerTaskPtr& task)
{
  if (const std::exception_ptr fatal = task->DetachException())
    std::rethrow_exception(fatal);
}

void TProjectRunner::HandleCommandProcessingCompleted()
{
  if (OnCompleted)
    OnCompleted(*this);
  // The handler may have called Shutdown, which leaves no controller and so no token to clear.
  if (FDebugController)
    FDebugController->CancellationToken()->Clear();
}

IZBApplicationInstancePtr TProjectRunner::DebuggerOnOpenProject(const std::string& /*AProjectFile*/,
                                                                const IZBApplicationInstancePtr& /*AParentInstance*/,
                                                                bool /*AUseLogFile*/, bool /*hookNamespace*/)
{
  return nullptr;
}

bool TProjectRunner::DebuggerOnReleaseProject(const std::string& /*AProjectFile*/,
                                              const std::string& /*AParentProjectFile*/)
{
  return false;
}

void TProjectRunner::DebuggerOnProjectReady(const IZBApplicationInstancePtr& /*AAppInstance*/) {}

std::shared_ptr<TProjectTask>
TProjectRunner::CreateProjectRunnerTask(const IStepperPtr& AStepper, const TTaskChannelPtr& AThreadReplyChannel,
                                        const IRunCancellationTokenPtr& ACancellationToken)
{
  return std::make_shared<TProjectTask>(AStepper, AThreadReplyChannel, ACancellationToken);
}

} // namespace Kavlo
