#pragma once

#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo {

// The base of targets that stand for an inner target and forward to it:
// state, run result, parameters, namespace, commands. Without an inner
// target it answers a stopped state of its own and never blocks.
class KAVLO_API TDebugTargetNested : public TStepperTargetBase
{
public:
  ITargetParamValueListPtr GetParamValues() override;
  void SetParamValues(const ITargetParamValueListPtr& params) override;
  ISteppingTargetStatePtr GetStepState() override;
  bool GetRunResult() override;
  ITargetPtr GetTarget() override;
  IVariableNameSpacePtr GetVariableNamespace() override;
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override;
  void SendRunCommand() override;
  void SendStepOverCommand() override;
  void SendStepIntoCommand() override;
  void HandleInteruptWithStop(const IStepperPtr& AStepper) override;
  void InteruptWithPause() override;
  void InteruptWithStop() override;
  void InteruptWithTerminateAction() override;
  void InteruptWithSkipPauseInterval() override;
  TSteppingCommand WaitForCommand() override;
  void UpdateRunState(bool ARunResult, bool isPaused, bool buildStopped, bool buildStoppedResult, bool AInterrupted,
                      const std::string& AErrorMsg, const std::string& AErrorActionDesc) override;

  // The inner target, or nullptr.
  virtual IStepperTargetPtr NestedDebugTarget() = 0;

protected:
  void HandleCompleted() override;

private:
  ISteppingTargetStateSetterPtr FallBackState();

  ISteppingTargetStateSetterPtr FFallBackState;
};

} // namespace Kavlo
