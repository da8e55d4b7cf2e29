// The records the list runner posts on the run's message channel.

#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Messaging/Kavlo.Core.Messaging.RecordPool.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"
#include "Platform/Kavlo.Platform.Conversions.h"

#include <typeinfo>
#include <utility>

namespace Kavlo {

namespace {

// The parent's ID and instance from a list's parent-instance text: the first
// 38 characters are the ID, the rest the instance (0 when not a number).
void SplitParentInstance(const std::string& text, std::string& id, int& instance)
{
  // A text shorter than 38 characters goes into the ID whole, and an empty one gives an empty ID;
  // both give instance 0. A 38-character ID followed by "7" gives that ID and instance 7.
  id = text.substr(0, 38);
  instance = text.size() > 38 ? Platform::StrToIntDef(std::string_view(text).substr(38), 0) : 0;
}

} // namespace

// The senders ask this before they call Post, which uses FMessageChannel without a test of its
// own. When the runner has its own channel, that channel alone decides the answer.
bool TTargetRunner::Posting()
{
  if (FOwnMessageChannel)
    return FOwnMessageChannel->HasReceivers();
  return FMessageChannel && HasReceivers(*FMessageChannel);
}

// The choice is made at compile time: a record with a Fields member is taken from its pool and
// posted, while another kind is built as a temporary and sent. Call it only after Posting has
// returned true, because the channel is dereferenced here.
template <class T, class... TArgs>
void TTargetRunner::Post(TArgs&&... args)
{
  if constexpr (requires(T & record) { record.Fields(); })
    FMessageChannel->GetQueue().Post(TRecordPool<T>::Make(std::forward<TArgs>(args)...));
  else
    FMessageChannel->GetQueue().Send(T(std::forward<TArgs>(args)...));
}

// A cache of one action, so the start, end and children-done records of a step read the IDs once.
// The result refers to the shared FRecordIDs, and a call for another action overwrites it. The
// action must not be null.
const TTargetRunner::TActionIDs& TTargetRunner::IDsOf(const IZBActionPtr& action)
{
  if (FRecordIDs.Action == action)
    return FRecordIDs;
  // Assigned from the action's own texts, so that IDs no longer than the
  // last action's cost no allocation.
  const TZBAction& own = *action->GetObjectImplmentation();
  FRecordIDs.Action = action;
  FRecordIDs.Parent = action->GetParent();
  FRecordIDs.ObjectID = own.ObjectID();
  FRecordIDs.OriginalID = own.OriginalActionID();
  // The parent's ID stays empty both without a parent and under the root action.
  // SendStartActionMessage relies on that to recognise an action at the top of a branch's list.
  if (FRecordIDs.Parent && !FRecordIDs.Parent->GetIsRootAction())
    FRecordIDs.ParentID = FRecordIDs.Parent->GetObjectImplmentation()->ObjectID();
  else
    FRecordIDs.ParentID.clear();
  // Only a custom user action may name its own type; when it gives none, or the action is of
  // another kind, the registered class name is used.
  std::string typeID = dynamic_cast<const IZBCustomUserAction*>(action.get()) ? action->GetActionTypeID() : "";
  if (typeID.empty())
    FRecordIDs.ClassName = RegisteredClassName(*action);
  else
    FRecordIDs.ClassName = std::move(typeID);
  return FRecordIDs;
}

// Runs at both ends of a step, so IDs read in one step are not reused in the next and the cache
// does not hold on to the action or its parent. The texts may stay, since IDsOf refills them
// before they are read again.
void TTargetRunner::ForgetRecordIDs()
{
  FRecordIDs.Action.reset();
  FRecordIDs.Parent.reset();
}

// Gives 0 in the same cases where IDsOf leaves the parent's ID empty, so the ID and the instance
// in a record agree.
int TTargetRunner::ParentInstance(const IZBActionPtr& parent)
{
  return parent && !parent->GetIsRootAction() ? parent->GetRunCount() : 0;
}

int TTargetRunner::ListInstance()
{
  return FTarget ? FTarget->GetRunInstance() : 0;
}

const std::string& TTargetRunner::RegisteredClassName(const IZBAction& action)
{
  // Being static, the empty name outlives the call, so a reference to it can be returned.
  static const std::string unregistered;
  // Actions of one class often follow each other; each thread remembers
  // the last class it found (registrations stay).
  thread_local const std::type_info* lastType = nullptr;
  thread_local const TClassMeta* lastMeta = nullptr;
  const std::type_info& type = typeid(action);
  // A class that was not found is looked up again each time, so a later registration is noticed.
  // Comparing addresses is enough: a second type_info object for the same class would cost only
  // another lookup.
  if (lastType != &type || !lastMeta) {
    lastMeta = ClassMetaOf(action);
    lastType = &type;
  }
  return lastMeta ? lastMeta->Name() : unregistered;
}

// An expansion that throws a standard exception falls back to the unexpanded title, so a bad
// expression in a title does not keep the action's record from being posted.
std::string TTargetRunner::LogTitle(const IZBActionPtr& action, bool safe)
{
  std::string title = action->GetActionLogTitle();
  if (!action->GetExpandActionLogTitle())
    return title;
  try {
    return safe ? action->SafeExpandExpression(title, true) : action->ExpandExpression(title, true);
  } catch (const std::exception&) {
    return title;
  }
}

// The mask is applied with the variables the action sees; without an action, the runner's own
// namespace is used, as for messages about the whole list.
std::string TTargetRunner::Masked(const IZBActionPtr& action, std::string text)
{
  return FPasswordMask.Apply(action ? action->GetVariableNameSpace() : GetVariableNamespace(), std::move(text));
}

void TTargetRunner::SendMessage(const IZBActionPtr& action, const std::string& text, TStatusTag tag)
{
  // An action that suppresses status messages loses them whatever their tag, errors included.
  if (!Posting() || !action || action->GetSuppressStatusMessages())
    return;
  const TActionIDs& ids = IDsOf(action);
  Post<TCoreActionStatusMessage>(ids.ObjectID, action->GetRunCount(), ids.ClassName, ListObjectID(), ListTargetID(),
                                 ListInstance(), tag, Masked(action, text), action->GetHideActionFromLog(),
                                 action->GetIgnoreFailure());
}

void TTargetRunner::SendProgress(const IZBActionPtr& action, const std::string& statusText, int progress)
{
  if (!Posting() || !action)
    return;
  // Progress is held within 0 to 100: 130 is posted as 100 and -5 as 0.
  Post<TCoreActionProgressMessage>(action->GetObjectID(), action->GetOriginalActionID(), ListTargetID(),
                                   Masked(action, statusText), std::clamp(progress, 0, 100), TStatusTag::Information);
}

void TTargetRunner::SendMetricInt(const IZBActionPtr& action, const std::string& category, const std::string& metric,
                                  int value, bool singleton)
{
  if (!Posting() || !action)
    return;
  // The number travels in the integer field and the text field stays empty; SendMetricString does
  // the reverse and masks its text.
  Post<TCoreMetricsDataMessage>(action->GetObjectID(), action->GetRunCount(), category, metric, TCoreMetricType::mtInt,
                                singleton, std::string(), value, 0);
}

void TTargetRunner::SendMetricString(const IZBActionPtr& action, const std::string& category, const std::string& metric,
                                     const std::string& value, bool singleton)
{
  if (!Posting() || !action)
    return;
  Post<TCoreMetricsDataMessage>(action->GetObjectID(), action->GetRunCount(), category, metric,
                                TCoreMetricType::mtString, singleton, Masked(action, value), 0, 0);
}

void TTargetRunner::SendActionGroupEndMessage(const IZBActionPtr& action, bool value)
{
  // Only the channel is tested here, so the caller must pass an action that is not null.
  if (!Posting())
    return;
  Post<TCoreActionEndGroupMessage>(action->GetObjectID(), action->GetRunCount(), action->GetOriginalActionID(),
                                   action->GetActionStatus(), value, action->GetParentActionID(),
                                   ParentInstance(action->GetParent()), ListObjectID(), ListInstance());
}

void TTargetRunner::SendActionPausingMessage(const IZBActionPtr& action)
{
  // The flag and the state update do not depend on receivers, so a pause can be skipped even when
  // nobody reads the records. ExecuteStep lowers the flag once the action has returned.
  FRunnerState->SetCurrentActionCanSkipPause(true);
  FState->SendStateUpdate();
  if (Posting())
    Post<TCoreActionPausingMessage>(action->GetPauseInterval());
}

void TTargetRunner::SendActionContinuingMessage(const IZBActionPtr& /*action*/)
{
  if (Posting())
    Post<TCoreActionContinuingMessage>(0);
}

void TTargetRunner::SendSetLogTitleMessage(const std::string& text)
{
  if (Posting())
    Post<TCoreBuildSetLogTitleMessage>(Masked(nullptr, text));
}

void TTargetRunner::SendSetActionLogTitleMessage(const IZBActionPtr& action, const std::string& text)
{
  if (!Posting() || !action)
    return;
  Post<TCoreActionSetLogTitleMessage>(action->GetObjectID(), action->GetRunCount(), ListObjectID(), ListInstance(),
                                      Masked(action, text));
}

void TTargetRunner::SendExportLogMessage()
{
  if (!Posting())
    return;
  // One copy serves both the test and the ID. With no next action the record carries an empty ID.
  const IZBActionPtr next = FNextAction;
  Post<TCoreBuildExportLogMessage>(next ? next->GetObjectID() : std::string());
}

void TTargetRunner::SendStartMessageGroup(const IZBActionPtr& action, const std::string& groupName,
                                          TMessageGroupType groupType, TStatusTag statusTag)
{
  // The name is pushed whether or not anyone listens, because SendEndMessageGroup pops in the same
  // way. Pushing only while posting would unbalance the stack if receivers came or went inside a
  // group.
  FGroupMsgStack.push_back(Masked(action, groupName));
  if (Posting())
    Post<TCoreActionStartMessageGroupMessage>(action->GetObjectID(), action->GetRunCount(), ListObjectID(),
                                              ListInstance(), groupType, FGroupMsgStack.back(), statusTag,
                                              action->GetHideActionFromLog());
}

void TTargetRunner::SendEndMessageGroup(const IZBActionPtr& action, TStatusTag statusTag)
{
  std::string name;
  // Groups end in the reverse of the order they started in. An end without a start finds the stack
  // empty and posts an empty name.
  if (!FGroupMsgStack.empty()) {
    name = std::move(FGroupMsgStack.back());
    FGroupMsgStack.pop_back();
  }
  if (Posting())
    Post<TCoreActionEndMessageGroupMessage>(action->GetObjectID(), std::move(name), action->GetRunCount(),
                                            ListObjectID(), ListInstance(), statusTag, action->GetHideActionFromLog());
}

void TTargetRunner::SendTargetStartMessage()
{
  if (!FTarget || FTarget->GetIsPseudoActionList())
    return;
  // The instance is raised before the channel is tested, so runs are counted without receivers
  // too, and the start record below already carries the new number. An asynchronous run does not
  // raise it here.
  if (!FIsAsync)
    FTarget->IncRunInstance();
  if (!Posting())
    return;
  std::string parentID;
  int parentInstance = 0;
  SplitParentInstance(FTarget->GetParentInstanceID(), parentID, parentInstance);
  Post<TCoreActionListStartMessage>(ListObjectID(), ListTargetID(), ListInstance(), FTarget->GetListName(),
                                    std::move(parentID), parentInstance, FIsAsync);
}

void TTargetRunner::SendTargetEndMessage()
{
  // Emptying the call stack first posts the children-done records of the actions still open, so
  // they come before the list's end record.
  UpdateCallStack(nullptr);
  if (!Posting() || !FTarget || FTarget->GetIsPseudoActionList())
    return;
  // Once the run is stopped, the result given with the stop counts instead of the runner's own.
  const bool result = FState->GetBuildStopped() ? FState->GetBuildStoppedResult() : static_cast<bool>(FRunResult);
  Post<TCoreActionListEndMessage>(ListObjectID(), ListTargetID(), ListInstance(), FTarget->GetListName(), FIsAsync,
                                  result);
}

void TTargetRunner::SendTargetMessage(const std::string& text, TStatusTag tag)
{
  if (!Posting())
    return;
  std::string parentID;
  int parentInstance = 0;
  std::string name;
  if (FTarget) {
    SplitParentInstance(FTarget->GetParentInstanceID(), parentID, parentInstance);
    name = FTarget->GetListName();
  }
  Post<TCoreTargetStatusMessage>(ListObjectID(), ListTargetID(), std::move(parentID), parentInstance, std::move(name),
                                 FIsAsync, tag, Masked(nullptr, text));
}

void TTargetRunner::SendStartActionMessage(const IZBActionPtr& action)
{
  if (!Posting())
    return;
  // The title is expanded before the IDs are taken: IDsOf returns a reference to a shared cache,
  // which would change if the expansion posted a record for another action.
  std::string title = LogTitle(action, true);
  const TActionIDs& ids = IDsOf(action);
  const IZBActionPtr& parent = ids.Parent;
  // Copied because it may be replaced below and is then moved into the record, while the cache
  // must keep its value for the step's later records.
  std::string parentID = ids.ParentID;
  int parentInstance = ParentInstance(parent);
  if (parentID.empty() && parent && FTarget && FTarget->GetIsPseudoActionList()) {
    // The root of a branch's list stands in for the parallel group, with
    // the group's ID and run count: the log finds the group's row by both.
    parentID = parent->GetObjectID();
    parentInstance = parent->GetRunCount();
  }
  Post<TCoreActionStartMessage>(ids.ObjectID, action->GetRunCount(), action->GetImageIndex(), ids.ClassName,
                                action->InternalGetActionName(), action->GetDescription(), std::move(title),
                                ids.OriginalID, action->GetActionStatus(), action->GetHideActionFromLog(),
                                std::move(parentID), parentInstance, ListObjectID(), ListTargetID(), ListInstance(),
                                FIsAsync, action->GetIgnoreFailure());
}

void TTargetRunner::SendEndActionMessage(const IZBActionPtr& action, bool result)
{
  // Both checks stand before the test for receivers, so a wrong call shows up in a run nobody
  // listens to as well.
  if (!FTarget)
    AssertionFailure("ActionList is nil in SendEndActionMessage");
  if (!action)
    AssertionFailure("AAction is nil in SendEndActionMessage");
  if (!Posting())
    return;
  const TZBActionStatus status = action->GetActionStatus();
  // A catch action that completed is marked as having handled an exception; one that failed or was
  // skipped gets msNone like other actions.
  const auto subType = action->GetActionType() == TZBActionType::atCatchAction && status == TZBActionStatus::bsCompleted
    ? TCoreEndActionMessageSubType::msExceptionHandled
    : TCoreEndActionMessageSubType::msNone;
  std::string title = LogTitle(action, true);
  const TActionIDs& ids = IDsOf(action);
  Post<TCoreActionEndMessage>(ids.ObjectID, action->GetRunCount(), std::move(title), ids.OriginalID, status, result,
                              subType, ids.ParentID, ParentInstance(ids.Parent), ListObjectID(), ListTargetID(),
                              ListInstance(), action->GetHideActionFromLog());
}

void TTargetRunner::SendActionChildrenDoneMessage(const IZBActionPtr& action, bool result)
{
  if (!FTarget)
    AssertionFailure("ActionList is nil in SendActionChildrenDoneMessage");
  if (!action)
    AssertionFailure("AAction is nil in SendActionChildrenDoneMessage");
  if (!Posting())
    return;
  std::string title = LogTitle(action, true);
  const TActionIDs& ids = IDsOf(action);
  Post<TCoreActionChildrenDoneMessage>(ids.ObjectID, action->GetRunCount(), result, action->GetActionStatus(),
                                       ids.OriginalID, ListObjectID(), ListTargetID(), ListInstance(), std::move(title),
                                       ids.ParentID, ParentInstance(ids.Parent), TCoreEndActionMessageSubType::msNone,
                                       TStatusTag::Information, action->GetHasChildErrors());
}

void TTargetRunner::SendBreakPointMessage(const IZBActionPtr& action)
{
  if (!action)
    return;
  // The status changes even without receivers. SendEndBreakPointMessage only posts its record and
  // leaves the status as it is.
  action->SetActionStatus(TZBActionStatus::bsBreak);
  if (Posting())
    Post<TCoreActionBreakPointMessage>(action->GetOriginalActionID(), ListTargetID());
}

void TTargetRunner::SendEndBreakPointMessage(const IZBActionPtr& action)
{
  if (action && Posting())
    Post<TCoreActionEndBreakPointMessage>(action->GetOriginalActionID(), ListTargetID());
}

void TTargetRunner::SendBuildPauseMessage()
{
  if (Posting())
    Post<TCoreBuildPauseMessage>(0);
  // With nothing left to run FNextAction is null, and only the pause record goes out.
  SendBreakPointMessage(FNextAction);
}

void TTargetRunner::SendBuildContinueMessage()
{
  if (Posting())
    Post<TCoreBuildContinueMessage>(0);
  SendEndBreakPointMessage(FNextAction);
}

// Keeps the chain of actions that still enclose the one about to run. With A and B on the stack
// and C, a child of A but not of B, coming next, B is popped and reported as done, A stays and C
// is pushed. A null action empties the stack.
void TTargetRunner::UpdateCallStack(const IZBActionPtr& action)
{
  if (action && !FCallStack.empty() && FCallStack.back() == action)
    return;
  while (!FCallStack.empty() && (!action || !FCallStack.back()->IsChildAction(action))) {
    // The entry is taken off before its record is posted, so the stack is already correct during
    // the call. An ignored error has a status other than bsError and is therefore reported as
    // success.
    const IZBActionPtr top = std::move(FCallStack.back());
    FCallStack.pop_back();
    SendActionChildrenDoneMessage(top, top->GetActionStatus() != TZBActionStatus::bsError);
  }
  if (action)
    FCallStack.push_back(action);
}
} // namespace Kavlo
