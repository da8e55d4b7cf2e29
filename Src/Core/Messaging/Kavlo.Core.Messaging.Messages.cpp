/*
 * Fills the records that report the course of a build: its start and end, its targets and actions,
 * their status, and metrics. Each constructor passes an ID down to TMessageRecord, by which the
 * receiving target picks its handler, and TCoreRunMessage adds the time. Strings are taken by
 * value and moved into the record, so a caller that passes a temporary pays for no copy. Records
 * with few fields use initializer lists; the long ones assign one tuple to Fields(), where
 * position alone decides which member gets which value. Nothing is validated on the way.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"

#include <utility>

namespace Kavlo {

// The time is that of construction, not of posting or delivery: a record that waits in a queue
// keeps it.
TCoreRunMessage::TCoreRunMessage(std::uint32_t msgID) : TMessageRecord(msgID), MessageDateTime(Platform::Now()) {}

// Gives a record made ahead of its use, or used again, a new time. Call it before Send: the posted
// message holds its own const copy, which a later stamp of the original does not reach.
void TCoreRunMessage::Stamp()
{
  MessageDateTime = Platform::Now();
}

// Joins the two without a separator: "Build" and 3 give "Build3", and -1 would give "Build-1".
std::string InstanceID(const std::string& id, int instance)
{
  return id + std::to_string(instance);
}

// AIsRestart comes before AIsAutoStart in the parameters but after it in the initializers. Both
// are bool, so a call with the two swapped compiles and reports the wrong kind of start.
TCoreBuildStartMessage::TCoreBuildStartMessage(std::string AProjectFile, std::string AServerProjectID,
                                               std::string AStartedBy, bool AIsRestart, bool AIsAutoStart)
  : TCoreRunMessage(ID),
    ProjectFile(std::move(AProjectFile)),
    ServerProjectID(std::move(AServerProjectID)),
    StartedBy(std::move(AStartedBy)),
    IsAutoStart(AIsAutoStart),
    IsRestart(AIsRestart)
{}

// ABuildResult and ABuildStopped are stored as two independent flags; neither is derived from the
// other, nor from whether AErrorActionID is empty, so the caller has to keep them consistent.
TCoreBuildEndMessage::TCoreBuildEndMessage(std::string AErrorActionID, std::int32_t AErrorActionInstance,
                                           bool ABuildResult, bool ABuildStopped)
  : TCoreRunMessage(ID),
    ErrorActionID(std::move(AErrorActionID)),
    ErrorActionInstance(AErrorActionInstance),
    BuildResult(ABuildResult),
    BuildStopped(ABuildStopped)
{}

// The argument is ignored; the record is told apart by its ID and carries the time of the pause
// request.
TCoreBuildPauseMessage::TCoreBuildPauseMessage(int /*Dummy*/) : TCoreRunMessage(ID) {}

// Ignores its argument as the pause record does; the differing ID is what tells a receiver to go
// on.
TCoreBuildContinueMessage::TCoreBuildContinueMessage(int /*Dummy*/) : TCoreRunMessage(ID) {}

// An empty title is stored as it is, so a receiver must be ready for one.
TCoreBuildSetLogTitleMessage::TCoreBuildSetLogTitleMessage(std::string ALogTitle)
  : TCoreRunMessage(ID), LogTitle(std::move(ALogTitle))
{}

TCoreBuildExportLogMessage::TCoreBuildExportLogMessage(std::string ACallingActionID)
  : TCoreRunMessage(ID), CallingActionID(std::move(ACallingActionID))
{}

// The parent's ID and instance number are kept in separate fields, not joined as InstanceID would
// join them. The caller must take both from the same action, since a mismatch is not noticed here.
TCoreActionListStartMessage::TCoreActionListStartMessage(std::string ATargetCurrentID, std::string ATargetID,
                                                         int AActionListInstance, std::string AActionListName,
                                                         std::string AParentActionID, int AParentActionInstance,
                                                         bool AIsAsync)
  : TCoreRunMessage(ID),
    TargetCurrentID(std::move(ATargetCurrentID)),
    TargetID(std::move(ATargetID)),
    ActionListInstance(AActionListInstance),
    ActionListName(std::move(AActionListName)),
    ParentActionID(std::move(AParentActionID)),
    ParentActionInstance(AParentActionInstance),
    IsAsync(AIsAsync)
{}

