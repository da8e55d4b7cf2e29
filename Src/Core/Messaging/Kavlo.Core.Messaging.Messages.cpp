#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"

namespace Kavlo {

TCoreRunMessage::TCoreRunMessage(std::uint32_t msgID) : TMessageRecord(msgID), MessageDateTime(Platform::Now()) {}

std::string InstanceID(const std::string& id, int instance)
{
  return id + std::to_string(instance);
}

TCoreBuildStartMessage::TCoreBuildStartMessage(const std::string& AProjectFile, const std::string& AServerProjectID,
                                               const std::string& AStartedBy, bool AIsRestart, bool AIsAutoStart)
    : TCoreRunMessage(ID), ProjectFile(AProjectFile), ServerProjectID(AServerProjectID), StartedBy(AStartedBy),
      IsAutoStart(AIsAutoStart), IsRestart(AIsRestart)
{
}

TCoreBuildEndMessage::TCoreBuildEndMessage(const std::string& AErrorActionID, std::int32_t AErrorActionInstance,
                                           bool ABuildResult, bool ABuildStopped)
    : TCoreRunMessage(ID), ErrorActionID(AErrorActionID), ErrorActionInstance(AErrorActionInstance),
      BuildResult(ABuildResult), BuildStopped(ABuildStopped)
{
}

TCoreBuildPauseMessage::TCoreBuildPauseMessage(int /*Dummy*/) : TCoreRunMessage(ID) {}

TCoreBuildContinueMessage::TCoreBuildContinueMessage(int /*Dummy*/) : TCoreRunMessage(ID) {}

TCoreBuildSetLogTitleMessage::TCoreBuildSetLogTitleMessage(const std::string& ALogTitle)
    : TCoreRunMessage(ID), LogTitle(ALogTitle)
{
}

TCoreBuildExportLogMessage::TCoreBuildExportLogMessage(const std::string& ACallingActionID)
    : TCoreRunMessage(ID), CallingActionID(ACallingActionID)
{
}

TCoreActionListStartMessage::TCoreActionListStartMessage(const std::string& ATargetCurrentID,
                                                         const std::string& ATargetID, int AActionListInstance,
                                                         const std::string& AActionListName,
                                                         const std::string& AParentActionID,
                                                         int AParentActionInstance, bool AIsAsync)
    : TCoreRunMessage(ID), TargetCurrentID(ATargetCurrentID), TargetID(ATargetID),
      ActionListInstance(AActionListInstance), ActionListName(AActionListName), ParentActionID(AParentActionID),
      ParentActionInstance(AParentActionInstance), IsAsync(AIsAsync)
{
}

TCoreActionListEndMessage::TCoreActionListEndMessage(const std::string& ATargetCurrentID, const std::string& ATargetID,
                                                     int AActionListInstance, const std::string& AActionListName,
                                                     bool AIsAsync, bool AResult)
    : TCoreRunMessage(ID), TargetCurrentID(ATargetCurrentID), TargetID(ATargetID),
      ActionListInstance(AActionListInstance), ActionListName(AActionListName), IsAsync(AIsAsync),
      ActionListResult(AResult)
{
}

TCoreTargetStatusMessage::TCoreTargetStatusMessage(const std::string& ATargetCurrentID, const std::string& ATargetID,
                                                   const std::string& AParentTargetID, int AParentTargetInstance,
                                                   const std::string& AActionListName, bool AIsAsync,
                                                   TStatusTag AStatus, const std::string& AMessageText)
    : TCoreRunMessage(ID), TargetCurrentID(ATargetCurrentID), TargetID(ATargetID), MessageText(AMessageText),
      Status(AStatus), TargetName(AActionListName), ParentTargetID(AParentTargetID),
      ParentTargetInstance(AParentTargetInstance), IsAsync(AIsAsync)
{
}

TCoreActionStartMessage::TCoreActionStartMessage(
    const std::string& AActionID, int AActionInstance, int AActionImageIndex, const std::string& AActionClassName,
    const std::string& AActionName, const std::string& AActionDescription, const std::string& AActionLogTitle,
    const std::string& AOriginalActionID, TZBActionStatus AActionStatus, bool AActionHidden,
    const std::string& AParentActionID, int AParentActionInstance, const std::string& ATargetCurrentID,
    const std::string& ATargetID, int ATargetInstance, bool AIsAsync, bool AIgnoreErrors)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), ActionImageIndex(AActionImageIndex),
      ActionClassName(AActionClassName), ActionName(AActionName), ActionDescription(AActionDescription),
      ActionLogTitle(AActionLogTitle), OriginalActionID(AOriginalActionID), ActionStatus(AActionStatus),
      ActionHidden(AActionHidden), ParentActionID(AParentActionID), ParentActionInstance(AParentActionInstance),
      TargetCurrentID(ATargetCurrentID), TargetID(ATargetID), TargetInstance(ATargetInstance), IsAsync(AIsAsync),
      IgnoreErrors(AIgnoreErrors)
{
}

