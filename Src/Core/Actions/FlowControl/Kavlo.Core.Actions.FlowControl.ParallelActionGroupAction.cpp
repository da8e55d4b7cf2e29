/*
 * Runs the enabled children of a group at the same time, each on a runner thread with a target of
 * its own, and hands them back to the group afterwards. Execute checks the structure, then either
 * leaves the children to the normal walk or creates the threads, starts a first batch, waits and
 * collects the results. A thread that ends starts the next queued one through OnThreadTerminate,
 * so the executing thread just waits for the running count to reach zero. Stop and terminate
 * requests set FStopRequested and wake it. FStartLock guards the thread items, and where both
 * locks are needed FGroupLock is taken first.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ParallelActionGroupAction.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.NestedRuns.h"
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <algorithm>
#include <chrono>

namespace Kavlo {

namespace {

// How long the group waits at most before it looks at its counts again.
constexpr std::uint32_t WakePollMs = 100;

// Each immediate child becomes the sole child of its own target, so a type that works together
// with the actions beside it would find none there. Deeper levels keep their siblings and are not
// tested for this.
bool IsBannedAsImmediateChild(TZBActionType type)
{
  switch (type) {
  case TZBActionType::atTryAction:
  case TZBActionType::atCatchAction:
  case TZBActionType::atFinallyAction:
  case TZBActionType::atEndAction:
  case TZBActionType::atElseAction:
  case TZBActionType::atExitActionListAction:
    return true;
  default:
    return false;
  }
}

} // namespace

TZBParallelGroupAction::TZBParallelGroupAction() : FWakeEvent(std::make_unique<Platform::TEvent>(false, false))
{
  GetVariableNameSpace()->SetName("Async Group");
  SetCanTerminate(true);
}

TZBParallelGroupAction::~TZBParallelGroupAction() = default;

const TClassMeta& TZBParallelGroupAction::ClassMeta()
{
  using A = TZBParallelGroupAction;
  // The delay in seconds is a view of the millisecond value, so just the latter is stored.
  static const TClassMeta& meta =
    TClassBuilder<A>("TZBParallelGroupAction", &TGroupAction::ClassMeta())
      .SerializeAs("action.group.parallel")
      .Property("DisableAsync", &A::GetDisableAsync, &A::SetDisableAsync)
      .Property("ThreadStartDelay", &A::GetThreadStartDelay, &A::SetThreadStartDelay)
      .NotStored()
      .Property("ThreadStartDelayMs", &A::GetThreadStartDelayMs, &A::SetThreadStartDelayMs)
      .Property("LimitThreads", &A::GetLimitThreads, &A::SetLimitThreads)
      .Property("MaxThreads", &A::GetMaxThreads, &A::SetMaxThreads)
      .Register();
  return meta;
}

void RegisterParallelGroupAction()
{
  ActionService()->RegisterActionClass("Flow Control", &TZBParallelGroupAction::ClassMeta(), "PARALLELACTIONGROUP");
}

// Properties

std::int32_t TZBParallelGroupAction::GetThreadStartDelay() const
{
  // Whole seconds, rounded down: 1500 ms reads as 1, and writing that 1 back leaves 1000 ms.
  return static_cast<std::int32_t>(FThreadStartDelayMs / 1000);
}

void TZBParallelGroupAction::SetThreadStartDelay(std::int32_t value)
{
  FThreadStartDelayMs = static_cast<std::uint32_t>(value) * 1000;
}

void TZBParallelGroupAction::SetMaxThreads(std::int32_t value)
{
  // Values below 2 are raised to 2, so a limit set here still lets two children run together.
  FMaxThreads = std::max(value, 2);
}

// Designer metadata

TZBActionType TZBParallelGroupAction::GetActionType()
{
  return TZBActionType::atAsyncAction;
}

std::string TZBParallelGroupAction::GetActionName()
{
  return "ASync Action Group";
}

std::string TZBParallelGroupAction::GetActionKeywords()
{
  return "Parallel Thread Multiple";
}

std::string TZBParallelGroupAction::GetQuickHelpFilename()
{
  return "Async.html";
}

int TZBParallelGroupAction::GetHelpTopicID()
{
  return 5280;
}

std::string TZBParallelGroupAction::GetFormattedDescription()
{
  std::string suffix;
  if (FDisableAsync) {
    suffix = "[Async Disabled]";
  } else {
    std::string pieces;
    // With both settings the suffix reads like "[Thread Limit: 4, Delay Start: 500ms]". It shows
    // the current settings, not the copies a run works with.
    if (FLimitThreads)
      pieces = "Thread Limit: " + std::to_string(FMaxThreads);
    if (FThreadStartDelayMs != 0)
      pieces +=
        (pieces.empty() ? "" : ", ") + std::string("Delay Start: ") + std::to_string(FThreadStartDelayMs) + "ms";
    if (!pieces.empty())
      suffix = "[" + pieces + "]";
  }
  return GetActionName() + " " + suffix;
}

// Run state

void TZBParallelGroupAction::ResetBuildStatus()
{
  TGroupAction::ResetBuildStatus();
  FLaunched = false;
}

void TZBParallelGroupAction::Reset()
{
  FBuildStopped = false;
}

bool TZBParallelGroupAction::GetBuildStopped()
{
  return FBuildStopped;
}

std::string TZBParallelGroupAction::GetErrors()
{
  return FErrorText.empty() ? TGroupAction::GetErrors() : FErrorText;
}

std::string TZBParallelGroupAction::GetErrorActionDescription()
{
  return FErrorDescriptions.empty() ? TGroupAction::GetErrorActionDescription() : FErrorDescriptions;
}

void TZBParallelGroupAction::AddError(const std::string& description, const std::string& errors)
{
  // One test decides for both texts, so descriptions and errors get their separators together.
  // This runs on the executing thread while it collects results, in child order, and needs no
  // lock.
  if (!FErrorText.empty()) {
    FErrorText += "\r\n\r\n";
    FErrorDescriptions += "\r\n\n\n";
  }
  FErrorText += errors;
  FErrorDescriptions += description;
}

void TZBParallelGroupAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  TGroupAction::GetNextActionSource(state, next);
  // The children ran on the runner threads: the walk does not enter them.
  if (!FSnapDisableAsync && (!FStepping || FLaunched))
    next = TZBNextAction::naDelegateToParent;
}

// Requests from the host's command thread

void TZBParallelGroupAction::StopSignalled()
{
  TGroupAction::StopSignalled();
  // The flag is set before the event so that the woken thread sees it. Passing the stop on to the
  // runner threads is left to that thread, in ReleaseUnfinishedThreads.
  FStopRequested = true;
  FWakeEvent->SetEvent();
}

void TZBParallelGroupAction::TerminateAction()
{
  TGroupAction::TerminateAction();
  {
    // Also before the threads are ready: none of them may start then. Set
    // under the start lock, the group's stop of its threads, which takes
    // that lock too, comes only after each thread has had the terminate.
    std::lock_guard lock(FStartLock);
    FStopRequested = true;
    // While not ready, the items may still be under construction or already being taken apart, so
    // the flag alone has to do.
    if (FThreadsReady)
      for (TThreadItem& item : FThreadItems)
        if (!item.Thread->GetFinished())
          item.Thread->TerminateAction();
  }
  FWakeEvent->SetEvent();
}

// The structure checks

bool TZBParallelGroupAction::AreAnyImmediateChildrenFlowcontrol()
{
  bool found = false;
  for (int index = 0; index < GetChildActionCount(); ++index) {
    const IZBActionPtr child = GetChildAction(index);
    if (IsBannedAsImmediateChild(child->GetActionType())) {
      SendMessage("Action : " + child->GetDescription() + " - cannot be an immediate child of an async group!",
                  TStatusTag::Error);
      // The search goes on after a hit, so one run logs every wrongly placed child.
      found = true;
    }
  }
  return found;
}

bool TZBParallelGroupAction::AreAnyChildrenBannedFromAsync(const IZBActionPtr& action)
{
  for (int index = 0; index < action->GetChildActionCount(); ++index) {
    const IZBActionPtr child = action->GetChildAction(index);
    if (!child->CanRunUnderAsync()) {
      SendMessage("Action : " + child->GetDescription() + " - cannot run under async groups!", TStatusTag::Error);
      // Unlike the check of immediate children, this depth-first search ends at the first hit and
      // logs a single action.
      return true;
    }
    if (AreAnyChildrenBannedFromAsync(child))
      return true;
  }
  return false;
}

// Execution

bool TZBParallelGroupAction::Execute()
{
  FBuildStopped = false;
  FThreadsReady = false;
  FStopRequested = false;
  FWakeEvent->ResetEvent();
  FErrorText.clear();
  FErrorDescriptions.clear();
  // The run works with these copies, so a setting changed meanwhile cannot make the threads and
  // the later walk disagree.
  FSnapDisableAsync = FDisableAsync;
  FSnapMaxThreads = FMaxThreads;
  FSnapLimitThreads = FLimitThreads;
  FSnapThreadStartDelayMs = FThreadStartDelayMs;

  // Both checks come before the choice between threads and sequence, so they also apply when async
  // is disabled, and they include disabled children.
  if (AreAnyImmediateChildrenFlowcontrol())
    return false;
  if (AreAnyChildrenBannedFromAsync(Self())) {
    SendMessage("Unsupported actions found under ASync action group.", TStatusTag::Error);
    return false;
  }
  const IZBActionContextPtr context = GetActionContext();
  const IStepperPtr stepper = context->GetStepper();
  FStepping = stepper && stepper->GetStepMode() == TSteppingMode::SteppingInto;
  if (FStepping || FSnapDisableAsync) {
    SendMessage("Async disabled - running child actions sequentially", TStatusTag::Information);
    // Nothing has run yet: success lets the walk enter the children one after another, as
    // GetNextActionSource then leaves the base class's answer alone.
    return true;
  }
  SendMessage("Running child actions asynchronously", TStatusTag::Information);
  if (FSnapLimitThreads)
    SendMessage("Thread Limit: " + std::to_string(FSnapMaxThreads), TStatusTag::Information);
  if (FSnapThreadStartDelayMs != 0)
    SendMessage("Delay Start: " + std::to_string(FSnapThreadStartDelayMs) + "ms", TStatusTag::Information);
  FLaunched = true;
  // The threads may all report success although the group was terminated, so that is tested as
  // well, after they have ended.
  return RunOnThreads(context) && !GetTerminated();
}

bool TZBParallelGroupAction::RunOnThreads(const IZBActionContextPtr& context)
{
  std::vector<IZBActionPtr> children;
  for (int index = 0; index < GetChildActionCount(); ++index) {
    const IZBActionPtr child = GetChildAction(index);
    if (child->GetEnabled() && child->GetActionType() != TZBActionType::atCommentAction)
      children.push_back(child);
  }
  const int count = static_cast<int>(children.size());
  int started = count;
  // Never more than there are children: a group without any has nothing
  // to wait for.
  if (FSnapLimitThreads && count >= FSnapMaxThreads)
    started = std::min(count, std::max(FSnapMaxThreads, 1));
  // Both counts must stand before any thread starts, since a thread that ends early changes them.
  // Ten children with a limit of 4 give 4 running and 6 queued; three children give 3 and 0.
  FQueuedCount = count - started;
  FRunningCount = started;

  bool result = true;
  try {
    CreateThreadItems(context, children);
    SetThreadsReady(true);
    // A terminate that came while the items were being created could set nothing but the flag, and
    // this test keeps the first batch from starting.
    if (!FStopRequested)
      StartFirstBatch(started);
    WaitWhileRunning(true);
    // After a stop the first wait returns with threads still unfinished. They are told to end, and
    // the second wait then lasts until the count is zero.
    if (FStopRequested)
      ReleaseUnfinishedThreads();
    WaitWhileRunning(false);
    // From here on TerminateAction keeps away from the items, which FinishThreads is about to take
    // apart without holding the lock.
    SetThreadsReady(false);
    FinishThreads([&](ITargetRunnerThread& thread) {
      result = result && thread.GetRunResult();
      if (!thread.GetRunResult())
        AddError(thread.GetErrorActionDescription(), thread.GetErrors());
      // One thread that stopped the build marks the whole group as stopped, and its stopped result
      // must be true as well for the group to succeed.
      FBuildStopped = FBuildStopped || thread.GetBuildStopped();
      if (thread.GetBuildStopped())
        result = result && thread.GetBuildStoppedResult();
    });
  } catch (...) {
    // Whatever raised, no thread outlives the execution and every child
    // goes back to the group.
    FStopRequested = true;
    ReleaseUnfinishedThreads();
    SetThreadsReady(false);
    // Results are not collected, because the exception itself reports the failure; the call is
    // needed to join the threads and return the children.
    FinishThreads([](ITargetRunnerThread&) {});
    throw;
  }
  return result;
}

void TZBParallelGroupAction::CreateThreadItems(const IZBActionContextPtr& context,
                                               const std::vector<IZBActionPtr>& children)
{
  const ITargetPtr list = context->GetCurrentActionList();
  const std::string targetID = list ? list->GetTargetID() : std::string();
  const IStepperPtr stepper = context->GetStepper();
  const IRunCancellationTokenPtr token = stepper ? stepper->GetCancellationToken() : nullptr;
  const IVariableNameSpacePtr locals = GetVariableNameSpace();

  // Held until all items exist, so a terminate request waits and does not meet a half-built list.
  std::lock_guard lock(FStartLock);
  FThreadItems.reserve(children.size());
  for (const IZBActionPtr& child : children) {
    const ITargetPtr target = std::make_shared<TTarget>(targetID, locals);
    const IZBActionPtr root = target->GetRootAction();
    // The new root carries the group's ID and run count, so the child finds the same values on its
    // temporary parent as on the group.
    root->SetObjectID(GetObjectID());
    root->SetRunCount(GetRunCount());
    if (list)
      target->SetRunInstance(list->GetRunInstance());
    // From here on the item gives the child back, whatever happens.
    TThreadItem& item = FThreadItems.emplace_back(TThreadItem{child, target, nullptr});
    child->InternalSetParent(root);
    root->AddChildAction(child);
    // Has to follow the change of parent, which decides where the child's variable namespace
    // belongs; FinishThreads repeats it after the way back.
    if (const auto owner = Supports<IOwnsVariableNamespace>(child))
      owner->UpdateNamespaceParent();
    // The callback holds a plain pointer to the group. That holds up because FinishThreads waits
    // for each thread before the execution ends.
    item.Thread = NestedRunService()->NewTargetRunnerThread(
      context->GetProject(), item.Target, context->GetApplicationInstance(), locals, context->GetDependencyChain(),
      token, [this] { OnThreadTerminate(); });
  }
}

void TZBParallelGroupAction::SetThreadsReady(bool value)
{
  std::lock_guard lock(FStartLock);
  FThreadsReady = value;
}

void TZBParallelGroupAction::StartFirstBatch(int started)
{
  for (int index = 0; index < started; ++index) {
    {
      // Locked for one start at a time. Holding the lock through the pause would block ending
      // threads and terminate requests for the whole delay.
      std::lock_guard lock(FStartLock);
      FThreadItems[static_cast<std::size_t>(index)].Thread->Start();
    }
    if (FStopRequested)
      return;
    // The pause follows each start of the batch, the last one too: three threads with 500 ms start
    // at about 0, 500 and 1000 ms. Queued threads start later without a delay.
    if (FSnapThreadStartDelayMs != 0)
      PauseUnlessStopped(FSnapThreadStartDelayMs);
    if (FStopRequested)
      return;
  }
}

void TZBParallelGroupAction::PauseUnlessStopped(std::uint32_t milliseconds)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto now = std::chrono::steady_clock::now(); !FStopRequested && now < deadline;
       now = std::chrono::steady_clock::now()) {
    // The cast drops part milliseconds, so 1 is added; with 0.4 ms left the wait is 1 ms and not a
    // busy loop of zero waits.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    FWakeEvent->WaitFor(static_cast<std::uint32_t>(std::min<long long>(left, WakePollMs)));
  }
}

void TZBParallelGroupAction::WaitWhileRunning(bool untilStopped)
{
  // The counts are the truth and the event just shortens the wait: a signal already used up by the
  // start pause is made good within WakePollMs.
  while (FRunningCount > 0 && !(untilStopped && FStopRequested))
    FWakeEvent->WaitFor(WakePollMs);
}

void TZBParallelGroupAction::ReleaseUnfinishedThreads()
{
  // Same order of locks as in OnThreadTerminate, as the reverse order could deadlock. For the same
  // reason StopSignalled must not wait for the thread, which needs these locks to report its end.
  std::lock_guard group(FGroupLock);
  std::lock_guard start(FStartLock);
  for (TThreadItem& item : FThreadItems)
    if (item.Thread && !item.Thread->GetFinished())
      item.Thread->StopSignalled();
  // Queued threads now end without waiting for a slot, so they count as running until they report.
  // With 4 running and 4 queued the count becomes 8.
  FRunningCount += FQueuedCount.exchange(0);
}

void TZBParallelGroupAction::FinishThreads(const std::function<void(ITargetRunnerThread&)>& collect)
{
  const IZBActionPtr self = Self();
  for (TThreadItem& item : FThreadItems) {
    if (item.Thread) {
      // A thread that was not released yet would keep WaitFor waiting, so it gets the stop first.
      if (!item.Thread->GetReleased())
        item.Thread->StopSignalled();
      item.Thread->WaitFor();
    }
    const IZBActionPtr root = item.Target->GetRootAction();
    // The child changes hands after its thread has ended, so no thread is still running it while
    // its parent is switched.
    root->RemoveChildAction(item.Child);
    item.Child->InternalSetParent(self);
    if (const auto owner = Supports<IOwnsVariableNamespace>(item.Child))
      owner->UpdateNamespaceParent();
    if (item.Thread)
      collect(*item.Thread);
  }
  // The loop above runs without the lock, since an ending thread needs it in OnThreadTerminate and
  // would never be joined; emptying the list takes it again.
  std::lock_guard lock(FStartLock);
  FThreadItems.clear();
}

void TZBParallelGroupAction::OnThreadTerminate()
{
  std::lock_guard group(FGroupLock);
  std::lock_guard start(FStartLock);
  if (FThreadsReady && FQueuedCount > 0 && !FStopRequested && !GetTerminated()) {
    // Queued items are the tail of the list: 10 items with 6 queued give index 4, the first one
    // after a batch of 4, and the next call with 5 queued gives index 5.
    const std::size_t next = FThreadItems.size() - static_cast<std::size_t>(FQueuedCount.load());
    FThreadItems[next].Thread->Start();
    --FQueuedCount;
    // The new thread takes over the slot of the one that ended, so the running count stays as it
    // is.
    return;
  }
  // With nothing to start, or after a stop, the slot is given up, and the last thread to do so
  // wakes the executing thread.
  if (--FRunningCount == 0)
    FWakeEvent->SetEvent();
}

} // namespace Kavlo