// Takes no parent action, unlike the start record. The two target IDs, the list instance, the list
// name and the async flag are what both records have in common, so a sender should pass the same
// values to both.
TCoreActionListEndMessage::TCoreActionListEndMessage(std::string ATargetCurrentID, std::string ATargetID,
                                                     int AActionListInstance, std::string AActionListName,
                                                     bool AIsAsync, bool AResult)
  : TCoreRunMessage(ID),
    TargetCurrentID(std::move(ATargetCurrentID)),
    TargetID(std::move(ATargetID)),
    ActionListInstance(AActionListInstance),
    ActionListName(std::move(AActionListName)),
    IsAsync(AIsAsync),
    ActionListResult(AResult)
{}

// AActionListName ends up in TargetName, not in a field of its own name. Three of the leading
// strings are IDs, and a call that swaps them still compiles.
TCoreTargetStatusMessage::TCoreTargetStatusMessage(std::string ATargetCurrentID, std::string ATargetID,
                                                   std::string AParentTargetID, int AParentTargetInstance,
                                                   std::string AActionListName, bool AIsAsync, TStatusTag AStatus,
                                                   std::string AMessageText)
  : TCoreRunMessage(ID),
    TargetCurrentID(std::move(ATargetCurrentID)),
    TargetID(std::move(ATargetID)),
    MessageText(std::move(AMessageText)),
    Status(AStatus),
    TargetName(std::move(AActionListName)),
    ParentTargetID(std::move(AParentTargetID)),
    ParentTargetInstance(AParentTargetInstance),
    IsAsync(AIsAsync)
{}

// The members are first default-initialized and then all assigned in the body, so Fields() works
// on a record that is already fully built.
TCoreActionStartMessage::TCoreActionStartMessage(
  std::string AActionID, int AActionInstance, int AActionImageIndex, std::string AActionClassName,
  std::string AActionName, std::string AActionDescription, std::string AActionLogTitle, std::string AOriginalActionID,
  TZBActionStatus AActionStatus, bool AActionHidden, std::string AParentActionID, int AParentActionInstance,
  std::string ATargetCurrentID, std::string ATargetID, int ATargetInstance, bool AIsAsync, bool AIgnoreErrors)
  : TCoreRunMessage(ID)
{
  // The tuple holds references to the parameters, so each string is moved once, straight into its
  // member. The 17 values must stand in the order of Fields(): another number of them does not
  // compile, but swapping neighbours of one type, such as AActionInstance and AActionImageIndex,
  // does and fills the wrong members.
  Fields() = std::forward_as_tuple(
    std::move(AActionID), AActionInstance, AActionImageIndex, std::move(AActionClassName), std::move(AActionName),
    std::move(AActionDescription), std::move(AActionLogTitle), std::move(AOriginalActionID), AActionStatus,
    AActionHidden, std::move(AParentActionID), AParentActionInstance, std::move(ATargetCurrentID), std::move(ATargetID),
    ATargetInstance, AIsAsync, AIgnoreErrors);
}

// Here AActionStatus comes before AActionResult, while TCoreActionChildrenDoneMessage takes the
// two the other way round; check the order when code is moved from one to the other.
TCoreActionEndMessage::TCoreActionEndMessage(std::string AActionID, int AActionInstance, std::string AActionLogTitle,
                                             std::string AOriginalActionID, TZBActionStatus AActionStatus,
                                             bool AActionResult, TCoreEndActionMessageSubType AMessageSubType,
                                             std::string AParentActionID, int AParentActionInstance,
                                             std::string ATargetCurrentID, std::string ATargetID,
                                             int AActionListInstance, bool AActionHidden)
  : TCoreRunMessage(ID)
{
  // These 13 values follow the order of Fields(). Take care with the numbers and flags: int and
  // bool convert into each other, so a misplaced one can pass the compiler.
  Fields() = std::forward_as_tuple(std::move(AActionID), AActionInstance, std::move(AActionLogTitle),
                                   std::move(AOriginalActionID), AActionStatus, AActionResult, AMessageSubType,
                                   std::move(AParentActionID), AParentActionInstance, std::move(ATargetCurrentID),
                                   std::move(ATargetID), AActionListInstance, AActionHidden);
}