TCoreActionEndMessage::TCoreActionEndMessage(const std::string& AActionID, int AActionInstance,
                                             const std::string& AActionLogTitle, const std::string& AOriginalActionID,
                                             TZBActionStatus AActionStatus, bool AActionResult,
                                             TCoreEndActionMessageSubType AMessageSubType,
                                             const std::string& AParentActionID, int AParentActionInstance,
                                             const std::string& ATargetCurrentID, const std::string& ATargetID,
                                             int AActionListInstance, bool AActionHidden)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), ActionResult(AActionResult),
      ActionStatus(AActionStatus), ActionHidden(AActionHidden), OriginalActionID(AOriginalActionID),
      TargetCurrentID(ATargetCurrentID), TargetID(ATargetID), ActionListInstance(AActionListInstance),
      ActionLogTitle(AActionLogTitle), ParentActionID(AParentActionID), ParentActionInstance(AParentActionInstance),
      MessageSubType(AMessageSubType)
{
}

TCoreActionEndGroupMessage::TCoreActionEndGroupMessage(const std::string& AActionID, int AActionInstance,
                                                       const std::string& AOriginalActionID,
                                                       TZBActionStatus AActionStatus, bool AActionResult,
                                                       const std::string& AParentActionID, int AParentActionInstance,
                                                       const std::string& ATargetCurrentID, int AActionListInstance)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), ActionResult(AActionResult),
      ActionStatus(AActionStatus), OriginalActionID(AOriginalActionID), TargetCurrentID(ATargetCurrentID),
      ActionListInstance(AActionListInstance), ParentActionID(AParentActionID),
      ParentActionInstance(AParentActionInstance)
{
}

TCoreActionBreakPointMessage::TCoreActionBreakPointMessage(const std::string& AOriginalActionID,
                                                           const std::string& ATargetID)
    : TCoreRunMessage(ID), OriginalActionID(AOriginalActionID), TargetID(ATargetID)
{
}

TCoreActionEndBreakPointMessage::TCoreActionEndBreakPointMessage(const std::string& AOriginalActionID,
                                                                 const std::string& ATargetID)
    : TCoreRunMessage(ID), OriginalActionID(AOriginalActionID), TargetID(ATargetID)
{
}

TCoreActionStatusMessage::TCoreActionStatusMessage(const std::string& AActionID, int AActionInstance,
                                                   const std::string& AClassName, const std::string& ATargetCurrentID,
                                                   const std::string& ATargetID, int AActionListInstance,
                                                   TStatusTag AStatus, const std::string& AMessageText,
                                                   bool AActionHidden, bool AActionIgnoreErrors)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), ActionClassName(AClassName),
      TargetCurrentID(ATargetCurrentID), TargetID(ATargetID), ActionListInstance(AActionListInstance),
      Status(AStatus), MessageText(AMessageText), ActionHidden(AActionHidden), ActionIgnoreErrors(AActionIgnoreErrors)
{
}

TCoreActionProgressMessage::TCoreActionProgressMessage(const std::string& AActionID,
                                                       const std::string& AOriginalActionID,
                                                       const std::string& ATargetID, const std::string& AMessageText,
                                                       int AProgress, TStatusTag AStatus)
    : TCoreRunMessage(ID), ActionID(AActionID), OriginalActionID(AOriginalActionID), TargetID(ATargetID),
      MessageText(AMessageText), Progress(AProgress), Status(AStatus)
{
}

