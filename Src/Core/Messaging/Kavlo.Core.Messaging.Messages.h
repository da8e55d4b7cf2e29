/*
 * Defines plain data records that share one time-stamped head and carry no behaviour beyond
 * joining IDs and exposing their fields. A poster fills a record through its constructor, and
 * receivers of a pooled message see it through a const pointer. Five of the records also offer
 * Fields(), which TPooledMessage::Assign writes through, followed by Stamp(), to use a record
 * again instead of building a new one. For those five, the constructor's parameters and the tuple
 * in Fields() have to change together, because both are fed the same argument list.
 */
#pragma once

#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <cstdint>
#include <string>
#include <tuple>

// The records a run posts on the action channel of its application instance.
// Each stamps its creation time; the instance-ID helpers give the named ID
// followed by the decimal instance, for hosts.
namespace Kavlo {

// Stored in one byte. msNone is zero and is also the value TCoreActionEndGroupMessage starts with,
// as its constructor takes no sub type.
enum class TCoreEndActionMessageSubType : std::uint8_t { msNone, msEndSwitchList, msExceptionHandled };

// The tag TCoreMetricsDataMessage stores beside its string, integer and floating-point values.
enum class TCoreMetricType : std::uint8_t { mtInt, mtString };

// The common head: the ID and the local creation time.
struct KAVLO_API TCoreRunMessage : TMessageRecord
{
  // Stamps the record with the local time. The records below take their
  // fields in their constructors.
  explicit TCoreRunMessage(std::uint32_t msgID);

  // Stamps the record with the local time again.
  void Stamp();

  // Written at construction and again whenever Stamp() runs. A pooled record skips its constructor
  // on later posts, so without that second call it would keep showing the time of its first post.
  // As local time it can jump when the clock changes, so the difference between two records is not
  // a reliable duration.
  Platform::TDateTime MessageDateTime;
};

// ID followed by the instance number.
KAVLO_API std::string InstanceID(const std::string& id, int instance);

// Has no Fields(), so TRecordPool cannot assign it again: instantiating the pool with this type
// would not compile. The same holds for the other records here without that method.
struct KAVLO_API TCoreBuildStartMessage : TCoreRunMessage
{
  // Belongs to the type, so it takes no room in a record. The IDs in this header are all different
  // but not consecutive; a new record needs a number that none of the others uses.
  static constexpr std::uint32_t ID = 5121;
  // AIsRestart comes before AIsAutoStart here, while the fields are declared the other way round.
  // Both are bool, so a call with the two swapped still compiles.
  TCoreBuildStartMessage(std::string AProjectFile, std::string AServerProjectID, std::string AStartedBy,
                         bool AIsRestart, bool AIsAutoStart);

  std::string ProjectFile;
  std::string ServerProjectID;
  std::string StartedBy;
  bool IsAutoStart;
  bool IsRestart;
};

// The result and the stopped flag are separate arguments, so a receiver that needs to tell a
// stopped run from a failed one has to look at both.
struct KAVLO_API TCoreBuildEndMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5122;
  TCoreBuildEndMessage(std::string AErrorActionID, std::int32_t AErrorActionInstance, bool ABuildResult,
                       bool ABuildStopped);

  std::string ErrorActionID;
  // There is no joining helper in this record; a receiver that wants the combined form passes this
  // and ErrorActionID to InstanceID() itself.
  std::int32_t ErrorActionInstance;
  bool BuildResult;
  bool BuildStopped;
};

// Carries no data of its own: the ID and the time stamp are the whole message.
struct KAVLO_API TCoreBuildPauseMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5123;
  // The default argument lets the record be made with no arguments, which the head alone does not
  // allow. Being explicit, it also keeps a stray int from turning into a message.
  explicit TCoreBuildPauseMessage(int Dummy = 0);
};

struct KAVLO_API TCoreBuildContinueMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5124;
  // Works like the pause record's constructor: the argument can be left out, and an int does not
  // convert by itself.
  explicit TCoreBuildContinueMessage(int Dummy = 0);
};