// Takes what the action end record takes, less the log title, the message subtype, ATargetID and
// the hidden flag. Code that handles both must not expect those four here.
TCoreActionEndGroupMessage::TCoreActionEndGroupMessage(std::string AActionID, int AActionInstance,
                                                       std::string AOriginalActionID, TZBActionStatus AActionStatus,
                                                       bool AActionResult, std::string AParentActionID,
                                                       int AParentActionInstance, std::string ATargetCurrentID,
                                                       int AActionListInstance)
  : TCoreRunMessage(ID)
{
  // Dropping four values moves the later ones forward, so this list of nine cannot be copied from
  // the end record; it has to match this class's own Fields().
  Fields() = std::forward_as_tuple(std::move(AActionID), AActionInstance, std::move(AOriginalActionID), AActionStatus,
                                   AActionResult, std::move(AParentActionID), AParentActionInstance,
                                   std::move(ATargetCurrentID), AActionListInstance);
}

// Names the action by AOriginalActionID alone, without an instance number, so a receiver cannot
// tell from this record which run of the action has stopped.
TCoreActionBreakPointMessage::TCoreActionBreakPointMessage(std::string AOriginalActionID, std::string ATargetID)
  : TCoreRunMessage(ID), OriginalActionID(std::move(AOriginalActionID)), TargetID(std::move(ATargetID))
{}

// Carries the same two IDs in the same order as the start of the break; passing equal values lets
// a receiver pair the two records.
TCoreActionEndBreakPointMessage::TCoreActionEndBreakPointMessage(std::string AOriginalActionID, std::string ATargetID)
  : TCoreRunMessage(ID), OriginalActionID(std::move(AOriginalActionID)), TargetID(std::move(ATargetID))
{}

TCoreActionStatusMessage::TCoreActionStatusMessage(std::string AActionID, int AActionInstance, std::string AClassName,
                                                   std::string ATargetCurrentID, std::string ATargetID,
                                                   int AActionListInstance, TStatusTag AStatus,
                                                   std::string AMessageText, bool AActionHidden,
                                                   bool AActionIgnoreErrors)
  : TCoreRunMessage(ID)
{
  // The last two of the ten values are both bool, hidden before ignore-errors; swapped, they would
  // still compile.
  Fields() = std::forward_as_tuple(std::move(AActionID), AActionInstance, std::move(AClassName),
                                   std::move(ATargetCurrentID), std::move(ATargetID), AActionListInstance, AStatus,
                                   std::move(AMessageText), AActionHidden, AActionIgnoreErrors);
}

// AProgress is stored as given, with no limit applied, so a receiver that needs a certain range
// must enforce it. No instance number is taken: runs of the same action share their IDs here.
TCoreActionProgressMessage::TCoreActionProgressMessage(std::string AActionID, std::string AOriginalActionID,
                                                       std::string ATargetID, std::string AMessageText, int AProgress,
                                                       TStatusTag AStatus)
  : TCoreRunMessage(ID),
    ActionID(std::move(AActionID)),
    OriginalActionID(std::move(AOriginalActionID)),
    TargetID(std::move(ATargetID)),
    MessageText(std::move(AMessageText)),
    Progress(AProgress),
    Status(AStatus)
{}

// The parameter is unsigned: a caller's -1 would arrive as 4294967295 milliseconds, so negative
// times must be caught before the call.
TCoreActionPausingMessage::TCoreActionPausingMessage(std::uint32_t AMilliseconds)
  : TCoreRunMessage(ID), Milliseconds(AMilliseconds)
{}

// The argument is ignored; no length of the pause is repeated here, so a receiver that wants it
// must compare the times of both records.
TCoreActionContinuingMessage::TCoreActionContinuingMessage(int /*dummy*/) : TCoreRunMessage(ID) {}

// Takes the action's instance and that of its list, two int values with one string between them;
// mixing them up compiles and addresses the title to another run.
TCoreActionSetLogTitleMessage::TCoreActionSetLogTitleMessage(std::string AActionID, int AActionInstance,
                                                             std::string ATargetCurrentID, int AActionListInstance,
                                                             std::string ALogTitle)
  : TCoreRunMessage(ID),
    ActionID(std::move(AActionID)),
    ActionInstance(AActionInstance),
    TargetCurrentID(std::move(ATargetCurrentID)),
    ActionListInstance(AActionListInstance),
    LogTitle(std::move(ALogTitle))
{}

