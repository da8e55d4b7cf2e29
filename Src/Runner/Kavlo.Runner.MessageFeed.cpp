/*
 * Turns the messages of a run into indented console lines and gathers a summary of how the run
 * went. The constructor binds one handler per record type: start records fill the tables of lists,
 * branches and live actions, status and group records look up their indentation there, and an end
 * record moves its action to its list's ended chain. Counts are kept without the lock and copied
 * to the shared result when a marker is handled, so the host calls WaitForDelivery first and
 * RunEnd after it.
 */
#include "Runner/Kavlo.Runner.MessageFeed.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Runner/Kavlo.Runner.Console.h"

#include <charconv>

namespace Kavlo::Runner {

const std::string& TRunMessageFeed::TInstanceKey::Of(const std::string& id, int instance)
{
  // Sixteen characters hold any 32-bit int, at most eleven with its sign. to_chars writes no
  // terminating null, so the returned pointer marks where the digits stop: ID "X" with instance 7
  // gives "X7".
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, instance).ptr;
  // The next call on the same object overwrites this text, so keys needed side by side come from
  // separate objects.
  FText.assign(id).append(digits, end);
  return FText;
}

TRunMessageFeed::TRunMessageFeed(TConsole& console) : FConsole(console)
{
  RegisterHandlers();
}

bool TRunMessageFeed::WaitForDelivery(IMessageChannel& channel, std::chrono::milliseconds timeout)
{
  int marker = 0;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    // Each wait takes its own number. The lock is released before Send because the marker's
    // handler takes it too.
    marker = ++FMarkersPosted;
  }
  channel.GetQueue().Send(TFeedMarkerMessage());
  std::unique_lock<std::mutex> lock(FLock);
  // The test runs before the first sleep, so a marker already delivered is not missed. Numbering
  // keeps waits apart: if marker 1 timed out and arrives late, a wait for marker 2 finds 1 >= 2
  // false and goes on waiting.
  return FMarkerArrived.wait_for(lock, timeout, [this, marker] { return FMarkersDelivered >= marker; });
}

TRunEnd TRunMessageFeed::RunEnd()
{
  const std::lock_guard<std::mutex> guard(FLock);
  return FEnd;
}

// Looks among the live actions first, then through the list's ended chain. The pointer leads into
// those tables, so it must not be kept past a change to them.
const TRunMessageFeed::TLiveAction* TRunMessageFeed::FindAction(const std::string& actionInstance,
                                                                const std::string& listInstance) const
{
  if (const auto live = FLiveActions.find(actionInstance); live != FLiveActions.end())
    return &live->second;
  const auto list = FEndedActions.find(listInstance);
  if (list == FEndedActions.end())
    return nullptr;
  for (const TEndedAction& ended : list->second)
    if (ended.InstanceID == actionInstance)
      return &ended.Action;
  return nullptr;
}

void TRunMessageFeed::DropEndedActions(const std::string& listInstance, int depth)
{
  const auto list = FEndedActions.find(listInstance);
  if (list == FEndedActions.end())
    return;
  std::vector<TEndedAction>& chain = list->second;
  // The chain deepens from front to back, so popping from the back is enough: depths 1, 2, 3
  // dropped at 2 leave 1.
  while (!chain.empty() && chain.back().Action.Depth >= depth)
    chain.pop_back();
}

// A hidden parent takes up no level, so its children stand where it would: a hidden action at
// depth 2 gives 2, a shown one 3. Without a known parent the list decides, and an unknown list
// counts as one at depth 0.
int TRunMessageFeed::ChildDepth(const std::string& parentActionInstance, const std::string& listInstance) const
{
  if (const TLiveAction* parent = FindAction(parentActionInstance, listInstance))
    return parent->Hidden ? parent->Depth : parent->Depth + 1;
  if (const auto list = FListDepths.find(listInstance); list != FListDepths.end())
    return list->second + 1;
  return 1;
}

TRunMessageFeed::TMessagePlace TRunMessageFeed::MessagePlace(const std::string& actionInstance,
                                                             const std::string& listInstance, TStatusTag level) const
{
  TMessagePlace place;
  const TLiveAction* action = FindAction(actionInstance, listInstance);
  if (!action) {
    place.Branch = &BranchOf(listInstance);
    return place;
  }
  // One level below the action's own line, and one more per open group: depth 2 with one open
  // group gives 4.
  place.Depth = action->Depth + 1 + action->OpenGroups;
  place.Shown = !action->Hidden || level == TStatusTag::Error;
  place.Branch = &action->Branch;
  return place;
}

const std::string& TRunMessageFeed::BranchOf(const std::string& listInstance) const
{
  static const std::string none;
  const auto branch = FBranches.find(listInstance);
  return branch == FBranches.end() ? none : branch->second;
}

