#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.NestedRuns.h"
#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Nested.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Kavlo {

class IMessageChannel;
using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;
class TTargetRunner;

// How a list run starts: the From modes at a given action, the others at
// the list's first action.
enum class TStepMode : std::uint8_t { Run, RunFrom, StepIntoFrom, StepOverFrom, StepOver, StepInto };

// The lists already run in a call chain. Lock: FLock guards both members;
// a leaf lock.
class TTargetDependencyChain : public TWeakReferencedObject, public virtual ITargetDependencyChain
{
public:
  bool HasRun(const std::string& ATargetID) override;
  void MarkAsRun(const std::string& ATargetID) override;
  void Reset() override;
  void Restore() override;
  // Forgets every mark and saved chain.
  void Clear();

private:
  std::mutex FLock;
  std::set<std::string> FDependencyChain; // exact text
  std::vector<std::set<std::string>> FResetStack;
};

// Runs an action list as a unit: resolves its dependency tree, runs the
// dependency lists in post-order (each once per call chain, with the
// parameter values of its entry), then the list itself with the caller's
// values, copying out parameters back after each list. Every list runs on
// one inner action-list runner, which the stepper drives.
//
// Used on the run thread; commands reach the inner runner from the
// stepper's thread through its own command event. The chain has its lock.
class TTargetDependencyRunner : public TDebugTargetNested, public virtual INestedTargetRunner
{
public:
  TTargetDependencyRunner(const IZBApplicationInstancePtr& AAppInstance, const IStepperPtr& AStepper,
                          const ITargetsRunningPtr& ARunningList, const IVariableNameSpacePtr& AVariableNamespace,
                          const ITargetDependencyChainPtr& ADependencyChain, const IZBActionPtr& AParentAction);

  // ITargetDependencyRunner (with the stepper-target operations it shares)
  ITargetParamValueListPtr GetParamValues() override;
  void SetParamValues(const ITargetParamValueListPtr& params) override;
  bool CheckBreakCondition(const IZBActionPtr& action) override;
  IStepperTargetPtr GetDebugTarget() override;
  std::string GetErrorActionID() override;
  std::string GetErrors() override;
  std::string GetErrorActionDescription() override;
  std::uint32_t GetErrorActionInstance() override;
  ITargetPtr GetTarget() override;
  // Also gives the list the parent action's instance ID.
  void SetTarget(const ITargetPtr& value) override;
  bool GetEnableBreakPoints() override;
  void SetEnableBreakPoints(bool value) override;
  bool GetIsAsync() override;
  void SetIsAsync(bool value) override;
  int GetCallDepth() override;
  void SetCallDepth(int value) override;
  TSyncMethod GetSyncMethod() override;
  void SetSyncMethod(const TSyncMethod& value) override;
  bool GetScriptDebuggerEnable() override;
  void SetScriptDebuggerEnable(bool value) override;
  IZBActionPtr GetNextAction() override;
  void SetNextAction(const IZBActionPtr& value) override;
  void SetProject(const IZBProjectPtr& project) override;
  void SetDebugger(const IStepperPtr& stepper) override;
  void SetApplication(const IZBApplicationInstancePtr& instance) override;
  void SendSetLogTitleMessage(const std::string& title) override;
  // A runner with a chain of its own also starts a new call chain.
  void Reset() override;
  bool TrySetNextActionToFirstAction() override;

  // IStepperTarget: commands go to the inner runner unconditionally.
  void SendRunCommand() override;
  void SendStepOverCommand() override;
  void SendStepIntoCommand() override;
  void HandleInteruptWithStop(const IStepperPtr& AStepper) override;
  void InteruptWithPause() override;
  void InteruptWithStop() override;
  void InteruptWithTerminateAction() override;
  void InteruptWithSkipPauseInterval() override;
  IStepperTargetPtr NestedDebugTarget() override;

  // INestedTargetRunner
  bool PassOnActionTerminated() override;

  IZBApplicationInstancePtr ApplicationInstance();
  IZBActionContextPtr GetActionContext();
  IZBActionPtr GetParentAction();
  ITargetDependencyChainPtr GetDependencyCallChain();
  std::vector<ITargetDependencyPtr> GetDependenciesToRun();
  void SetDependenciesToRun(const std::vector<ITargetDependencyPtr>& list);
  // The next entry that is enabled, or nullptr at the end.
  ITargetDependencyPtr GetNextEnabledDependency();
  // Resolves and announces the dependencies of a new run; a stop of the
  // stepper while resolving stops the run.
  void InitFromStopped(const IStepperPtr& AStepper);
  void DoTargetRun(const IStepperPtr& AStepper, TStepMode AMode, const IZBActionPtr& AFirstAction);
  // One dependency list, once per call chain; false ends the dependencies.
  bool StepTargetDependency(const IStepperPtr& AStepper, TStepMode AMode, const ITargetDependencyPtr& ADependency);
  // Runs one list on the inner runner; true when it ran through.
  bool StepTarget(const IStepperPtr& AStepper, TStepMode AMode, const std::string& ATargetID,
                  const ITargetParamValueListPtr& AParamValues, const IZBActionPtr& AFirstAction);
  // The list's parameters from the caller's values (expanded in the
  // caller's namespace); raises ETargetParameterException.
  bool InternalFillParamsForTarget(const ITargetPtr& ATarget, const ITargetParamValueListPtr& AParamValues);
  // The caller's out variables from the list's parameters; false when any failed.
  bool InternalUpdateOutParamsFromTarget(const ITargetPtr& ATarget, const ITargetParamValueListPtr& AParamValues);
  std::string ExpandExpression(const std::string& text, const IVariableNameSpacePtr& nameSpace, bool raise);
  TVariableExpanderFunc ExpandExpressionFunc();
  // Sent as the parent action's message; nothing without a parent action.
  void SendMessage(const std::string& text, TStatusTag tag);

protected:
  void HandleCommandRunFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandRun(const IStepperPtr& AStepper) override;
  void HandleCommandStepOverFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandStepIntoFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandStepOver(const IStepperPtr& AStepper) override;
  void HandleCommandStepInto(const IStepperPtr& AStepper) override;

private:
  // Starts (from stopped) or continues (from paused) a run in the mode.
  void Command(const IStepperPtr& AStepper, TStepMode AMode, const IZBActionPtr& AFirstAction, const char* wrongState);
  IZBProjectPtr Project();
  // Dependency list, or dependency, by target ID in the project's lists.
  ITargetPtr ListByTargetID(const std::string& ATargetID);

  std::weak_ptr<IZBAction> FParentAction;
  std::weak_ptr<IVariableNameSpace> FParentActionNs;
  std::string FParentActionID;
  std::string FParentInstanceID;
  std::vector<ITargetDependencyPtr> FDependenciesToRun;
  std::size_t FDependenciesToRunPosition = 0;
  ITargetDependencyPtr FNextDependency;
  ITargetDependencyChainPtr FDependencyCallChain;
  std::shared_ptr<TTargetDependencyChain> FOwnChain; // set when the chain is not shared
  ITargetPtr FTarget;
  std::shared_ptr<TTargetRunner> FTargetRunner;
  IMessageChannelPtr FMessageChannel;
};

} // namespace Kavlo
