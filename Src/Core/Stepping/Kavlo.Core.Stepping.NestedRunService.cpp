/*
 * Makes the runners that flow-control actions need for nested runs, so that those actions depend
 * on the INestedRunService interface and not on the runner classes. Each call builds a new object
 * from its arguments and keeps no reference to it.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.NestedRunService.h"

#include "Core/Kavlo.Core.IoC.Register.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyRunner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.Thread.h"

namespace Kavlo {

void TNestedRunService::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<INestedRunService, TNestedRunService>(true);
}

// The result is shared, so the runner lives as long as someone holds it.
INestedTargetRunnerPtr TNestedRunService::NewTargetRunner(const IZBApplicationInstancePtr& appInstance,
                                                          const IStepperPtr& stepper,
                                                          const ITargetsRunningPtr& runningList,
                                                          const IVariableNameSpacePtr& variableNamespace,
                                                          const ITargetDependencyChainPtr& dependencyChain,
                                                          const IZBActionPtr& parentAction)
{
  return std::make_shared<TTargetDependencyRunner>(appInstance, stepper, runningList, variableNamespace,
                                                   dependencyChain, parentAction);
}

// The caller becomes the sole owner of the thread object and decides when it is destroyed.
std::unique_ptr<ITargetRunnerThread> TNestedRunService::NewTargetRunnerThread(
  const IZBProjectPtr& project, const ITargetPtr& target, const IZBApplicationInstancePtr& appInstance,
  const IVariableNameSpacePtr& variableNamespace, const ITargetDependencyChainPtr& dependencyChain,
  const IRunCancellationTokenPtr& cancellationToken, TTargetRunnerThreadTerminateEvent onRunnerTerminate)
{
  // The callback came in by value and is moved on, which spares a copy of what it captured.
  return std::make_unique<TTargetRunnerThread>(project, target, appInstance, variableNamespace, dependencyChain,
                                               cancellationToken, std::move(onRunnerTerminate));
}

} // namespace Kavlo
