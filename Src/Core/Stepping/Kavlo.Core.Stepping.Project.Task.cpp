/*
 * Runs one project for the stepper: a setup fixes the list and action to start with, a command
 * starts a child task, and that task comes back through the HandleCommand methods to drive the
 * target runner. Selected actions run as copies in a temporary list over a project proxy, and the
 * real project is put back afterwards. A build may span several lists, so its failure and first
 * error are kept here and not in the runner, which is reset for each list. FBuildOpen pairs the
 * start and end messages, and FSetupDone is dropped after each run.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Task.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Project/Kavlo.Core.Project.Proxy.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.ActionExceptionStack.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyRunner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.FileNames.h"

#include <algorithm>
#include <utility>

namespace Kavlo {

namespace {

constexpr const char* InvalidStateText = "Invalid ActionListRunner state when TDebuggerWorker.DoRun Called. ";

// Both states count as an end, so a paused or running target gives false.
bool StoppedOrFinished(const ISteppingTargetStatePtr& state)
{
  return state->GetIsStopped() || state->GetIsFinished();
}

// Gives nullptr for a null list as well as for one without an executable action; callers treat
// both as nothing to run.
IZBActionPtr FirstActionOf(const ITargetPtr& list)
{
  return list ? list->GetRootAction()->GetFirstExcutableChildAction() : nullptr;
}

// The copy runs for the action: each copied action passes its status, run
// count and loop state on to its twin in the selection.
void InjectTree(const IZBActionPtr& copy, const IZBActionPtr& source)
{
  copy->Inject(source);
  // A copy made without children has fewer than its source. With 0 against 3 only the action
  // itself is paired, and the smaller count keeps both indexes in range.
  const int count = std::min(copy->GetChildActionCount(), source->GetChildActionCount());
  for (int index = 0; index < count; ++index)
    InjectTree(copy->GetChildAction(index), source->GetChildAction(index));
}

void AddCopy(const IZBActionPtr& action, bool includeChildren, const ISerializablePtr& project,
             const IZBActionPtr& root)
{
  // Cloned for the proxy project and linked to its source before it joins the temporary list, so
  // the list does not hold an unlinked copy.
  const IZBActionPtr copy = action->CloneAction(includeChildren, project, false);
  InjectTree(copy, action);
  copy->SetParent(root);
}

} // namespace

TProjectTask::TProjectTask(const IStepperPtr& AStepper, TTaskChannelPtr AThreadReplyChannel,
                           IRunCancellationTokenPtr ACancellationToken)
  : FThreadReplyChannel(std::move(AThreadReplyChannel)),
    FCancellationToken(std::move(ACancellationToken)),
    FBuildStartTime(Platform::Now()),
    FStepper(AStepper)
{}

TProjectTask::~TProjectTask()
{
  // A selection that never ran leaves the real project's lists as they were.
  if (FOriginalProject && FSelectionList)
    try {
      FOriginalProject->GetActionLists()->PopTarget(FSelectionList);
    } catch (...) {
      // Reported and not passed on, because an exception leaving a destructor would end the
      // program.
      ReportCurrentException("The project's action lists could not be restored: ");
    }
}

void TProjectTask::SetProject(const IZBApplicationInstancePtr& AAppInstance, const IZBProjectPtr& AProject)
{
  // The arguments may be this task's own fields, which are dropped first.
  const IZBApplicationInstancePtr application = AAppInstance;
  // Copied as well, since FProject is reset on the next line and a caller may have passed that
  // very field.
  const IZBProjectPtr project = AProject;
  FProject.reset();
  FApplication.reset();
  FRunFromAction.reset();
  FRunFromActionList.reset();
  // The old runner goes even when the new arguments are null, so a task without a project has no
  // runner either; the other methods test for that.
  FTargetRunner.reset();
  if (!application || !project)
    return;
  FProject = project;
  FApplication = application;
  FTargetRunner = std::make_shared<TTargetDependencyRunner>(application, FStepper.lock(), nullptr,
                                                            project->GetVariables(), nullptr, nullptr);
  // The runner belongs to this task, so a strong pointer in its callback would form a cycle and
  // neither would be freed. Once the task is gone the callback does nothing.
  std::weak_ptr<TWeakReferencedObject> weak = weak_from_this();
  FTargetRunner->SetSyncMethod([weak](const std::function<void()>& method) {
    if (const auto self = std::dynamic_pointer_cast<TProjectTask>(weak.lock()))
      self->InternalSync(method);
  });
  FTargetRunner->SetProject(project);
  FTargetRunner->SetTarget(project->GetActionLists()->GetStartActionList());
  // Needs the target set just before, as the first action is looked up in it.
  FTargetRunner->TrySetNextActionToFirstAction();
  FTargetRunner->SetScriptDebuggerEnable(FEnableScriptDebugger);
  FTargetRunner->SetEnableBreakPoints(FEnableBreakPoints);
}

// Drops the setup too, so the next run has to be set up again. Runner, project and variables are
// each skipped when absent.
void TProjectTask::Reset()
{
  FSetupDone = false;
  if (FTargetRunner)
    FTargetRunner->Reset();
  if (FProject)
    FProject->ResetBuildStatus();
  // These four variables start again at 0, so a new run does not add to the values of the last
  // one.
  if (const IVariableNameSpacePtr variables = FApplication ? FApplication->GetVariableNameSpace() : nullptr)
    for (const char* name : {"IGNOREDERRORS", "ERRORCOUNT", "QVIGNOREDRUNERRORS", "QVRUNERRORS"})
      variables->SetVariableValue(name, Platform::Variant(0));
}

// Setups

void TProjectTask::Setup(const ITargetPtr& list, const IZBActionPtr& action, TProjectStartMode mode, bool pausedToo)
{
  // The new start is taken only while the runner is stopped, or paused when pausedToo allows it.
  // Otherwise the former list, action and mode stay, so a run in progress is not redirected.
  if (FTargetRunner) {
    const ISteppingTargetStatePtr state = FTargetRunner->GetStepState();
    if (state->GetIsStopped() || (pausedToo && state->GetIsPaused())) {
      FRunFromActionList = list;
      FRunFromAction = action;
      FTargetsToRun.clear();
      FStartMode = mode;
      FIsAutoBuild = false;
    }
  }
  // Set even when the new start was not taken: the command then goes on with what is already
  // there.
  FSetupDone = true;
}

void TProjectTask::SetupForRun()
{
  const ITargetPtr start = FProject ? FProject->GetActionLists()->GetStartActionList() : nullptr;
  Setup(start, FirstActionOf(start), TProjectStartMode::smRun, true);
}

void TProjectTask::SetupForRunTargets(const std::vector<ITargetPtr>& ATargetsToRun)
{
  // The run starts at the first of the lists, whatever the start list holds.
  if (ATargetsToRun.empty()) {
    SetupForRun();
    return;
  }
  Setup(ATargetsToRun.front(), FirstActionOf(ATargetsToRun.front()), TProjectStartMode::smRun, true);
  // Setup may have declined the new start and has cleared the lists if it took it, so the whole
  // set is stored only when the run-from list is the first of them.
  if (FRunFromActionList == ATargetsToRun.front())
    FTargetsToRun = ATargetsToRun;
}

void TProjectTask::SetupForStepInto()
{
  SetupForRun();
}

void TProjectTask::SetupForStepOver()
{
  SetupForRun();
}

// Takes effect on a stopped runner only; a paused run keeps its place, unlike with SetupForRun.
void TProjectTask::SetupForRunFrom(const ITargetPtr& AActionList, const IZBActionPtr& AAction)
{
  Setup(AActionList, AAction, TProjectStartMode::smStartFromAction, false);
}

void TProjectTask::SetupForRunActionList(const ITargetPtr& AActionList)
{
  Setup(AActionList, FirstActionOf(AActionList), TProjectStartMode::smRunSelectedAction, false);
}

void TProjectTask::SetupForRunRestart(const ITargetPtr& AActionList, const IZBActionPtr& AAction)
{
  Setup(AActionList, AAction, TProjectStartMode::smRunSelectedAction, false);
}

// Puts copies of the actions into a list of its own and pushes that list onto a proxy of the
// project. From SetProject on, FProject is the proxy and FOriginalProject the real one, until
// RestoreOriginalProject undoes both. SetupDone stays false when the copies hold nothing
// executable.
void TProjectTask::SetupForRunSelected(const ITargetPtr& AActionList, const std::vector<IZBActionPtr>& ASelectedActions,
                                       bool IncludeChildren)
{
  FTargetsToRun.clear();
  // A selection set up before and never run gives way to this one.
  RestoreOriginalProject(false);
  if (!FProject) {
    FSetupDone = true;
    return;
  }
  const auto proxy = std::make_shared<TProjectProxy>(FProject);
  // Saved before SetProject, which overwrites FProject with the proxy.
  FOriginalProject = FProject;
  SetProject(FApplication, proxy);
  // SetProject has just dropped the run-from list, so it is filled only here; a null AActionList
  // therefore ends in the exception below.
  if (FTargetRunner->GetStepState()->GetIsStopped()) {
    FRunFromAction.reset();
    FSelectedActions = ASelectedActions;
    FIncludeChildren = IncludeChildren;
    FRunFromActionList = AActionList;
    FIsAutoBuild = false;
  }
  if (!FRunFromActionList) {
    RestoreOriginalProject(false);
    throw Exception("Action List is nil in TDebuggerWorker.RunSelection");
  }
  FApplication->SetEntryActionListID(FRunFromActionList->GetID());

  const ITargetPtr list = TCoreIoC::Resolve<ITarget>();
  try {
    list->SetProject(proxy);
    // The temporary list takes over the IDs of the list the actions came from, so the run goes
    // under that list's identity.
    list->SetID(FRunFromActionList->GetID());
    list->SetTargetID(FRunFromActionList->GetTargetID());
    list->SetParentInstanceID(FRunFromActionList->GetParentInstanceID());
    list->SetListName(FIncludeChildren ? "Select Actions and Children" : "Select Actions");
    const IZBActionPtr root = list->GetRootAction();
    const auto project = std::static_pointer_cast<ISerializable>(proxy);
    for (const IZBActionPtr& action : FSelectedActions) {
      AddCopy(action, FIncludeChildren, project, root);
      // A Try needs its other parts to work. Selecting just the Try of a Try, Catch, End block
      // puts three copies under the root, in that order.
      if (action->GetActionType() != TZBActionType::atTryAction)
        continue;
      // The frame is used only for its search through the siblings; it is not pushed on a stack.
      const auto frame = std::make_shared<TZBExceptionFrame>(action);
      for (const IZBActionPtr& block : {frame->GetCatchAction(), frame->GetFinallyAction(), frame->GetEndAction()})
        if (block)
          AddCopy(block, FIncludeChildren, project, root);
    }
    proxy->GetActionLists()->PushTarget(list);
  } catch (...) {
    // FSelectionList is still unset at this point, so the restore puts the project back without
    // popping a list.
    RestoreOriginalProject(false);
    throw;
  }
  // Remembered only after the push has succeeded, because a set FSelectionList means that there is
  // a list to pop.
  FSelectionList = list;

  const IZBActionPtr first = FirstActionOf(list);
  if (!first) {
    // Nothing to run: the real project stays as it was.
    RestoreOriginalProject(false);
    // SetupDone is false now, which tells the caller that the selection was empty.
    return;
  }
  FRunFromActionList = list;
  FRunFromAction = first;
  FStartMode =
    IncludeChildren ? TProjectStartMode::smRunSelectedActionAndChildren : TProjectStartMode::smRunSelectedAction;
  FSetupDone = true;
}

// Undoes SetupForRunSelected and does nothing when no selection is set up. ARunEnded is false when
// the selection is discarded without a run, and then no end message or result is taken from the
// runner.
void TProjectTask::RestoreOriginalProject(bool ARunEnded)
{
  if (!FOriginalProject)
    return;
  if (ARunEnded && FTargetRunner) {
    const ISteppingTargetStatePtr state = FTargetRunner->GetStepState();
    if (state->GetIsStopped()) {
      // Sent while FProject and the runner still belong to the selection. If the build was closed
      // before, FBuildOpen makes this do nothing.
      SendEndMessage(state->GetRunResult(), state->GetBuildStopped(), "", 0, state);
      FTargetRunner->SetTarget(nullptr);
      for (const IZBActionPtr& action : FSelectedActions)
        action->LoadDynamicProperties();
    }
    // The runner over the proxy goes with it: the build keeps its result.
    if (!state->GetRunResult())
      FBuildFailed = true;
  }
  // Both fields are emptied before the pop, so neither a later call nor the destructor can pop the
  // list a second time.
  const IZBProjectPtr original = std::exchange(FOriginalProject, nullptr);
  const ITargetPtr selection = std::exchange(FSelectionList, nullptr);
  if (selection)
    original->GetActionLists()->PopTarget(selection);
  // Builds a fresh runner over the real project and drops the run-from list and action, which
  // pointed into the temporary list.
  SetProject(FApplication, original);
  FSelectedActions.clear();
  FSetupDone = false;
}

bool TProjectTask::SetupDone()
{
  return FSetupDone;
}

// Flags

void TProjectTask::SetEnableBreakPoints(bool value)
{
  FEnableBreakPoints = value;
  if (FTargetRunner)
    FTargetRunner->SetEnableBreakPoints(value);
}

bool TProjectTask::GetEnableBreakPoints()
{
  return FEnableBreakPoints;
}

void TProjectTask::SetEnableScriptDebugger(bool value)
{
  FEnableScriptDebugger = value;
  if (FTargetRunner)
    FTargetRunner->SetScriptDebuggerEnable(value);
}

void TProjectTask::SetIsAutoBuild(bool value)
{
  FIsAutoBuild = value;
}

bool TProjectTask::GetIsAutoBuild()
{
  return FIsAutoBuild;
}

// Stepper target

bool TProjectTask::GetRunResult()
{
  // The nested result covers the runner's present list only. If the first of two lists fails and
  // the second succeeds, FBuildFailed still makes the build fail.
  return TDebugTargetNested::GetRunResult() && !FBuildFailed;
}

ITargetParamValueListPtr TProjectTask::GetParamValues()
{
  return FTargetRunner ? FTargetRunner->GetParamValues() : nullptr;
}

void TProjectTask::SetParamValues(const ITargetParamValueListPtr& params)
{
  if (FTargetRunner)
    FTargetRunner->SetParamValues(params);
}

bool TProjectTask::TrySetNextActionToFirstAction()
{
  // Without a runner there is no action to place, which counts as success.
  return FTargetRunner ? FTargetRunner->TrySetNextActionToFirstAction() : true;
}

IStepperTargetPtr TProjectTask::NestedDebugTarget()
{
  return FTargetRunner ? FTargetRunner->GetDebugTarget() : nullptr;
}

void TProjectTask::InternalSync(const std::function<void()>& AMethod)
{
  // Without a stepper the method is dropped and not run here.
  if (const IStepperPtr stepper = FStepper.lock())
    stepper->InternalSync(AMethod);
}

// While a run task is up the command goes to the nested target; otherwise it starts that task. The
// two step commands below follow the same rule.
void TProjectTask::SendRunCommand()
{
  if (FRunning)
    TDebugTargetNested::SendRunCommand();
  else
    EnsureCommandProcessorUp(TSteppingMode::None);
}

void TProjectTask::SendStepIntoCommand()
{
  if (FRunning)
    TDebugTargetNested::SendStepIntoCommand();
  else
    EnsureCommandProcessorUp(TSteppingMode::SteppingInto);
}

void TProjectTask::SendStepOverCommand()
{
  if (FRunning)
    TDebugTargetNested::SendStepOverCommand();
  else
    EnsureCommandProcessorUp(TSteppingMode::SteppingOver);
}

// The run task

void TProjectTask::EnsureCommandProcessorUp(TSteppingMode ASteppingMode)
{
  if (FRunning)
    return;
  // Has to be called from within a worker task, because the run becomes a child of it. The check
  // comes before FRunning is set, so a failed call does not leave the task marked as running.
  TWorkerTask* const worker = TWorkerTask::Current();
  const IStepperPtr stepper = FStepper.lock();
  if (!worker || !stepper)
    throw Exception("Assertion failure");
  // Set before the child starts, so a command that comes next is passed to the run instead of
  // starting a second one.
  FRunning = true;
  // The callbacks hold this strong pointer, so the task lives until its run has completed, even if
  // the host drops it meanwhile.
  const auto self = std::dynamic_pointer_cast<TProjectTask>(shared_from_this());
  // Every mode starts at the run-from action, so a step command also finds
  // its list after an earlier run has released it.
  const IZBActionPtr start = FRunFromAction;
  worker->StartChild(
    "CentralProcessing",
    [self, stepper, ASteppingMode, start] { stepper->ProcessCommands(self, ASteppingMode, start); },
    [self](std::exception_ptr error) { self->CommandProcessingCompleted(error); });
}

// The order matters to the receiver: first the exception, then the restored project with its
// result, and last the reply that the run is over. A host acting on that last reply finds the
// project put back and the setup cleared.
void TProjectTask::CommandProcessingCompleted(std::exception_ptr error)
{
  if (error && FThreadReplyChannel)
    FThreadReplyChannel->Send(TStepper::ReplyException, error);
  RestoreOriginalProject(true);
  // A setup chose what this run started with: the next run is set up again
  // for what the project holds then.
  FSetupDone = false;
  if (FThreadReplyChannel)
    FThreadReplyChannel->Send(TStepper::ReplyCompleted);
  FRunning = false;
}

// Runs

void TProjectTask::HandleCommandRun(const IStepperPtr& AStepper)
{
  StartBuild();
  if (!FTargetsToRun.empty())
    RunTargets(AStepper);
  else
    RunTarget(AStepper, FRunFromActionList, true, FRunFromAction);
}

// The action is not needed: EnsureCommandProcessorUp passed FRunFromAction, which HandleCommandRun
// reads itself.
void TProjectTask::HandleCommandRunFrom(const IStepperPtr& AStepper, const IZBActionPtr& /*AAction*/)
{
  HandleCommandRun(AStepper);
}

