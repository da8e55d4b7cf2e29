#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.Thread.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <exception>

namespace Kavlo {

TTargetRunnerThread::TTargetRunnerThread(const IZBProjectPtr& AProject, const ITargetPtr& ATarget,
                                         const IZBApplicationInstancePtr& appInstance,
                                         const IVariableNameSpacePtr& AVariableNamespace,
                                         const ITargetDependencyChainPtr& ADependencyChain,
                                         const IRunCancellationTokenPtr& ACancellationToken,
                                         TTargetRunnerThreadTerminateEvent AOnRunnerTerminate)
  : FEvent(std::make_unique<Platform::TEvent>(true, false)),
    FTerminateEvent(std::move(AOnRunnerTerminate)),
    FDebugStepper(std::make_shared<TStepper>(ACancellationToken)),
    FApplicationInstance(appInstance),
    FProject(AProject),
    FVariableNamespace(AVariableNamespace),
    FTarget(ATarget),
    FDependencyChain(ADependencyChain),
    FThread([this] { Execute(); })
{}

TTargetRunnerThread::~TTargetRunnerThread()
{
  if (!FReleased)
    StopSignalled();
  WaitFor();
}

std::shared_ptr<TTargetRunner> TTargetRunnerThread::Runner()
{
  std::lock_guard lock(FRunnerLock);
  return FTargetRunner;
}

void TTargetRunnerThread::SetRunner(const std::shared_ptr<TTargetRunner>& runner)
{
  std::lock_guard lock(FRunnerLock);
  FTargetRunner = runner;
}

IStepperPtr TTargetRunnerThread::Stepper()
{
  std::lock_guard lock(FRunnerLock);
  return FDebugStepper;
}

void TTargetRunnerThread::Start()
{
  FStarted = true;
  FReleased = true;
  FEvent->SetEvent();
}

void TTargetRunnerThread::StopSignalled()
{
  FStopSignalled = true;
  FReleased = true;
  FEvent->SetEvent();
  // A runner that is not running yet may be about to: the request then
  // stops its first action as it starts.
  std::lock_guard stopLock(FStopLock);
  if (const std::shared_ptr<TTargetRunner> runner = Runner()) {
    if (runner->GetStepState()->GetIsRunning())
      runner->InteruptWithStop();
    else
      runner->RequestStop();
  }
}

void TTargetRunnerThread::TerminateAction()
{
  if (FFinished)
    return;
  // As a host's stepper does: the request goes to the target on top of this
  // thread's stepper, the innermost list that runs, which is the branch's
  // own list or one that an action of it runs nested (an included project).
  const IStepperPtr stepper = Stepper();
  if (const IStepperTargetPtr target = stepper ? stepper->PeekTarget() : nullptr)
    if (target->GetStepState()->CanTerminateAction())
      target->InteruptWithTerminateAction();
}

void TTargetRunnerThread::WaitFor()
{
  if (FThread.joinable())
    FThread.join();
}

void TTargetRunnerThread::CreateRunner()
{
  const auto runner =
    std::make_shared<TTargetRunner>(FApplicationInstance, FDebugStepper, nullptr, FDependencyChain, FVariableNamespace);
  if (FApplicationInstance)
    runner->SetMessageChannels(FApplicationInstance->GetActionMessageChannel(),
                               FApplicationInstance->GetVariableMessageChannel());
  runner->SetProject(FProject);
  runner->SetIsAsync(true);
  runner->SetTarget(FTarget);
  runner->SetEnableBreakPoints(false);
  runner->SetNextAction(FTarget->GetRootAction()->GetFirstExcutableChildAction());
  SetRunner(runner);
}

void TTargetRunnerThread::Execute()
{
  // A runner that cannot be made fails the run, but only once the owner
  // has released the thread: every thread ends after its release.
  std::exception_ptr failure;
  try {
    CreateRunner();
  } catch (...) {
    failure = std::current_exception();
  }
  FEvent->WaitFor();
  const std::shared_ptr<TTargetRunner> runner = Runner();
  if (!failure && !FStopSignalled) {
    try {
      Stepper()->ProcessCommands(runner, TSteppingMode::None, nullptr);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      FErrors = e.what();
    } catch (...) {
      FErrors = "Unknown exception in the runner thread";
    }
  } else {
    FErrors = runner->GetErrors();
    FErrorActionDescription = runner->GetErrorActionDescription();
    const ISteppingTargetStatePtr state = runner->GetStepState();
    FBuildStopped = state->GetBuildStopped();
    FBuildStoppedResult = state->GetBuildStoppedResult();
    FRunResult = runner->GetRunResult();
    FFinished = true;
  }
  if (runner) {
    {
      // A stop on its way to the runner ends first; later ones find none.
      std::lock_guard stopLock(FStopLock);
      SetRunner(nullptr);
    }
    runner->SetTarget(nullptr);
    runner->SetProject(nullptr);
  }
  {
    std::lock_guard lock(FRunnerLock);
    FDebugStepper.reset();
  }
  FApplicationInstance.reset();
  FProject.reset();
  FTarget.reset();
  FDependencyChain.reset();
  FVariableNamespace.reset();
  if (FTerminateEvent)
    FTerminateEvent();
}

} // namespace Kavlo
