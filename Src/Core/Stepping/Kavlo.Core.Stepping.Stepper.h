#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Summary.State.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Kavlo {

class TWorkerTask;
struct TTaskMessage;
using TWorkerTaskPtr = std::shared_ptr<TWorkerTask>;

// The debug stepper of a run. As a worker task it takes the host's commands
// as task messages and hands each to the target that is current then, and
// sends the host a summary whenever the current target's state changes. As
// IStepper it keeps the stack of nested targets, the run's cancellation and
// the calls to the host's main thread.
//
// Threads: the task's thread (commands), the run thread (nested runs, state
// changes) and the host's main thread (callbacks). Locks, each a leaf:
// FTargetStackLock guards the stack and the base target; FSummaryLock
// guards the last summary and keeps summaries in order on the channel.
// FSummaryFacts, written under it, lets a state update that changes
// nothing skip it.
class KAVLO_API TStepper : public TWeakReferencedObject, public virtual IStepper
{
public:
  // Message IDs of the task.
  static constexpr std::uint32_t MsgPump = 1;
  static constexpr std::uint32_t MsgRun = 10;
  static constexpr std::uint32_t MsgStepInto = 11;
  static constexpr std::uint32_t MsgStepOver = 12;
  static constexpr std::uint32_t MsgPause = 14;
  static constexpr std::uint32_t MsgStop = 15;
  static constexpr std::uint32_t MsgTerminate = 16;
  static constexpr std::uint32_t MsgSkipPauseInterval = 17;
  // Replies to the host.
  static constexpr std::uint32_t ReplyCompleted = 20;
  static constexpr std::uint32_t ReplyState = 50;
  static constexpr std::uint32_t ReplyException = 99;
  static constexpr std::uint32_t PumpIntervalMs = 100;

  // Sends summaries; the token is the task's.
  TStepper();
  // Sends no summaries; answers the given token.
  explicit TStepper(IRunCancellationTokenPtr ACancellationTokenOverride);
  ~TStepper() override;

  // IStepper, documented there.
  void PushTarget(const IStepperTargetPtr& value) override;
  void UpdateStackTarget(bool ARunResult, bool AIsPaused, bool AIsBuildStopped, bool ABuildStoppedResult,
                         bool AInterrupted, const std::string& AErrorMsg, const std::string& AErrorActionDesc) override;
  void ProcessCommands(const IStepperTargetPtr& ADebugTarget, TSteppingMode AStepMode,
                       const IZBActionPtr& AFirstAction) override;
  IStepperTargetPtr PopTarget() override;
  IStepperTargetPtr PeekTarget() override;
  int TargetCount() override;
  void Init(const IStepperTargetPtr& ABaseTarget) override;
  void TargetUpdated() override;
  void Reset() override;
  IRunCancellationTokenPtr GetCancellationToken() override;
  bool OpenProject(IZBApplicationInstancePtr& AProjectInstance, const std::string& AProjectFile,
                   const IZBApplicationInstancePtr& AParentInstance, bool AUseLogFile, bool hookNamespace) override;
  bool ReleaseProject(const IZBApplicationInstancePtr& AAppInstance,
                      const IZBApplicationInstancePtr& AParentInstance) override;
  void ProjectReady(const IZBApplicationInstancePtr& AAppInstance) override;
  TSteppingMode GetStepMode() override;
  TOnOpenProject GetOnOpenProject() override;
  void SetOnOpenProject(const TOnOpenProject& value) override;
  TOnReleaseProject GetOnReleaseProject() override;
  void SetOnReleaseProject(const TOnReleaseProject& value) override;
  TOnProjectReady GetOnProjectReady() override;
  void SetOnProjectReady(const TOnProjectReady& value) override;
  // Runs on the main thread while the caller waits; directly when called there.
  void InternalSync(const std::function<void()>& AMethod) override;

  // The task for this worker, with its pump timer; not started.
  TWorkerTaskPtr CreateOmniTask(const std::string& AName);

  // The last summary sent.
  TSummaryState GetSummaryState();
  // The top of the stack, else the base target; nullptr when there is none.
  IStepperTargetPtr CurrentTarget();
  bool TryGetCurrentTarget(IStepperTargetPtr& ATarget);
  // Sends the last summary to the host; a failure to send is dropped.
  void SendState();
  // Make a new summary of the state and send it when it differs.
  void OnBaseTarget_DebugStateChanged(const ISteppingTargetStatePtr& ASource);
  void OnStackTarget_DebugStateChanged(const ISteppingTargetStatePtr& ASource);

protected:
  // The reactions to the host's commands, each on the current target.
  virtual void OnMessageRun();
  virtual void OnMessageStepInto();
  virtual void OnMessageStepOver();
  virtual void OnMessageStop();
  virtual void OnMessageTerminate();
  virtual void OnMessagePause();
  virtual void OnMessageSkipPauseInterval();

private:
  // The current target when its state permits the command.
  bool Internal_Can(bool (ISteppingTargetState::*rule)(), IStepperTargetPtr& ATarget);
  void Internal_Reset();
  void HandleMessage(TTaskMessage& message);
  // A handler that turns the state's changes into summaries.
  TOnSteppingStateChanged StateChangedHandler();

  const IRunCancellationTokenPtr FCancellationTokenOverride;
  std::weak_ptr<TWorkerTask> FTask;
  std::mutex FTargetStackLock;
  IStepperTargetPtr FBaseTarget;
  std::vector<IStepperTargetPtr> FTargetStack;
  std::atomic<TSteppingMode> FStepMode = TSteppingMode::None;
  std::mutex FSummaryLock;
  TSummaryState FSummaryState;
  std::atomic<std::uint16_t> FSummaryFacts{TSummaryState().RunFacts()}; // FSummaryState's
  std::mutex FCallbackLock;                                             // guards the three host callbacks; a leaf
  TOnOpenProject FOnOpenProject;
  TOnReleaseProject FOnReleaseProject;
  TOnProjectReady FOnProjectReady;
  const bool FSendState;
};

} // namespace Kavlo