void TProjectTask::RunTargets(const IStepperPtr& AStepper)
{
  bool first = true;
  for (const ITargetPtr& list : FTargetsToRun) {
    // Checked before each list, so a stop during one list keeps the following ones from starting.
    if (FCancellationToken && FCancellationToken->IsSignalled())
      break;
    // With lists A, B and C only A is run as the first, so the build sends one start message and A
    // stays the entry list.
    RunTarget(AStepper, list, first, FirstActionOf(list));
    // A failed list does not end the loop. Its error has to be noted now, since the next RunTarget
    // resets the runner.
    NoteListResult();
    first = false;
  }
}

void TProjectTask::StartBuild()
{
  if (!FTargetRunner || !FTargetRunner->GetStepState()->GetIsStopped())
    return; // a paused build goes on
  FBuildFailed = false;
  FFirstErrorActionID.clear();
  FFirstErrorActionInstance = 0;
}

void TProjectTask::NoteListResult()
{
  // Only the first failure is kept. If A succeeds and both B and C fail, the build ends with the
  // error of B.
  if (FBuildFailed || !FTargetRunner || FTargetRunner->GetStepState()->GetRunResult())
    return;
  FBuildFailed = true;
  FFirstErrorActionID = FTargetRunner->GetErrorActionID();
  FFirstErrorActionInstance = FTargetRunner->GetErrorActionInstance();
}