TCoreActionPausingMessage::TCoreActionPausingMessage(std::uint32_t AMilliseconds)
    : TCoreRunMessage(ID), Milliseconds(AMilliseconds)
{
}

TCoreActionContinuingMessage::TCoreActionContinuingMessage(int /*dummy*/) : TCoreRunMessage(ID) {}

TCoreActionSetLogTitleMessage::TCoreActionSetLogTitleMessage(const std::string& AActionID, int AActionInstance,
                                                             const std::string& ATargetCurrentID,
                                                             int AActionListInstance, const std::string& ALogTitle)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), TargetCurrentID(ATargetCurrentID),
      ActionListInstance(AActionListInstance), LogTitle(ALogTitle)
{
}

TCoreActionStartMessageGroupMessage::TCoreActionStartMessageGroupMessage(
    const std::string& AActionID, int AActionInstance, const std::string& ATargetCurrentID, int AActionListInstance,
    TMessageGroupType AMessageGroupType, const std::string& AMessageGroupName, TStatusTag AStatus, bool AActionHidden)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), ActionHidden(AActionHidden),
      TargetCurrentID(ATargetCurrentID), ActionListInstance(AActionListInstance), MessageGroupType(AMessageGroupType),
      MessageGroupName(AMessageGroupName), Status(AStatus)
{
}

TCoreActionEndMessageGroupMessage::TCoreActionEndMessageGroupMessage(const std::string& AActionID,
                                                                     const std::string& AGroupName,
                                                                     int AActionInstance,
                                                                     const std::string& ATargetCurrentID,
                                                                     int AActionListInstance, TStatusTag AStatus,
                                                                     bool AActionHidden)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), ActionHidden(AActionHidden),
      TargetCurrentID(ATargetCurrentID), ActionListInstance(AActionListInstance), Status(AStatus),
      GroupName(AGroupName)
{
}

TCoreActionChildrenDoneMessage::TCoreActionChildrenDoneMessage(
    const std::string& AActionID, int AActionInstance, bool AActionResult, TZBActionStatus AActionStatus,
    const std::string& AOriginalActionID, const std::string& ATargetCurrentID, const std::string& ATargetID,
    int AActionListInstance, const std::string& AMessageText, const std::string& AParentActionID,
    int AParentActionInstance, TCoreEndActionMessageSubType AMessageSubType, TStatusTag AStatus, bool AHasChildErrors)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), ActionResult(AActionResult),
      ActionStatus(AActionStatus), OriginalActionID(AOriginalActionID), TargetCurrentID(ATargetCurrentID),
      TargetID(ATargetID), ActionListInstance(AActionListInstance), MessageText(AMessageText),
      ParentActionID(AParentActionID), ParentActionInstance(AParentActionInstance), MessageSubType(AMessageSubType),
      Status(AStatus), HasChildErrors(AHasChildErrors)
{
}

TCoreMetricsDataMessage::TCoreMetricsDataMessage(const std::string& AActionID, int AActionInstance,
                                                 const std::string& ACategory, const std::string& AName,
                                                 TCoreMetricType AMetricType, bool ASingleton,
                                                 const std::string& AStringValue, std::int32_t AIntValue,
                                                 double AFloatValue)
    : TCoreRunMessage(ID), ActionID(AActionID), ActionInstance(AActionInstance), MetricType(AMetricType),
      StringValue(AStringValue), IntValue(AIntValue), FloatValue(AFloatValue), Singleton(ASingleton),
      Category(ACategory), Name(AName)
{
}

TCoreMetricsDataMessage::TCoreMetricsDataMessage(const std::string& ACategory, const std::string& AName,
                                                 TCoreMetricType AMetricType, bool ASingleton,
                                                 const std::string& AStringValue, std::int32_t AIntValue,
                                                 double AFloatValue)
    : TCoreMetricsDataMessage({}, 0, ACategory, AName, AMetricType, ASingleton, AStringValue, AIntValue, AFloatValue)
{
}

} // namespace Kavlo