std::string TRunMessageFeed::BranchOfStart(const TCoreActionStartMessage& record, const std::string& listInstance)
{
  // A list that has a branch keeps it, so a later asynchronous action in it does not rename it.
  if (const std::string& branch = BranchOf(listInstance); !branch.empty() || !record.IsAsync)
    return branch;
  // The first action of a branch's list: the branch takes its name.
  const std::string& name = !record.ActionDescription.empty() ? record.ActionDescription : record.ActionName;
  return FBranches.insert_or_assign(listInstance, name).first->second;
}

void TRunMessageFeed::NoteActionEnd(const TCoreActionEndMessage& record, const TLiveAction& action,
                                    const std::string& listInstance)
{
  const TMessagePlace place{!action.Hidden, action.Depth + 1 + action.OpenGroups, &action.Branch};
  switch (record.ActionStatus) {
  case TZBActionStatus::bsSkipped:
  case TZBActionStatus::bsCompletedSkipped:
    // Returns before the count below, so a skipped action is not among those run.
    Print(record, TStatusTag::Information, place, "Skipped");
    return;
  case TZBActionStatus::bsError:
    // Prints nothing: the description is kept for an "Error handled" line that may follow. A later
    // failure in the same list replaces it.
    FLastFailures.insert_or_assign(listInstance, action.Description);
    FLastFailure = action.Description;
    break;
  case TZBActionStatus::bsErrorIgnored:
    ++FCounts.ErrorsHandled;
    Print(record, TStatusTag::Information, place, "Error ignored: the action is set to ignore its failures");
    break;
  default:
    break;
  }
  if (!action.Hidden)
    ++FCounts.Actions;
  if (record.MessageSubType == TCoreEndActionMessageSubType::msExceptionHandled) {
    ++FCounts.ErrorsHandled;
    // When this list has no failure of its own, the last one of the whole run is named instead.
    const auto failure = FLastFailures.find(listInstance);
    const std::string& failed = failure != FLastFailures.end() ? failure->second : FLastFailure;
    Print(record, TStatusTag::Information, place, failed.empty() ? "Error handled" : "Error handled: " + failed);
  }
}

void TRunMessageFeed::Print(const TCoreRunMessage& record, TStatusTag level, int depth, const std::string& text,
                            const std::string* branch)
{
  if (FConsole.Shows(level))
    FConsole.PrintLine({Platform::FormatDateTime("hh:nn:ss", record.MessageDateTime), level, depth, text,
                        branch ? *branch : std::string()});
}

void TRunMessageFeed::Print(const TCoreRunMessage& record, TStatusTag level, const TMessagePlace& place,
                            const std::string& text)
{
  if (place.Shown)
    Print(record, level, place.Depth, text, place.Branch);
}

