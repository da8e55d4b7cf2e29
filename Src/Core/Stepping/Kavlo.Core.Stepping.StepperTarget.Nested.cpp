/*
 * Looks up the inner target anew in each call and passes the call on, so the inner target may
 * appear, change or go between two calls. The local pointer keeps it alive until the call is done.
 * Interrupts first ask the inner state whether they are permitted, while run and step commands are
 * passed on unasked. Without an inner target, commands are dropped and queries get a neutral
 * answer.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Nested.h"

#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"

namespace Kavlo {

ISteppingTargetStateSetterPtr TDebugTargetNested::FallBackState()
{
  // Created on first need and then kept, so a state set by HandleCompleted is still there at the
  // next query.
  if (!FFallBackState)
    FFallBackState = std::make_shared<TTargetRunnerState>();
  return FFallBackState;
}

ITargetParamValueListPtr TDebugTargetNested::GetParamValues()
{
  const IStepperTargetPtr inner = NestedDebugTarget();
  return inner ? inner->GetParamValues() : nullptr;
}

void TDebugTargetNested::SetParamValues(const ITargetParamValueListPtr& params)
{
  if (const IStepperTargetPtr inner = NestedDebugTarget())
    inner->SetParamValues(params);
}

ISteppingTargetStatePtr TDebugTargetNested::GetStepState()
{
  const IStepperTargetPtr inner = NestedDebugTarget();
  return inner ? inner->GetStepState() : FallBackState();
}

bool TDebugTargetNested::GetRunResult()
{
  const IStepperTargetPtr inner = NestedDebugTarget();
  // True keeps a missing inner target from counting as a failed run; the command loop then ends on
  // the stopped fallback state instead.
  return inner ? inner->GetRunResult() : true;
}

ITargetPtr TDebugTargetNested::GetTarget()
{
  const IStepperTargetPtr inner = NestedDebugTarget();
  return inner ? inner->GetTarget() : nullptr;
}

IVariableNameSpacePtr TDebugTargetNested::GetVariableNamespace()
{
  const IStepperTargetPtr inner = NestedDebugTarget();
  return inner ? inner->GetVariableNamespace() : nullptr;
}

void TDebugTargetNested::SetVariableNamespace(const IVariableNameSpacePtr& value)
{
  if (const IStepperTargetPtr inner = NestedDebugTarget())
    inner->SetVariableNamespace(value);
}

void TDebugTargetNested::SendRunCommand()
{
  if (const IStepperTargetPtr inner = NestedDebugTarget())
    inner->SendRunCommand();
}

void TDebugTargetNested::SendStepOverCommand()
{
  if (const IStepperTargetPtr inner = NestedDebugTarget())
    inner->SendStepOverCommand();
}

void TDebugTargetNested::SendStepIntoCommand()
{
  if (const IStepperTargetPtr inner = NestedDebugTarget())
    inner->SendStepIntoCommand();
}

void TDebugTargetNested::HandleInteruptWithStop(const IStepperPtr& AStepper)
{
  // Asks CanPause, not CanStop as InteruptWithStop does. When it is false nothing is forwarded,
  // yet InteruptHasOccurred still returns true and ends the loop.
  if (const IStepperTargetPtr inner = NestedDebugTarget(); inner && inner->GetStepState()->CanPause())
    inner->HandleInteruptWithStop(AStepper);
}

void TDebugTargetNested::InteruptWithPause()
{
  if (const IStepperTargetPtr inner = NestedDebugTarget(); inner && inner->GetStepState()->CanPause())
    inner->InteruptWithPause();
}

void TDebugTargetNested::InteruptWithStop()
{
  if (const IStepperTargetPtr inner = NestedDebugTarget(); inner && inner->GetStepState()->CanStop())
    inner->InteruptWithStop();
}

void TDebugTargetNested::InteruptWithTerminateAction()
{
  const IStepperTargetPtr inner = NestedDebugTarget();
  if (!inner || !inner->GetStepState()->CanTerminateAction())
    return;
  inner->InteruptWithTerminateAction();
  // Reports the inner target, whereas ProcessCommands reports this one through the same hook. An
  // override can thus be called more than once in a run and has to go by the target it is given.
  DoOnProcessCommandsComplete(inner, inner->GetStepState());
}

void TDebugTargetNested::InteruptWithSkipPauseInterval()
{
  if (const IStepperTargetPtr inner = NestedDebugTarget(); inner && inner->GetStepState()->CanSkipPauseInterval())
    inner->InteruptWithSkipPauseInterval();
}

TSteppingCommand TDebugTargetNested::WaitForCommand()
{
  const IStepperTargetPtr inner = NestedDebugTarget();
  // Returns at once because the send methods drop their commands without an inner target, so a
  // wait could not be ended by them.
  return inner ? inner->WaitForCommand() : TSteppingCommand::Run;
}

void TDebugTargetNested::UpdateRunState(bool ARunResult, bool isPaused, bool buildStopped, bool buildStoppedResult,
                                        bool AInterrupted, const std::string& AErrorMsg,
                                        const std::string& AErrorActionDesc)
{
  if (const IStepperTargetPtr inner = NestedDebugTarget())
    inner->UpdateRunState(ARunResult, isPaused, buildStopped, buildStoppedResult, AInterrupted, AErrorMsg,
                          AErrorActionDesc);
}

void TDebugTargetNested::HandleCompleted()
{
  // GetStepState gives only the reading interface, so the setter is found by a cast; a state that
  // does not offer it is left unchanged.
  if (const auto setter = std::dynamic_pointer_cast<ISteppingTargetStateSetter>(GetStepState()))
    setter->SetTo(TTargetState::asStopped);
}

} // namespace Kavlo