// Starts a list on a stopped runner or continues a paused one. Without a project or runner it does
// nothing.
void TProjectTask::RunTarget(const IStepperPtr& AStepper, const ITargetPtr& AList, bool AIsFirst,
                             const IZBActionPtr& AAction)
{
  if (!FTargetRunner || !FProject)
    return;
  const ISteppingTargetStatePtr state = FTargetRunner->GetStepState();
  if (state->GetIsStopped()) {
    if (!FRunFromActionList)
      throw Exception("FRunFromActionList in nil in TDebuggerWorker.DoRun");
    // Clears the state of the previous list before the new one is set, as one runner serves all
    // lists of the build.
    FTargetRunner->Reset();
    FTargetRunner->SetTarget(AList);
    if (AIsFirst)
      FApplication->SetEntryActionListID(AList->GetID());
    // A list without an executable action ends here, before a start message is sent.
    if (!AAction)
      return;
    FTargetRunner->SetNextAction(AAction);
    if (FTargetRunner->CheckBreakCondition(AAction)) {
      HandleCommandStepInto(AStepper);
      return;
    }
    if (AIsFirst)
      SendStartMessage(false, TWindowsUtils::WindowsUserID(), FIsAutoBuild);
    AStepper->ProcessCommands(FTargetRunner, TSteppingMode::None, AAction);
  } else if (state->GetIsPaused()) {
    // A paused runner keeps its list and place, so there is no reset and no second start message.
    AStepper->ProcessCommands(FTargetRunner, TSteppingMode::None, nullptr);
  } else {
    // Neither stopped nor paused means that the runner is busy, and a second loop over it must not
    // start.
    throw Exception(InvalidStateText);
  }
}

