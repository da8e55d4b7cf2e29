/*
 * Supplies the value names of the run enumerations, each table built once at first use. Names
 * stand in declaration order, so a name's position equals its ordinal: bsCompleted is at 5.
 */
#include "Core/Kavlo.Core.RunStatus.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TZBActionStatus>()
{
  // The removed values keep their places; without the one at 2, bsRunning would move from 3 to 2.
  static const TEnumMeta meta{"TZBActionStatus",
                              {"bsReady", "bsBreak", "bsDoNotUseRemoved_CheckCondition", "bsRunning", "bsSkipped",
                               "bsCompleted", "bsError", "bsErrorIgnored", "bsDoNotUseRemoved_SwitchingList",
                               "bsCompletedSkipped"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TStatusTag>()
{
  static const TEnumMeta meta{"TStatusTag", {"Information", "Success", "Warning", "Error", "Debug"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TMessageGroupType>()
{
  static const TEnumMeta meta{
    "TMessageGroupType",
    {"gtMessages", "gtConsole", "gtActionProperties", "gtTestResults", "gtExecuteCondition", "gtOther"}};
  return meta;
}

} // namespace Kavlo