struct KAVLO_API TCoreBuildSetLogTitleMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5125;
  // Explicit, so that a plain string is not taken for a message where one is expected.
  explicit TCoreBuildSetLogTitleMessage(std::string ALogTitle);

  std::string LogTitle;
};

struct KAVLO_API TCoreBuildExportLogMessage : TCoreRunMessage
{
  // The number before this one, 5126, is not used by any record in this header.
  static constexpr std::uint32_t ID = 5127;
  explicit TCoreBuildExportLogMessage(std::string ACallingActionID);

  std::string CallingActionID;
};

// Opens a pair with TCoreActionListEndMessage. Both take the same first four arguments, so a
// receiver can match them by ActionListInstanceID(). The parent action is named only here, so a
// receiver that needs it at the end has to remember it from the start.
struct KAVLO_API TCoreActionListStartMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5140;
  TCoreActionListStartMessage(std::string ATargetCurrentID, std::string ATargetID, int AActionListInstance,
                              std::string AActionListName, std::string AParentActionID, int AParentActionInstance,
                              bool AIsAsync);

  // This ID, not TargetID, is what ActionListInstanceID() joins with the instance. Looking up a
  // list by TargetID would miss it whenever the two differ.
  std::string TargetCurrentID;
  std::string TargetID;
  int ActionListInstance;
  std::string ActionListName;
  std::string ParentActionID;
  int ParentActionInstance;
  bool IsAsync;

  // The IDs joined with their instance numbers.
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
  std::string ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
};

// AIsAsync and AResult are neighbouring bools at the end of the constructor, so swapping them is
// not caught by the compiler.
struct KAVLO_API TCoreActionListEndMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5141;
  TCoreActionListEndMessage(std::string ATargetCurrentID, std::string ATargetID, int AActionListInstance,
                            std::string AActionListName, bool AIsAsync, bool AResult);

  std::string TargetCurrentID;
  std::string TargetID;
  int ActionListInstance;
  std::string ActionListName;
  bool IsAsync;
  bool ActionListResult;

  // The IDs joined with their instance numbers.
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

struct KAVLO_API TCoreTargetStatusMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5144;
  TCoreTargetStatusMessage(std::string ATargetCurrentID, std::string ATargetID, std::string AParentTargetID,
                           int AParentTargetInstance, std::string AActionListName, bool AIsAsync, TStatusTag AStatus,
                           std::string AMessageText);

  std::string TargetCurrentID;
  std::string TargetID;
  std::string MessageText;
  TStatusTag Status;
  // The only instance the constructor takes is the parent's. Left alone, this field makes
  // ActionListInstanceID() join TargetCurrentID with 0; a poster that wants another number there
  // assigns it after construction.
  int TargetInstance = 0; // never set by the constructor
  std::string TargetName;
  std::string ParentTargetID;
  int ParentTargetInstance;
  bool IsAsync;

  // The IDs joined with their instance numbers.
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, TargetInstance); }
};

// Assigned again by the pool, so a field added here must also go into the constructor and
// Fields(). A field left out of the tuple would keep the value of the previous post.
struct KAVLO_API TCoreActionStartMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5150;
  TCoreActionStartMessage(std::string AActionID, int AActionInstance, int AActionImageIndex,
                          std::string AActionClassName, std::string AActionName, std::string AActionDescription,
                          std::string AActionLogTitle, std::string AOriginalActionID, TZBActionStatus AActionStatus,
                          bool AActionHidden, std::string AParentActionID, int AParentActionInstance,
                          std::string ATargetCurrentID, std::string ATargetID, int ATargetInstance, bool AIsAsync,
                          bool AIgnoreErrors);

  std::string ActionID;
  int ActionInstance;
  int ActionImageIndex;
  std::string ActionClassName;
  std::string ActionName;
  std::string ActionDescription;
  std::string ActionLogTitle;
  std::string OriginalActionID;
  TZBActionStatus ActionStatus;
  bool ActionHidden;
  std::string ParentActionID;
  int ParentActionInstance;
  std::string TargetCurrentID;
  std::string TargetID;
  // Plays the part that ActionListInstance plays in the other action records.
  int TargetInstance;
  bool IsAsync;
  bool IgnoreErrors;

  // The fields the constructor sets, in the order of its parameters.
  auto Fields()
  {
    // The tuple holds references, so assigning to it writes the record itself: the third argument
    // of a post lands in ActionImageIndex. A wrong number of arguments does not compile, but
    // elements four to eight are all strings, and a mix-up among those goes unnoticed.
    return std::tie(ActionID, ActionInstance, ActionImageIndex, ActionClassName, ActionName, ActionDescription,
                    ActionLogTitle, OriginalActionID, ActionStatus, ActionHidden, ParentActionID, ParentActionInstance,
                    TargetCurrentID, TargetID, TargetInstance, IsAsync, IgnoreErrors);
  }

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  // Uses TargetInstance, yet compares equal to the same helper of TCoreActionEndMessage when both
  // records carry the same TargetCurrentID and number.
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, TargetInstance); }
};

