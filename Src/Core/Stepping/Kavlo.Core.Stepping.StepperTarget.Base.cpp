/*
 * Carries a target through one run: the initial step mode is handled first, then a loop takes one
 * command at a time until the run fails, stops, finishes or is cancelled. The concrete target
 * supplies the waiting and the command handlers; the code here fixes their order and when to
 * leave. TStepperTarget adds the data of such a target, and a nested target's outcome is written
 * into the same FState the loop tests. Its constructor leaves FState null, so a derived class must
 * set it before ProcessCommands or UpdateRunState is called.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Base.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"

namespace Kavlo {

void TStepperTargetBase::ProcessCommands(const IStepperPtr& AStepper, TSteppingMode AInitialStepMode,
                                         const IZBActionPtr& AFirstAction)
{
  try {
    ProcessInitialStepMode(AStepper, AInitialStepMode, AFirstAction);
    ProcessCommandsUntilStopped(AStepper);
    HandleCompleted();
  } catch (...) {
    // A throw skips HandleCompleted, so the hook gets the state as the failure left it, and the
    // caller still gets the exception.
    DoOnProcessCommandsComplete(AsInterface<IStepperTarget>(), GetStepState());
    throw;
  }
  DoOnProcessCommandsComplete(AsInterface<IStepperTarget>(), GetStepState());
}

bool TStepperTargetBase::HasChildren()
{
  const ITargetPtr target = GetTarget();
  const IZBActionPtr root = target ? target->GetRootAction() : nullptr;
  return root && root->GetHasChildActions();
}

IZBActionPtr TStepperTargetBase::FirstActionOfList()
{
  const ITargetPtr target = GetTarget();
  const IZBActionPtr root = target ? target->GetRootAction() : nullptr;
  return root ? root->GetFirstExcutableChildAction() : nullptr;
}

void TStepperTargetBase::ProcessInitialStepMode(const IStepperPtr& AStepper, TSteppingMode AInitialStepMode,
                                                const IZBActionPtr& AFirstAction)
{
  // A list without an action that can run (none, or all disabled) has
  // nothing to run.
  const IZBActionPtr first = AFirstAction ? AFirstAction : FirstActionOfList();
  if (!first)
    return;
  switch (AInitialStepMode) {
  case TSteppingMode::None:
    HandleCommandRunFrom(AStepper, first);
    break;
  case TSteppingMode::SteppingInto:
    HandleCommandStepIntoFrom(AStepper, first);
    break;
  case TSteppingMode::SteppingOver:
    HandleCommandStepOverFrom(AStepper, first);
    break;
  }
}

void TStepperTargetBase::ProcessCommandsUntilStopped(const IStepperPtr& AStepper)
{
  // Fetched once for the whole loop: changes inside this object are seen, a replacement of it is
  // not.
  const ISteppingTargetStatePtr state = GetStepState();
  while (GetRunResult()) {
    if (state->GetIsStopped() || state->GetIsFinished() || InteruptHasOccurred(AStepper))
      break;
    // Sent before the wait, which may block, so that listeners know the state in which a command
    // is expected.
    state->SendStateUpdate();
    ProcessSingleCommand(AStepper, WaitForCommand());
  }
}

void TStepperTargetBase::ProcessSingleCommand(const IStepperPtr& AStepper, TSteppingCommand command)
{
  switch (command) {
  case TSteppingCommand::Run:
    HandleCommandRun(AStepper);
    break;
  case TSteppingCommand::StepOver:
    HandleCommandStepOver(AStepper);
    break;
  case TSteppingCommand::StepInto:
    HandleCommandStepInto(AStepper);
    // With the stepper's mode at SteppingInto the target gets a run command for a later pass of
    // the loop; at SteppingOver it gets none and the loop waits for the next command.
    if (RunsOnAfterStepInto(AStepper))
      SendRunCommand();
    break;
  default:
    break; // pause, stop, terminate and skip act through the run state
  }
}

bool TStepperTargetBase::RunsOnAfterStepInto(const IStepperPtr& AStepper)
{
  return !AStepper || AStepper->GetStepMode() != TSteppingMode::SteppingOver;
}

void TStepperTargetBase::DoOnProcessCommandsComplete(const IStepperTargetPtr& /*ATarget*/,
                                                     const ISteppingTargetStatePtr& /*AState*/)
{}

bool TStepperTargetBase::InteruptHasOccurred(const IStepperPtr& AStepper)
{
  if (!AStepper)
    return false;
  const IRunCancellationTokenPtr token = AStepper->GetCancellationToken();
  // Without a stepper or a token a run cannot be cancelled. Otherwise the stop is handled before
  // true is returned, so the loop leaves with it done.
  if (!token || !token->IsSignalled())
    return false;
  HandleInteruptWithStop(AStepper);
  return true;
}

// TStepperTarget

TStepperTarget::TStepperTarget(const IVariableNameSpacePtr& AVariableNamespace)
  : FParamValues(std::make_shared<TTargetParamValueList>()), FVariableNamespace(AVariableNamespace)
{}

ITargetParamValueListPtr TStepperTarget::GetParamValues()
{
  return FParamValues;
}

void TStepperTarget::SetParamValues(const ITargetParamValueListPtr& params)
{
  // Cleared first so that no earlier value lingers; null params therefore leave the list empty.
  FParamValues->Clear();
  if (params)
    FParamValues->Apply(params);
}

ISteppingTargetStatePtr TStepperTarget::GetStepState()
{
  return FState;
}

bool TStepperTarget::GetRunResult()
{
  return FRunResult;
}

ITargetPtr TStepperTarget::GetTarget()
{
  return FTarget;
}

IVariableNameSpacePtr TStepperTarget::GetVariableNamespace()
{
  return FVariableNamespace;
}

void TStepperTarget::SetVariableNamespace(const IVariableNameSpacePtr& value)
{
  FVariableNamespace = value;
}

void TStepperTarget::UpdateRunState(bool ARunResult, bool isPaused, bool buildStopped, bool buildStoppedResult,
                                    bool AInterrupted, const std::string& AErrorMsg,
                                    const std::string& AErrorActionDesc)
{
  if (isPaused)
    FState->SetTo(TTargetState::asPaused);
  // Comes after the pause, so when both flags are set the interrupt is the last state applied.
  if (AInterrupted)
    FState->SetTo(TTargetState::asInteruptStopped);
  FState->SetRunResult(ARunResult);
  // Each text is tested on its own: with a message present but no action description, only the
  // description is taken over.
  if (FState->GetErrorMsgs().empty())
    FState->SetErrorMsgs(AErrorMsg);
  if (FState->GetErrorActionDesc().empty())
    FState->SetErrorActionDesc(AErrorActionDesc);
  FState->SetBuildStopped(buildStopped);
  FState->SetBuildStoppedResult(buildStoppedResult);
}

void TStepperTarget::HandleCompleted()
{
  FState->SetTo(TTargetState::asStopped);
}

} // namespace Kavlo
