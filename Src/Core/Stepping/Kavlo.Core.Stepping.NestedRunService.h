#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.NestedRuns.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

namespace Kavlo {

// The nested runs of flow-control actions: a dependency runner per called
// list, a runner thread per branch of a parallel group. Holds no state.
class TNestedRunService : public TWeakReferencedObject, public virtual INestedRunService
{
public:
  // Registers the class as the singleton INestedRunService.
  static void RegisterTypes();

  INestedTargetRunnerPtr NewTargetRunner(const IZBApplicationInstancePtr& appInstance, const IStepperPtr& stepper,
                                         const ITargetsRunningPtr& runningList,
                                         const IVariableNameSpacePtr& variableNamespace,
                                         const ITargetDependencyChainPtr& dependencyChain,
                                         const IZBActionPtr& parentAction) override;
  std::unique_ptr<ITargetRunnerThread> NewTargetRunnerThread(
    const IZBProjectPtr& project, const ITargetPtr& target, const IZBApplicationInstancePtr& appInstance,
    const IVariableNameSpacePtr& variableNamespace, const ITargetDependencyChainPtr& dependencyChain,
    const IRunCancellationTokenPtr& cancellationToken, TTargetRunnerThreadTerminateEvent onRunnerTerminate) override;
};

} // namespace Kavlo
