#pragma once

#include "Core/Kavlo.Core.RunStatus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The vocabulary of actions: action kinds, script and monitor kinds, on top
// of the run status and message vocabulary. Never reorder, never convert
// between these enumerations by number.
namespace Kavlo {

// What the runner treats an action as.
enum class TZBActionType : std::uint8_t {
  atStandardAction,
  atCommentAction,
  atTryAction,
  atCatchAction,
  atFinallyAction,
  atEndAction,
  atIfThenAction,
  atSwitchAction,
  atCaseAction,
  atElseAction,
  atAsyncAction,
  atStopAction,
  atExitActionListAction,
  atRunActionListAction,
  atIteratorAction,
  atCheckIfAction,
  atCustomAction,
  atExitLoop,
  atIncludeProjectAction
};

// A script parameter passed in only, or in and out.
enum class TScriptParamType : std::uint8_t { ptConst, ptVar };

// Kind of a script parameter list.
enum class TScriptType : std::uint8_t { stProcedure, stFunction };

// What a file-set pattern matches.
enum class TIncludedAttributes : std::uint8_t { FilesOnly, DirectoriesOnly, FilesAndDirectories };

// How an output monitor matches.
enum class TMonitorMatchMode : std::uint8_t { mmString, mmWildcard, mmRegex };

// What an output monitor does.
enum class TMonitorBehaviour : std::uint8_t {
  mbFailIfFound,
  mbFailIfNotFound,
  mbSucceedIfFound,
  mbSucceedIfNotFound,
  mbSuppress,
  mbSuppressNonMatching,
  mbTerminateIfFound,
  mbFirstMatchToVariable,
  mbLastMatchToVariable,
  mbAllMatchesToVariable,
  mbMatchCountToVariable
};

// The value names of the enumerations, for the serializer and scripts.
template <>
const TEnumMeta& EnumMetaOf<TZBActionType>();
template <>
const TEnumMeta& EnumMetaOf<TScriptParamType>();
template <>
const TEnumMeta& EnumMetaOf<TScriptType>();
template <>
const TEnumMeta& EnumMetaOf<TIncludedAttributes>();
template <>
const TEnumMeta& EnumMetaOf<TMonitorMatchMode>();
template <>
const TEnumMeta& EnumMetaOf<TMonitorBehaviour>();

class IZBAction;
using IZBActionPtr = std::shared_ptr<IZBAction>;

// A string that names a variable; editors offer a variable picker for it.
using TVariableName = std::string;

using TZBActionArray = std::vector<IZBActionPtr>;

// Told the new can-terminate state of an action.
using TCanTerminateChangedCallback = std::function<void(bool canTerminate)>;

// Expands a text for an output monitor (text, raise on error).
using TMonitorExpandExpressionProc = std::function<std::string(const std::string& text, bool raiseOnError)>;

// The designer's property search: tests a property text against the current
// search, and records a hit inside an action's properties.
using TSearchTestStringFunc = std::function<bool(const std::string& text)>;
using TSearchRegisterResultProc =
  std::function<void(const IZBActionPtr& action, const std::string& propertyName, const std::string& text)>;

} // namespace Kavlo
