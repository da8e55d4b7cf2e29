#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>

// What a run reports: the status of each action, the level of each log
// message and the kind of each message group. Ordinals are stored in log
// records and compared by the runner: never reorder, never convert between
// these enumerations by number.
namespace Kavlo {

struct TEnumMeta;
template <class E>
KAVLO_API const TEnumMeta& EnumMetaOf();

// Run status of one action; the two removed values keep their ordinals and
// are never assigned.
enum class TZBActionStatus : std::uint8_t {
  bsReady,
  bsBreak,
  bsDoNotUseRemoved_CheckCondition,
  bsRunning,
  bsSkipped,
  bsCompleted,
  bsError,
  bsErrorIgnored,
  bsDoNotUseRemoved_SwitchingList,
  bsCompletedSkipped
};

// Level of a log message; a higher ordinal is a higher level.
enum class TStatusTag : std::uint8_t { Information, Success, Warning, Error, Debug };

// Kind of a message group in the log.
enum class TMessageGroupType : std::uint8_t {
  gtMessages,
  gtConsole,
  gtActionProperties,
  gtTestResults,
  gtExecuteCondition,
  gtOther
};

// The value names of the enumerations, for the serializer and scripts.
template <>
const TEnumMeta& EnumMetaOf<TZBActionStatus>();
template <>
const TEnumMeta& EnumMetaOf<TStatusTag>();
template <>
const TEnumMeta& EnumMetaOf<TMessageGroupType>();

} // namespace Kavlo