// Repeats the action, parent and list IDs of the start record, so a receiver can close the entry
// without having kept that record.
struct KAVLO_API TCoreActionEndMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5151;
  TCoreActionEndMessage(std::string AActionID, int AActionInstance, std::string AActionLogTitle,
                        std::string AOriginalActionID, TZBActionStatus AActionStatus, bool AActionResult,
                        TCoreEndActionMessageSubType AMessageSubType, std::string AParentActionID,
                        int AParentActionInstance, std::string ATargetCurrentID, std::string ATargetID,
                        int AActionListInstance, bool AActionHidden);

  std::string ActionID;
  int ActionInstance;
  bool ActionResult;
  TZBActionStatus ActionStatus;
  bool ActionHidden;
  std::string OriginalActionID;
  std::string TargetCurrentID;
  std::string TargetID;
  int ActionListInstance;
  std::string ActionLogTitle;
  std::string ParentActionID;
  int ParentActionInstance;
  TCoreEndActionMessageSubType MessageSubType;

  // The fields the constructor sets, in the order of its parameters.
  auto Fields()
  {
    // The order differs from the declarations above: ActionResult is the third field but the sixth
    // element, and ActionLogTitle is the third element. Sorting the tuple to match the fields
    // would send arguments to the wrong places.
    return std::tie(ActionID, ActionInstance, ActionLogTitle, OriginalActionID, ActionStatus, ActionResult,
                    MessageSubType, ParentActionID, ParentActionInstance, TargetCurrentID, TargetID, ActionListInstance,
                    ActionHidden);
  }

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

// A shorter form of TCoreActionEndMessage: it has no TargetID, log title or hidden flag, so
// receivers cannot treat the two alike.
struct KAVLO_API TCoreActionEndGroupMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5152;
  TCoreActionEndGroupMessage(std::string AActionID, int AActionInstance, std::string AOriginalActionID,
                             TZBActionStatus AActionStatus, bool AActionResult, std::string AParentActionID,
                             int AParentActionInstance, std::string ATargetCurrentID, int AActionListInstance);

  std::string ActionID;
  int ActionInstance;
  bool ActionResult;
  TZBActionStatus ActionStatus;
  std::string OriginalActionID;
  std::string TargetCurrentID;
  int ActionListInstance;
  std::string ParentActionID;
  int ParentActionInstance;
  // Neither a constructor parameter nor part of Fields(). Assigning a pooled record again leaves
  // it untouched, so a value written here would carry over into the next post.
  TCoreEndActionMessageSubType MessageSubType = TCoreEndActionMessageSubType::msNone;

  // The fields the constructor sets, in the order of its parameters.
  auto Fields()
  {
    // Nine elements for nine constructor parameters; MessageSubType stays out because no argument
    // supplies it.
    return std::tie(ActionID, ActionInstance, OriginalActionID, ActionStatus, ActionResult, ParentActionID,
                    ParentActionInstance, TargetCurrentID, ActionListInstance);
  }

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