// Begins a run on a stopped runner or moves a paused one on; mode counts only in the paused case.
void TProjectTask::Step(const IStepperPtr& AStepper, TSteppingMode mode)
{
  if (!FTargetRunner || !FProject)
    return;
  const ISteppingTargetStatePtr state = FTargetRunner->GetStepState();
  if (state->GetIsStopped()) {
    FTargetRunner->Reset();
    FTargetRunner->SetTarget(FRunFromActionList);
    if (FRunFromActionList)
      FApplication->SetEntryActionListID(FRunFromActionList->GetID());
    // Nothing to step through, so the build is not opened.
    if (!FRunFromAction)
      return;
    FTargetRunner->SetNextAction(FRunFromAction);
    SendStartMessage(false, TWindowsUtils::WindowsUserID(), FIsAutoBuild);
    // A run begun by step over starts stepping into its first action too.
    AStepper->ProcessCommands(FTargetRunner, TSteppingMode::SteppingInto, FRunFromAction);
  } else if (state->GetIsPaused()) {
    // Goes on at the action where the runner paused and not at the run-from action, which only
    // serves to begin a run.
    AStepper->ProcessCommands(FTargetRunner, mode, FTargetRunner->GetNextAction());
  } else {
    throw Exception(InvalidStateText);
  }
}