void TRunMessageFeed::RegisterHandlers()
{
  RegisterHandler<TCoreBuildStartMessage>(TCoreBuildStartMessage::ID, [this](const TCoreBuildStartMessage& record) {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FEnd.Started = true;
    }
    Print(record, TStatusTag::Information, 0, "Run of " + record.ProjectFile + " started");
  });
  RegisterHandler<TCoreActionListStartMessage>(
    TCoreActionListStartMessage::ID, [this](const TCoreActionListStartMessage& record) {
      // Only a live action counts as parent here. A list under an action at depth 1 gets 2, and
      // its own top actions get 3 from ChildDepth; a list with no live parent gets 0.
      const auto parent = FLiveActions.find(FParentKey.Of(record.ParentActionID, record.ParentActionInstance));
      const int depth = parent == FLiveActions.end() ? 0 : parent->second.Depth + 1;
      const std::string& list = FListKey.Of(record.TargetCurrentID, record.ActionListInstance);
      FListDepths.insert_or_assign(list, depth);
      // A list a branch's action runs belongs to the branch.
      const std::string* branch = nullptr;
      if (parent != FLiveActions.end() && !parent->second.Branch.empty())
        branch = &FBranches.insert_or_assign(list, parent->second.Branch).first->second;
      Print(record, TStatusTag::Information, depth, "Action list " + record.ActionListName, branch);
    });
  RegisterHandler<TCoreActionListEndMessage>(
    TCoreActionListEndMessage::ID, [this](const TCoreActionListEndMessage& record) {
      const std::string& list = FListKey.Of(record.TargetCurrentID, record.ActionListInstance);
      FListDepths.erase(list);
      FEndedActions.erase(list);
    });
  RegisterHandler<TCoreTargetStatusMessage>(TCoreTargetStatusMessage::ID,
                                            [this](const TCoreTargetStatusMessage& record) {
                                              // Counted apart from printing, so a warning the
                                              // console leaves out still counts.
                                              if (record.Status == TStatusTag::Warning)
                                                ++FCounts.Warnings;
                                              Print(record, record.Status, 1, record.MessageText);
                                            });
  RegisterHandler<TCoreActionStartMessage>(TCoreActionStartMessage::ID, [this](const TCoreActionStartMessage& record) {
    const std::string& list = FListKey.Of(record.TargetCurrentID, record.TargetInstance);
    const std::string& parentKey = FParentKey.Of(record.ParentActionID, record.ParentActionInstance);
    TLiveAction action;
    // The parent may be an ended action of this list, so its depth is read before DropEndedActions
    // shortens the chain.
    action.Depth = ChildDepth(parentKey, list);
    action.Hidden = record.ActionHidden;
    action.Description = !record.ActionLogTitle.empty() ? record.ActionLogTitle
      : !record.ActionDescription.empty()               ? record.ActionDescription
                                                        : record.ActionName;
    action.Branch = BranchOfStart(record, list);
    DropEndedActions(list, action.Depth);
    if (!action.Hidden) {
      FConsole.ActionStarted(action.Description);
      // A branch's first action shows in the branch it starts from.
      const TLiveAction* parent = FindAction(parentKey, list);
      Print(record, TStatusTag::Information, action.Depth, action.Description,
            parent ? &parent->Branch : &action.Branch);
    }
    FLiveActions.insert_or_assign(FActionKey.Of(record.ActionID, record.ActionInstance), std::move(action));
  });
  RegisterHandler<TCoreActionStatusMessage>(
    TCoreActionStatusMessage::ID, [this](const TCoreActionStatusMessage& record) {
      if (record.Status == TStatusTag::Warning)
        ++FCounts.Warnings;
      Print(record, record.Status,
            MessagePlace(FActionKey.Of(record.ActionID, record.ActionInstance),
                         FListKey.Of(record.TargetCurrentID, record.ActionListInstance), record.Status),
            record.MessageText);
    });
  RegisterHandler<TCoreActionStartMessageGroupMessage>(
    TCoreActionStartMessageGroupMessage::ID, [this](const TCoreActionStartMessageGroupMessage& record) {
      const std::string& key = FActionKey.Of(record.ActionID, record.ActionInstance);
      // The name is printed before the group opens, so it stands one level above the messages in
      // it: 2 and 3 for an action at depth 1.
      Print(record, record.Status,
            MessagePlace(key, FListKey.Of(record.TargetCurrentID, record.ActionListInstance), record.Status),
            record.MessageGroupName);
      if (const auto action = FLiveActions.find(key); action != FLiveActions.end())
        ++action->second.OpenGroups;
    });
  RegisterHandler<TCoreActionEndMessageGroupMessage>(
    TCoreActionEndMessageGroupMessage::ID, [this](const TCoreActionEndMessageGroupMessage& record) {
      // The test above zero keeps an end without a matching start from making the count negative.
      if (const auto action = FLiveActions.find(FActionKey.Of(record.ActionID, record.ActionInstance));
          action != FLiveActions.end() && action->second.OpenGroups > 0)
        --action->second.OpenGroups;
    });
  RegisterHandler<TCoreActionEndMessage>(TCoreActionEndMessage::ID, [this](const TCoreActionEndMessage& record) {
    const auto action = FLiveActions.find(FActionKey.Of(record.ActionID, record.ActionInstance));
    if (action == FLiveActions.end())
      return;
    if (record.ActionStatus == TZBActionStatus::bsError) {
      // Stored under both IDs, so that the end record's ErrorActionID finds the description
      // whichever of the two it holds.
      FFailedActions[record.ActionID] = action->second.Description;
      FFailedActions[record.OriginalActionID] = action->second.Description;
    }
    const std::string& list = FListKey.Of(record.TargetCurrentID, record.ActionListInstance);
    // NoteActionEnd and the drop read the live entry, so extract follows them. Dropping equal or
    // deeper actions before the push keeps the chain in rising order: with 1, 2 in it, an action
    // ending at depth 2 replaces the old 2.
    NoteActionEnd(record, action->second, list);
    DropEndedActions(list, action->second.Depth);
    auto ended = FLiveActions.extract(action);
    FEndedActions[list].push_back({std::move(ended.key()), std::move(ended.mapped())});
  });
  RegisterHandler<TCoreBuildEndMessage>(TCoreBuildEndMessage::ID, [this](const TCoreBuildEndMessage& record) {
    std::string failingAction;
    if (const auto failed = FFailedActions.find(record.ErrorActionID); failed != FFailedActions.end())
      failingAction = failed->second;
    const std::lock_guard<std::mutex> guard(FLock);
    FEnd.Ended = true;
    FEnd.Succeeded = record.BuildResult;
    FEnd.Stopped = record.BuildStopped;
    FEnd.FailingAction = std::move(failingAction);
  });
  RegisterHandler<TFeedMarkerMessage>(TFeedMarkerMessage::ID, [this](const TFeedMarkerMessage&) {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      // Counts and marker number change under one lock, so a waiter that sees its marker also sees
      // the counts of the records handled before it.
      FEnd.Counts = FCounts;
      ++FMarkersDelivered;
    }
    FMarkerArrived.notify_all();
  });
}

} // namespace Kavlo::Runner