// Identifies the action by OriginalActionID and TargetID without any instance number, so two
// instances of one action cannot be told apart from this record.
struct KAVLO_API TCoreActionBreakPointMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5153;
  TCoreActionBreakPointMessage(std::string AOriginalActionID, std::string ATargetID);

  std::string OriginalActionID;
  std::string TargetID;
};

// Takes the same two strings in the same order as TCoreActionBreakPointMessage, which lets a
// receiver pair the two records by comparing both.
struct KAVLO_API TCoreActionEndBreakPointMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5154;
  TCoreActionEndBreakPointMessage(std::string AOriginalActionID, std::string ATargetID);

  std::string OriginalActionID;
  std::string TargetID;
};

// Carries two IDs with instances, the action's and the list's, but no parent; a receiver gets the
// parent from the start or end record.
struct KAVLO_API TCoreActionStatusMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5155;
  TCoreActionStatusMessage(std::string AActionID, int AActionInstance, std::string AClassName,
                           std::string ATargetCurrentID, std::string ATargetID, int AActionListInstance,
                           TStatusTag AStatus, std::string AMessageText, bool AActionHidden, bool AActionIgnoreErrors);

  std::string ActionID;
  int ActionInstance;
  std::string ActionClassName;
  std::string TargetCurrentID;
  std::string TargetID;
  int ActionListInstance;
  TStatusTag Status;
  std::string MessageText;
  bool ActionHidden;
  bool ActionIgnoreErrors;

  // The fields the constructor sets, in the order of its parameters.
  auto Fields()
  {
    // Here the tuple happens to follow the declaration order as well. What has to hold is the
    // match with the constructor, so moving a field is harmless while moving an element is not.
    return std::tie(ActionID, ActionInstance, ActionClassName, TargetCurrentID, TargetID, ActionListInstance, Status,
                    MessageText, ActionHidden, ActionIgnoreErrors);
  }

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

// Carries no instance number, and its constructor begins with four strings in a row, whose order
// the compiler cannot check.
struct KAVLO_API TCoreActionProgressMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5156;
  TCoreActionProgressMessage(std::string AActionID, std::string AOriginalActionID, std::string ATargetID,
                             std::string AMessageText, int AProgress, TStatusTag AStatus);

  std::string ActionID;
  std::string OriginalActionID;
  std::string TargetID;
  std::string MessageText;
  int Progress;
  TStatusTag Status;
};

struct KAVLO_API TCoreActionPausingMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5157;
  // The count is unsigned 32-bit, so it ends at 4294967295, a little under 50 days, and a negative
  // int passed in wraps: -1 arrives as that maximum.
  explicit TCoreActionPausingMessage(std::uint32_t AMilliseconds);

  std::uint32_t Milliseconds;
};

struct KAVLO_API TCoreActionContinuingMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5158;
  // The unused argument again allows construction without arguments.
  explicit TCoreActionContinuingMessage(int dummy = 0);
};

// Names one action instance in one list, unlike TCoreBuildSetLogTitleMessage, which holds just a
// title.
struct KAVLO_API TCoreActionSetLogTitleMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5159;
  TCoreActionSetLogTitleMessage(std::string AActionID, int AActionInstance, std::string ATargetCurrentID,
                                int AActionListInstance, std::string ALogTitle);

  std::string ActionID;
  int ActionInstance;
  std::string TargetCurrentID;
  int ActionListInstance;
  std::string LogTitle;

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

struct KAVLO_API TCoreActionStartMessageGroupMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5160;
  // The group's name is the sixth argument here but the second in
  // TCoreActionEndMessageGroupMessage, so an argument list cannot be copied from one to the other.
  TCoreActionStartMessageGroupMessage(std::string AActionID, int AActionInstance, std::string ATargetCurrentID,
                                      int AActionListInstance, TMessageGroupType AMessageGroupType,
                                      std::string AMessageGroupName, TStatusTag AStatus, bool AActionHidden);

  std::string ActionID;
  int ActionInstance;
  bool ActionHidden;
  std::string TargetCurrentID;
  int ActionListInstance;
  TMessageGroupType MessageGroupType;
  std::string MessageGroupName;
  TStatusTag Status;

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