// AActionHidden is the last parameter although its member is initialized third. Initializers go by
// name, so this differs from the tuple form, where such a change of place would matter.
TCoreActionStartMessageGroupMessage::TCoreActionStartMessageGroupMessage(
  std::string AActionID, int AActionInstance, std::string ATargetCurrentID, int AActionListInstance,
  TMessageGroupType AMessageGroupType, std::string AMessageGroupName, TStatusTag AStatus, bool AActionHidden)
  : TCoreRunMessage(ID),
    ActionID(std::move(AActionID)),
    ActionInstance(AActionInstance),
    ActionHidden(AActionHidden),
    TargetCurrentID(std::move(ATargetCurrentID)),
    ActionListInstance(AActionListInstance),
    MessageGroupType(AMessageGroupType),
    MessageGroupName(std::move(AMessageGroupName)),
    Status(AStatus)
{}

// The group name comes second here, right after AActionID, and not near the end as in the start
// record. Both are strings, so arguments copied from a start call in the old order need
// rearranging.
TCoreActionEndMessageGroupMessage::TCoreActionEndMessageGroupMessage(std::string AActionID, std::string AGroupName,
                                                                     int AActionInstance, std::string ATargetCurrentID,
                                                                     int AActionListInstance, TStatusTag AStatus,
                                                                     bool AActionHidden)
  : TCoreRunMessage(ID),
    ActionID(std::move(AActionID)),
    ActionInstance(AActionInstance),
    ActionHidden(AActionHidden),
    TargetCurrentID(std::move(ATargetCurrentID)),
    ActionListInstance(AActionListInstance),
    Status(AStatus),
    GroupName(std::move(AGroupName))
{}

TCoreActionChildrenDoneMessage::TCoreActionChildrenDoneMessage(
  std::string AActionID, int AActionInstance, bool AActionResult, TZBActionStatus AActionStatus,
  std::string AOriginalActionID, std::string ATargetCurrentID, std::string ATargetID, int AActionListInstance,
  std::string AMessageText, std::string AParentActionID, int AParentActionInstance,
  TCoreEndActionMessageSubType AMessageSubType, TStatusTag AStatus, bool AHasChildErrors)
  : TCoreRunMessage(ID)
{
  // AActionResult and AHasChildErrors go in as separate values at opposite ends of the 14, so an
  // action can report success and still have errors among its children. AActionStatus and AStatus
  // are separate values too, one for the action and one for the text.
  Fields() = std::forward_as_tuple(std::move(AActionID), AActionInstance, AActionResult, AActionStatus,
                                   std::move(AOriginalActionID), std::move(ATargetCurrentID), std::move(ATargetID),
                                   AActionListInstance, std::move(AMessageText), std::move(AParentActionID),
                                   AParentActionInstance, AMessageSubType, AStatus, AHasChildErrors);
}

// All three values are stored whatever AMetricType says, and the type is not checked against them.
// A receiver has to go by MetricType to know which one to read.
TCoreMetricsDataMessage::TCoreMetricsDataMessage(std::string AActionID, int AActionInstance, std::string ACategory,
                                                 std::string AName, TCoreMetricType AMetricType, bool ASingleton,
                                                 std::string AStringValue, std::int32_t AIntValue, double AFloatValue)
  : TCoreRunMessage(ID),
    ActionID(std::move(AActionID)),
    ActionInstance(AActionInstance),
    MetricType(AMetricType),
    StringValue(std::move(AStringValue)),
    IntValue(AIntValue),
    FloatValue(AFloatValue),
    Singleton(ASingleton),
    Category(std::move(ACategory)),
    Name(std::move(AName))
{}

// For a metric that belongs to no action: it delegates with an empty ActionID and instance 0, so a
// receiver can recognize it by the empty ID. All fields are set in the longer constructor, and a
// new one needs adding there and in both parameter lists.
TCoreMetricsDataMessage::TCoreMetricsDataMessage(std::string ACategory, std::string AName, TCoreMetricType AMetricType,
                                                 bool ASingleton, std::string AStringValue, std::int32_t AIntValue,
                                                 double AFloatValue)
  : TCoreMetricsDataMessage({}, 0, std::move(ACategory), std::move(AName), AMetricType, ASingleton,
                            std::move(AStringValue), AIntValue, AFloatValue)
{}

} // namespace Kavlo
