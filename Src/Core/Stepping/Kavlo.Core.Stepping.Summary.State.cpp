/*
 * Takes snapshots of a run state and compares them, either fact by fact or packed into one number
 * that fits an atomic.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.Summary.State.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"

#include <tuple>

namespace Kavlo {

void TSummaryState::Assign(const ISteppingTargetStatePtr& ASource)
{
  FCanTerminateAction = ASource->CanTerminateAction();
  FCanSkipPauseInterval = ASource->CanSkipPauseInterval();
  FCanPause = ASource->CanPause();
  FCanRun = ASource->CanRun();
  FCanStepOver = ASource->CanStepOver();
  FCanStepInto = ASource->CanStepInto();
  FCanStop = ASource->CanStop();
  // Not asked of the source, so the comparison with a run state leaves this fact out.
  FCanProcessCommands = true;
  FIsStopped = ASource->GetIsStopped();
  FIsRunning = ASource->GetIsRunning();
  FIsWaiting = ASource->GetIsPaused();
}

bool TSummaryState::IsDifferent(const TSummaryState& AOther) const
{
  // Ties references, so nothing is copied; a fact missing from this list would change unnoticed.
  const auto facts = [](const TSummaryState& s) {
    return std::tie(s.FCanTerminateAction, s.FCanSkipPauseInterval, s.FCanPause, s.FCanRun, s.FCanStepOver,
                    s.FCanStepInto, s.FCanStop, s.FCanProcessCommands, s.FIsStopped, s.FIsRunning, s.FIsWaiting);
  };
  return facts(*this) != facts(AOther);
}

bool TSummaryState::IsDifferent(const ISteppingTargetStatePtr& AOther) const
{
  TSummaryState other;
  other.Assign(AOther);
  return RunFacts() != other.RunFacts();
}

std::uint16_t TSummaryState::RunFacts() const
{
  std::uint16_t facts = 0;
  // The first fact ends up in bit 9, the last in bit 0. A new summary has only FCanRun (bit 6) and
  // FIsStopped (bit 2) set, which gives 64 + 4 = 68.
  for (const bool fact : {FCanTerminateAction, FCanSkipPauseInterval, FCanPause, FCanRun, FCanStepOver, FCanStepInto,
                          FCanStop, FIsStopped, FIsRunning, FIsWaiting})
    facts = static_cast<std::uint16_t>(facts << 1 | (fact ? 1 : 0));
  return facts;
}

} // namespace Kavlo
