/*
 * Specialises EnumMetaOf for six enumerations, each handing out a table of value names. Every
 * table follows its enumeration's declaration order from zero, so a name's position equals the
 * value's number. The tables are function-local statics: built on the first call, once even when
 * threads race, and returned by reference.
 */
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Types.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TZBActionType>()
{
  // atIfThenAction, for example, is value 6 and stands at position 6; a name inserted only here
  // would shift all later ones.
  static const TEnumMeta meta{"TZBActionType",
                              {"atStandardAction", "atCommentAction", "atTryAction", "atCatchAction", "atFinallyAction",
                               "atEndAction", "atIfThenAction", "atSwitchAction", "atCaseAction", "atElseAction",
                               "atAsyncAction", "atStopAction", "atExitActionListAction", "atRunActionListAction",
                               "atIteratorAction", "atCheckIfAction", "atCustomAction", "atExitLoop",
                               "atIncludeProjectAction"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TScriptParamType>()
{
  static const TEnumMeta meta{"TScriptParamType", {"ptConst", "ptVar"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TScriptType>()
{
  static const TEnumMeta meta{"TScriptType", {"stProcedure", "stFunction"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TIncludedAttributes>()
{
  // No two-letter prefix here, because the enumerators themselves have none.
  static const TEnumMeta meta{"TIncludedAttributes", {"FilesOnly", "DirectoriesOnly", "FilesAndDirectories"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TMonitorMatchMode>()
{
  static const TEnumMeta meta{"TMonitorMatchMode", {"mmString", "mmWildcard", "mmRegex"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TMonitorBehaviour>()
{
  // Positions run from mbFailIfFound at 0 to mbMatchCountToVariable at 10.
  static const TEnumMeta meta{"TMonitorBehaviour",
                              {"mbFailIfFound", "mbFailIfNotFound", "mbSucceedIfFound", "mbSucceedIfNotFound",
                               "mbSuppress", "mbSuppressNonMatching", "mbTerminateIfFound", "mbFirstMatchToVariable",
                               "mbLastMatchToVariable", "mbAllMatchesToVariable", "mbMatchCountToVariable"}};
  return meta;
}

} // namespace Kavlo