// Called for a first step as well as for later ones; StartBuild leaves the recorded failure alone
// while the runner is paused.
void TProjectTask::HandleCommandStepInto(const IStepperPtr& AStepper)
{
  StartBuild();
  Step(AStepper, TSteppingMode::SteppingInto);
}

void TProjectTask::HandleCommandStepOver(const IStepperPtr& AStepper)
{
  StartBuild();
  Step(AStepper, TSteppingMode::SteppingOver);
}

// As with HandleCommandRunFrom, the action passed in is the run-from action that Step uses on a
// stopped runner.
void TProjectTask::HandleCommandStepIntoFrom(const IStepperPtr& AStepper, const IZBActionPtr& /*AAction*/)
{
  HandleCommandStepInto(AStepper);
}

void TProjectTask::HandleCommandStepOverFrom(const IStepperPtr& AStepper, const IZBActionPtr& /*AAction*/)
{
  HandleCommandStepOver(AStepper);
}

// Build start and end

void TProjectTask::SendStartMessage(bool AIsRestart, const std::string& AStartedBy, bool AIsAutoBuild)
{
  // Taken anew for each build; the value from the constructor only stands until the first one.
  FBuildStartTime = Platform::Now();
  const std::string fileName = FProject->GetFileName();
  // The channel is optional; without one the project message below is still sent.
  if (const IMessageChannelPtr channel = FApplication->GetActionMessageChannel())
    channel->GetQueue().Send(TCoreBuildStartMessage(fileName, "", AStartedBy, AIsRestart, AIsAutoBuild));
  // Shows the bare name: a project at C:\Work\Demo.txt gets the title Demo.txt, and one without a
  // file name gets the fixed text.
  FTargetRunner->SendSetLogTitleMessage(fileName.empty() ? "Unsaved Project" : Platform::ExtractFileName(fileName));
  const TProjectStartedMessage notice(FProject, FStartMode, false);
  ProjectRunnerMessageService()->SendProjectMessage(&notice);
  // Marks that an end message is owed. SendEndMessage clears it, so one start gets at most one
  // end.
  FBuildOpen = true;
}

