#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

class IZBScriptEngineProvider;
using IZBScriptEngineProviderPtr = std::shared_ptr<IZBScriptEngineProvider>;

// The run state of a stepper target. The run thread writes it; the
// stepper's thread and the host read it to decide which commands are allowed.
//
// Every flag is atomic and may be read from any thread without a lock, and
// so is the handler, which is replaced whole and called from a copy of it.
// FStateLock guards the run-state change and the two error texts; it is a
// leaf lock: nothing is called while it is held.
class TSteppingTargetState : public TWeakReferencedObject, public virtual ISteppingTargetStateSetter
{
public:
  TSteppingTargetState();

  TTargetState GetRunState() override;
  bool GetIsPaused() override;
  bool GetIsPausing() override;
  bool GetIsRunning() override;
  bool GetIsStepping() override;
  bool GetIsStopped() override;
  bool GetIsStopping() override;
  bool GetIsInteruptedStopping() override;
  bool GetIsFinished() override;
  bool GetIsDebugging() override;
  bool GetIsInteruptedStopped() override;
  bool GetBuildStopped() override;
  bool GetBuildStoppedResult() override;
  // The run result and the build-stopped result together.
  bool GetRunResult() override;
  std::string GetErrorActionDesc() override;
  std::string GetErrorMsgs() override;
  TOnSteppingStateChanged GetOnStateChanged() override;
  void SetOnStateChanged(const TOnSteppingStateChanged& AStateChanged) override;
  void Reset() override;
  void ResetBuildStatus() override;
  void ResetErrors() override;
  // Assigns under the lock; nothing when the state is already ANewState.
  void SetTo(TTargetState ANewState) override;
  void SetRunResult(bool ABuildRunResult) override;
  void SetBuildStopped(bool ABuildStopped) override;
  void SetBuildStoppedResult(bool ABuildStoppedResult) override;
  void SetCanTerminate(bool ACanTerminate) override;
  bool GetCanTerminate() override;
  void SetErrorActionDesc(const std::string& AErrorActionDesc) override;
  void SetErrorMsgs(const std::string& AErrorMsg) override;
  // Calls the handler unless it is already being called on this state.
  void SendStateUpdate() override;
  // Copies the run state, the build-stopped flags and can-terminate.
  virtual void Assign(TSteppingTargetState& ASource);

private:
  std::atomic<bool> FCallingDoOnStateChange = false;
  std::atomic<TTargetState> FRunState = TTargetState::asStopped;
  std::mutex FStateLock;
  std::atomic<bool> FBuildStopped = false;
  std::atomic<bool> FBuildStoppedResult = true;
  std::atomic<bool> FRunResult = false;
  std::atomic<bool> FCanTerminate = false;
  std::string FErrorMsgs;
  std::string FErrorActionDesc;
  std::atomic<std::shared_ptr<const TOnSteppingStateChanged>> FOnStateChanged;
  // Set once a handler has been given, after it is stored: a state that
  // never had one sends its updates without loading the handler.
  std::atomic<bool> FHasOnStateChanged = false;
};

// The action-list runner's state: the command rules read the facts of the
// action that runs now and the one that runs next.
class TTargetRunnerState : public TSteppingTargetState, public virtual ITargetRunnerStateSetter
{
public:
  // The provider tells whether a script engine is running for an action;
  // without one no engine runs.
  explicit TTargetRunnerState(IZBScriptEngineProviderPtr provider = nullptr);

  bool GetIsFinished() override;
  bool CanRun() override;
  bool CanStepOver() override;
  bool CanStepInto() override;
  bool CanPause() override;
  bool CanStop() override;
  bool CanTerminateAction() override;
  bool CanSkipPauseInterval() override;
  // A new state with this one's run state and action facts, without handler,
  // texts or run result.
  ISteppingTargetStatePtr Clone() override;
  void Assign(TSteppingTargetState& ASource) override;

  bool GetHasCurrentAction() override;
  TZBActionType GetCurrentActionType() override;
  bool GetCurrentActionCanTerminate() override;
  bool GetCurrentActionEngineIsRunning() override;
  bool GetCurrentActionCanSkipPause() override;
  bool GetHasNextAction() override;
  TZBActionType GetNextActionType() override;
  bool GetNextActionCanTerminate();
  bool GetNextActionEngineIsRunning();
  void SetCurrentAction(const IZBActionPtr& Value) override;
  void SetNextAction(const IZBActionPtr& Value) override;
  void SetCurrentActionCanSkipPause(bool AValue) override;

private:
  bool EngineIsRunning(const IZBActionPtr& action);
  bool IsActive();
  bool IsIdle();

  IZBScriptEngineProviderPtr FProvider;
  std::atomic<bool> FHasNextAction = false;
  std::atomic<TZBActionType> FNextActionType = TZBActionType::atStandardAction;
  std::atomic<bool> FNextActionCanTerminate = false;
  std::atomic<bool> FNextActionEngineIsRunning = false;
  std::atomic<bool> FHasCurrentAction = false;
  std::atomic<TZBActionType> FCurrentActionType = TZBActionType::atStandardAction;
  std::atomic<bool> FCurrentActionCanTerminate = false;
  std::atomic<bool> FCurrentActionEngineIsRunning = false;
  std::atomic<bool> FCurrentActionCanSkipPause = false;
};

} // namespace Kavlo
