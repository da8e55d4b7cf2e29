#include "Runner/Kavlo.Runner.MessageFeed.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Runner/Kavlo.Runner.Console.h"

namespace Kavlo::Runner {

TRunMessageFeed::TRunMessageFeed(TConsole& console) : FConsole(console)
{
  RegisterHandlers();
}

bool TRunMessageFeed::WaitForDelivery(IMessageChannel& channel, std::chrono::milliseconds timeout)
{
  int marker = 0;
  {
    const std::lock_guard<std::mutex> guard(FLock);
    marker = ++FMarkersPosted;
  }
  channel.GetQueue().Send(TFeedMarkerMessage());
  std::unique_lock<std::mutex> lock(FLock);
  return FMarkerArrived.wait_for(lock, timeout, [this, marker] { return FMarkersDelivered >= marker; });
}

TRunEnd TRunMessageFeed::RunEnd()
{
  const std::lock_guard<std::mutex> guard(FLock);
  return FEnd;
}

int TRunMessageFeed::ChildDepth(const std::string& parentActionInstance, const std::string& listInstance) const
{
  if (const auto parent = FLiveActions.find(parentActionInstance); parent != FLiveActions.end())
    return parent->second.Hidden ? parent->second.Depth : parent->second.Depth + 1;
  if (const auto list = FListDepths.find(listInstance); list != FListDepths.end())
    return list->second + 1;
  return 1;
}

bool TRunMessageFeed::MessageDepth(const std::string& actionInstance, TStatusTag level, int& depth) const
{
  const auto action = FLiveActions.find(actionInstance);
  if (action == FLiveActions.end()) {
    depth = 1;
    return true;
  }
  depth = action->second.Depth + 1 + action->second.OpenGroups;
  return !action->second.Hidden || level == TStatusTag::Error;
}

void TRunMessageFeed::Print(const TCoreRunMessage& record, TStatusTag level, int depth, const std::string& text)
{
  if (FConsole.Shows(level))
    FConsole.PrintLine({Platform::FormatDateTime("hh:nn:ss", record.MessageDateTime), level, depth, text});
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
        const auto parent = FLiveActions.find(record.ParentActionInstanceID());
        const int depth = parent == FLiveActions.end() ? 0 : parent->second.Depth + 1;
        FListDepths[record.ActionListInstanceID()] = depth;
        Print(record, TStatusTag::Information, depth, "Action list " + record.ActionListName);
      });
  RegisterHandler<TCoreActionListEndMessage>(TCoreActionListEndMessage::ID,
                                             [this](const TCoreActionListEndMessage& record) {
                                               FListDepths.erase(record.ActionListInstanceID());
                                             });
  RegisterHandler<TCoreTargetStatusMessage>(TCoreTargetStatusMessage::ID,
                                            [this](const TCoreTargetStatusMessage& record) {
                                              Print(record, record.Status, 1, record.MessageText);
                                            });
  RegisterHandler<TCoreActionStartMessage>(TCoreActionStartMessage::ID, [this](const TCoreActionStartMessage& record) {
    TLiveAction action;
    action.Depth = ChildDepth(record.ParentActionInstanceID(), record.ActionListInstanceID());
    action.Hidden = record.ActionHidden;
    action.Description = record.ActionDescription.empty() ? record.ActionName : record.ActionDescription;
    if (!action.Hidden) {
      FConsole.ActionStarted(action.Description);
      Print(record, TStatusTag::Information, action.Depth, action.Description);
    }
    FLiveActions.insert_or_assign(record.ActionInstanceID(), std::move(action));
  });
  RegisterHandler<TCoreActionStatusMessage>(TCoreActionStatusMessage::ID, [this](const TCoreActionStatusMessage& record) {
    int depth = 0;
    if (MessageDepth(record.ActionInstanceID(), record.Status, depth))
      Print(record, record.Status, depth, record.MessageText);
  });
  RegisterHandler<TCoreActionStartMessageGroupMessage>(
      TCoreActionStartMessageGroupMessage::ID, [this](const TCoreActionStartMessageGroupMessage& record) {
        int depth = 0;
        if (MessageDepth(record.ActionInstanceID(), record.Status, depth))
          Print(record, record.Status, depth, record.MessageGroupName);
        if (const auto action = FLiveActions.find(record.ActionInstanceID()); action != FLiveActions.end())
          ++action->second.OpenGroups;
      });
  RegisterHandler<TCoreActionEndMessageGroupMessage>(
      TCoreActionEndMessageGroupMessage::ID, [this](const TCoreActionEndMessageGroupMessage& record) {
        if (const auto action = FLiveActions.find(record.ActionInstanceID());
            action != FLiveActions.end() && action->second.OpenGroups > 0)
          --action->second.OpenGroups;
      });
  RegisterHandler<TCoreActionEndMessage>(TCoreActionEndMessage::ID, [this](const TCoreActionEndMessage& record) {
    const auto action = FLiveActions.find(record.ActionInstanceID());
    if (action == FLiveActions.end())
      return;
    if (record.ActionStatus == TZBActionStatus::bsError) {
      FFailedActions[record.ActionID] = action->second.Description;
      FFailedActions[record.OriginalActionID] = action->second.Description;
    }
    FLiveActions.erase(action);
  });
  RegisterHandler<TCoreBuildEndMessage>(TCoreBuildEndMessage::ID, [this](const TCoreBuildEndMessage& record) {
    std::string failingAction;
    if (const auto failed = FFailedActions.find(record.ErrorActionID); failed != FFailedActions.end())
      failingAction = failed->second;
    else if (record.BuildStopped)
      failingAction = "the run was stopped";
    const std::lock_guard<std::mutex> guard(FLock);
    FEnd.Ended = true;
    FEnd.Succeeded = record.BuildResult;
    FEnd.FailingAction = std::move(failingAction);
  });
  RegisterHandler<TFeedMarkerMessage>(TFeedMarkerMessage::ID, [this](const TFeedMarkerMessage&) {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      ++FMarkersDelivered;
    }
    FMarkerArrived.notify_all();
  });
}

} // namespace Kavlo::Runner
