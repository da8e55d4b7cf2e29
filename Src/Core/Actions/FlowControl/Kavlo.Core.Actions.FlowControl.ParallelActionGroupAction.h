#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TEvent;
}

namespace Kavlo {

class ITargetRunnerThread;

// Runs its enabled children at the same time: for one execution each child
// becomes the only child of the root of a temporary action list, which a
// runner thread of its own runs in the group's local namespace. The group
// can cap how many threads run at once and pause after each start of the
// first batch; with DisableAsync, or when the run steps into it, it walks
// its children in order like an Action Group. Its result joins the results
// and errors of all runners. A Stop Run in a child ends that child's runner
// only: the others run to their end (a queued one still starts), and the
// stop with its result is passed on to the run.
//
// Threads: the list's run thread executes; each runner thread calls
// OnThreadTerminate as it ends; the host's command thread calls
// StopSignalled and TerminateAction.
// Locks, in this order: FGroupLock serialises the end notifications;
// FStartLock guards every Start, StopSignalled and TerminateAction sent to
// a runner thread, the thread items while the threads are ready and the
// decision to start a queued thread. Execute never holds either while it
// waits for a thread.
class TZBParallelGroupAction : public TGroupAction,
                               public virtual IZBActionNeedsRuntimeReset,
                               public virtual IZBAsyncGroupAction
{
public:
  TZBParallelGroupAction();
  ~TZBParallelGroupAction() override;
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  void StopSignalled() override;
  void TerminateAction() override;
  void ResetBuildStatus() override;
  std::string GetErrors() override;
  std::string GetErrorActionDescription() override;
  // "ASync Action Group [Thread Limit: 4, Delay Start: 500ms]",
  // "ASync Action Group [Async Disabled]" or the name and a space.
  std::string GetFormattedDescription() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  // IZBActionNeedsRuntimeReset
  void Reset() override;
  // IZBAsyncGroupAction: a runner was ended by a Stop Run action.
  bool GetBuildStopped() override;

  // Appends a failed runner's errors and failing action to the group's.
  void AddError(const std::string& description, const std::string& errors);
  // Reports every direct child that is part of a try block, an Else or an
  // Exit Action List; true when there was one.
  bool AreAnyImmediateChildrenFlowcontrol();
  // Reports the first descendant of action that cannot run under an async
  // group; true when there is one.
  bool AreAnyChildrenBannedFromAsync(const IZBActionPtr& action);
  // The end notification of every runner thread, on that thread.
  void OnThreadTerminate();

  bool GetDisableAsync() const { return FDisableAsync; }
  void SetDisableAsync(bool value) { FDisableAsync = value; }
  // Seconds: ThreadStartDelayMs div 1000.
  std::int32_t GetThreadStartDelay() const;
  void SetThreadStartDelay(std::int32_t value);
  std::uint32_t GetThreadStartDelayMs() const { return FThreadStartDelayMs; }
  void SetThreadStartDelayMs(std::uint32_t value) { FThreadStartDelayMs = value; }
  bool GetLimitThreads() const { return FLimitThreads; }
  void SetLimitThreads(bool value) { FLimitThreads = value; }
  std::int32_t GetMaxThreads() const { return FMaxThreads; }
  // Values below 2 store 2.
  void SetMaxThreads(std::int32_t value);

private:
  // One per runnable child: the child, the temporary list it is lent to
  // and the thread that runs that list.
  struct TThreadItem
  {
    IZBActionPtr Child;
    ITargetPtr Target;
    std::unique_ptr<ITargetRunnerThread> Thread;
  };

  // Runs the runnable children on threads; the joined result.
  bool RunOnThreads(const IZBActionContextPtr& context);
  void CreateThreadItems(const IZBActionContextPtr& context, const std::vector<IZBActionPtr>& children);
  // Starts the first batch, pausing after each start when there is a delay.
  void StartFirstBatch(int started);
  // Waits at most milliseconds for a stop request.
  void PauseUnlessStopped(std::uint32_t milliseconds);
  void WaitWhileRunning(bool untilStopped);
  // Releases every thread that has not finished; those of the queue count
  // as running from then on.
  void ReleaseUnfinishedThreads();
  void SetThreadsReady(bool value);
  // Releases the threads never released, waits for each thread to end,
  // lends each child back to the group and hands the thread to collect.
  void FinishThreads(const std::function<void(ITargetRunnerThread&)>& collect);

  std::mutex FGroupLock;
  std::unique_ptr<Platform::TEvent> FWakeEvent;
  std::mutex FStartLock;
  std::vector<TThreadItem> FThreadItems;
  // Threads started or released whose end has not been notified yet.
  std::atomic<int> FRunningCount = 0;
  // Threads of the queue not started yet.
  std::atomic<int> FQueuedCount = 0;
  std::atomic<bool> FStopRequested = false;
  bool FStepping = false;
  bool FLaunched = false;
  bool FDisableAsync = false;
  std::uint32_t FThreadStartDelayMs = 0;
  std::atomic<bool> FThreadsReady = false;
  bool FBuildStopped = false;
  std::int32_t FMaxThreads = 0;
  bool FLimitThreads = false;
  std::string FErrorText;
  std::string FErrorDescriptions;
  // The published values as they stood when Execute began.
  bool FSnapDisableAsync = false;
  std::int32_t FSnapMaxThreads = 0;
  bool FSnapLimitThreads = false;
  std::uint32_t FSnapThreadStartDelayMs = 0;
};

// Registers the ASync Action Group with the action type registry.
void RegisterParallelGroupAction();

} // namespace Kavlo
