#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>

namespace Kavlo {

class ISteppingTargetState;
using ISteppingTargetStatePtr = std::shared_ptr<ISteppingTargetState>;

// What the host may do now: a snapshot of a target's run state, sent to the
// host whenever it changes.
class KAVLO_API TSummaryState
{
public:
  // What the host may do and how the run stands; never raise.
  bool CanTerminateAction() const { return FCanTerminateAction; }
  bool CanSkipPauseInterval() const { return FCanSkipPauseInterval; }
  bool CanPause() const { return FCanPause; }
  bool CanRun() const { return FCanRun; }
  bool CanStepOver() const { return FCanStepOver; }
  bool CanStepInto() const { return FCanStepInto; }
  bool CanStop() const { return FCanStop; }
  bool CanProcessCommands() const { return FCanProcessCommands; }
  bool IsStopped() const { return FIsStopped; }
  bool IsRunning() const { return FIsRunning; }
  bool IsWaiting() const { return FIsWaiting; }

  // Copies a summary, or takes the ten facts of a run state with
  // CanProcessCommands true.
  void Assign(const TSummaryState& ASource) { *this = ASource; }
  void Assign(const ISteppingTargetStatePtr& ASource);
  // Any of the eleven facts differs.
  bool IsDifferent(const TSummaryState& AOther) const;
  // Compares the ten facts that come from a run state.
  bool IsDifferent(const ISteppingTargetStatePtr& AOther) const;
  // The ten facts that come from a run state, a bit each.
  std::uint16_t RunFacts() const;

private:
  bool FCanTerminateAction = false;
  bool FCanSkipPauseInterval = false;
  bool FCanPause = false;
  bool FCanRun = true;
  bool FCanStepOver = false;
  bool FCanStepInto = false;
  bool FCanStop = false;
  bool FCanProcessCommands = true;
  bool FIsStopped = true;
  bool FIsRunning = false;
  bool FIsWaiting = false;
};

} // namespace Kavlo
