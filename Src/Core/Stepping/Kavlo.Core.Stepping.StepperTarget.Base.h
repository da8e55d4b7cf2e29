#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>

namespace Kavlo {

// The cancellation of a run: a flag any thread may signal and test.
class TRunCancellationToken : public TWeakReferencedObject, public virtual IRunCancellationToken
{
public:
  void Clear() override { FSignalled = false; }
  bool IsSignalled() override { return FSignalled; }
  void Signal() override { FSignalled = true; }

private:
  std::atomic<bool> FSignalled = false;
};

// The command protocol every stepper target follows: ProcessCommands runs
// the target from an initial step mode, then waits for commands and handles
// them until the target is stopped, finished, failed or interrupted.
class KAVLO_API TStepperTargetBase : public TWeakReferencedObject, public virtual IStepperTarget
{
public:
  void ProcessCommands(const IStepperPtr& AStepper, TSteppingMode AInitialStepMode,
                       const IZBActionPtr& AFirstAction) override;

protected:
  virtual void ProcessInitialStepMode(const IStepperPtr& AStepper, TSteppingMode AInitialStepMode,
                                      const IZBActionPtr& AFirstAction);
  virtual void ProcessSingleCommand(const IStepperPtr& AStepper, TSteppingCommand command);
  virtual void ProcessCommandsUntilStopped(const IStepperPtr& AStepper);
  virtual void DoOnProcessCommandsComplete(const IStepperTargetPtr& ATarget, const ISteppingTargetStatePtr& AState);
  virtual void HandleCommandRunFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) = 0;
  virtual void HandleCommandRun(const IStepperPtr& AStepper) = 0;
  virtual void HandleCommandStepOverFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) = 0;
  virtual void HandleCommandStepIntoFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) = 0;
  virtual void HandleCommandStepOver(const IStepperPtr& AStepper) = 0;
  virtual void HandleCommandStepInto(const IStepperPtr& AStepper) = 0;
  virtual void HandleCompleted() = 0;
  // Whether the target runs on after a step into (it sends itself a run
  // command): that carries the last command given inside a called list out
  // to its caller, unless that command was a step over.
  virtual bool RunsOnAfterStepInto(const IStepperPtr& AStepper);
  // True, after stopping the target, when the stepper's run was cancelled.
  bool InteruptHasOccurred(const IStepperPtr& AStepper);
  // True when the target's root action has children.
  bool HasChildren();
  // The first action a command starts from: the root's first executable child.
  IZBActionPtr FirstActionOfList();
};

// The base of concrete targets: parameter values, namespace, run result,
// run state and action list.
class KAVLO_API TStepperTarget : public TStepperTargetBase
{
public:
  explicit TStepperTarget(const IVariableNameSpacePtr& AVariableNamespace);

  ITargetParamValueListPtr GetParamValues() override;
  // Copies the values into the target's own list.
  void SetParamValues(const ITargetParamValueListPtr& params) override;
  ISteppingTargetStatePtr GetStepState() override;
  bool GetRunResult() override;
  ITargetPtr GetTarget() override;
  IVariableNameSpacePtr GetVariableNamespace() override;
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override;
  // Takes over the outcome of a nested target that ended; the first
  // failure's texts survive.
  void UpdateRunState(bool ARunResult, bool isPaused, bool buildStopped, bool buildStoppedResult, bool AInterrupted,
                      const std::string& AErrorMsg, const std::string& AErrorActionDesc) override;

protected:
  void HandleCompleted() override;

  ITargetParamValueListPtr FParamValues;
  IVariableNameSpacePtr FVariableNamespace;
  std::atomic<bool> FRunResult = true;
  ITargetRunnerStateSetterPtr FState;
  ITargetPtr FTarget;
};

} // namespace Kavlo