// Repeats the group's name but not its type; a receiver that needs the type keeps it from the
// start record.
struct KAVLO_API TCoreActionEndMessageGroupMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5161;
  TCoreActionEndMessageGroupMessage(std::string AActionID, std::string AGroupName, int AActionInstance,
                                    std::string ATargetCurrentID, int AActionListInstance, TStatusTag AStatus,
                                    bool AActionHidden);

  std::string ActionID;
  int ActionInstance;
  bool ActionHidden;
  std::string TargetCurrentID;
  int ActionListInstance;
  TStatusTag Status;
  std::string GroupName;

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

struct KAVLO_API TCoreActionChildrenDoneMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5162;
  // AActionResult comes before AActionStatus, the reverse of TCoreActionEndMessage and
  // TCoreActionEndGroupMessage.
  TCoreActionChildrenDoneMessage(std::string AActionID, int AActionInstance, bool AActionResult,
                                 TZBActionStatus AActionStatus, std::string AOriginalActionID,
                                 std::string ATargetCurrentID, std::string ATargetID, int AActionListInstance,
                                 std::string AMessageText, std::string AParentActionID, int AParentActionInstance,
                                 TCoreEndActionMessageSubType AMessageSubType, TStatusTag AStatus,
                                 bool AHasChildErrors);

  std::string ActionID;
  int ActionInstance;
  bool ActionResult;
  TZBActionStatus ActionStatus;
  std::string OriginalActionID;
  std::string TargetCurrentID;
  std::string TargetID;
  int ActionListInstance;
  std::string MessageText;
  std::string ParentActionID;
  int ParentActionInstance;
  TCoreEndActionMessageSubType MessageSubType;
  // A TStatusTag, separate from ActionStatus, which is a TZBActionStatus; the constructor takes
  // each as its own argument.
  TStatusTag Status;
  bool HasChildErrors;

  // The fields the constructor sets, in the order of its parameters.
  auto Fields()
  {
    // All fourteen constructor arguments appear here. ActionStatus is the fourth element and
    // Status the thirteenth, so keep the two apart when editing.
    return std::tie(ActionID, ActionInstance, ActionResult, ActionStatus, OriginalActionID, TargetCurrentID, TargetID,
                    ActionListInstance, MessageText, ParentActionID, ParentActionInstance, MessageSubType, Status,
                    HasChildErrors);
  }

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
  std::string ParentActionInstanceID() const { return InstanceID(ParentActionID, ParentActionInstance); }
  std::string ActionListInstanceID() const { return InstanceID(TargetCurrentID, ActionListInstance); }
};

struct KAVLO_API TCoreMetricsDataMessage : TCoreRunMessage
{
  static constexpr std::uint32_t ID = 5180;
  // Told apart from the shorter constructor by its two leading arguments, nine against seven. Both
  // take all three values whatever the metric type, so a caller also passes something for the ones
  // it does not use.
  TCoreMetricsDataMessage(std::string AActionID, int AActionInstance, std::string ACategory, std::string AName,
                          TCoreMetricType AMetricType, bool ASingleton, std::string AStringValue,
                          std::int32_t AIntValue, double AFloatValue);
  // Without an action.
  TCoreMetricsDataMessage(std::string ACategory, std::string AName, TCoreMetricType AMetricType, bool ASingleton,
                          std::string AStringValue, std::int32_t AIntValue, double AFloatValue);

  std::string ActionID;
  int ActionInstance;
  TCoreMetricType MetricType;
  std::string StringValue;
  // Fixed at 32 bits, so a wider count has to be checked by the caller before it is passed in.
  std::int32_t IntValue;
  double FloatValue;
  bool Singleton;
  std::string Category;
  std::string Name;

  // The IDs joined with their instance numbers.
  std::string ActionInstanceID() const { return InstanceID(ActionID, ActionInstance); }
};

} // namespace Kavlo