// May be called from more than one place at the end of a run: the first call on a stopped or
// finished state sends, and later ones find the build closed.
void TProjectTask::SendEndMessage(bool ARunResult, bool ABuildStopped, const std::string& AErrorActionID,
                                  std::uint32_t AErrorActionInstance, const ISteppingTargetStatePtr& AState)
{
  if (!FBuildOpen || !StoppedOrFinished(AState))
    return;
  if (const IMessageChannelPtr channel = FApplication->GetActionMessageChannel())
    channel->GetQueue().Send(
      TCoreBuildEndMessage(AErrorActionID, static_cast<std::int32_t>(AErrorActionInstance), ARunResult, ABuildStopped));
  const TProjectCompletedMessage notice(FProject, ARunResult, false);
  ProjectRunnerMessageService()->SendProjectMessage(&notice);
  FBuildOpen = false;
}

// Closes the build with the error noted here, or with the runner's own result when nothing has
// failed.
void TProjectTask::HandleRunnerFinish(const ISteppingTargetStatePtr& AState)
{
  if (!FTargetRunner || !StoppedOrFinished(AState))
    return;
  // An exception that is ending the run fails the build.
  if (std::current_exception() && !FBuildFailed.exchange(true)) {
    // The exchange gives back the former value, so an error that NoteListResult recorded for an
    // earlier list is not overwritten.
    FFirstErrorActionID = FTargetRunner->GetErrorActionID();
    FFirstErrorActionInstance = FTargetRunner->GetErrorActionInstance();
  }
  // A several-list run fails with its first failing list.
  if (FBuildFailed)
    SendEndMessage(false, AState->GetBuildStopped(), FFirstErrorActionID, FFirstErrorActionInstance, AState);
  else
    SendEndMessage(AState->GetRunResult(), AState->GetBuildStopped(), FTargetRunner->GetErrorActionID(),
                   FTargetRunner->GetErrorActionInstance(), AState);
  // Released last, because the result and the error IDs above are read from the runner first.
  FTargetRunner->SetTarget(nullptr);
}

void TProjectTask::DoOnProcessCommandsComplete(const IStepperTargetPtr& ATarget, const ISteppingTargetStatePtr& AState)
{
  // Only the end of the run itself ends the build: a terminated action
  // reports here from the stepper's thread while the run is still ending.
  if (ATarget.get() == static_cast<IStepperTarget*>(this) && FTargetRunner)
    HandleRunnerFinish(FTargetRunner->GetStepState());
  // Passed on for other targets too, so a nested target's completion still reaches the base class
  // without closing the build.
  TDebugTargetNested::DoOnProcessCommandsComplete(ATarget, AState);
}

} // namespace Kavlo
