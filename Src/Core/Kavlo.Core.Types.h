#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Set.h"

#include <cstdint>
#include <string>

namespace Kavlo {

struct TEnumMeta;
template <class E>
KAVLO_API const TEnumMeta& EnumMetaOf();

enum class TVariableType : std::uint8_t { btVariant, btString, btInteger, btDouble, btDateTime, btBoolean, btPassword };
using TVariableTypes = Platform::TSet<TVariableType>;

// The value names of the enumerations, for the serializer and scripts.
template <>
const TEnumMeta& EnumMetaOf<TVariableType>();

// Where a variable lives: a group action's locals, an action list's
// parameters, the project, the Application namespace, the process
// environment.
enum class TVariableScope : std::uint8_t { vtLocal, vtParameters, vtProject, vtSystem, vtEnvironment, vtInvalid };
using TVariableScopes = Platform::TSet<TVariableScope>;

template <>
const TEnumMeta& EnumMetaOf<TVariableScope>();

// The run state of a stepper target; the ordinals are fixed.
enum class TTargetState : std::uint8_t {
  asInteruptStopping,
  asInteruptStopped,
  asStopped,
  asStopping,
  asPausing,
  asPaused,
  asStepping,
  asRunning
};

// A command of the debug stepper to the target it drives.
enum class TSteppingCommand : std::uint8_t { Run, StepOver, StepInto, Pause, Stop, TerminateAction, SkipPauseInterval };

// How the stepper's last accepted command steps.
enum class TSteppingMode : std::uint8_t { None, SteppingInto, SteppingOver };

// The generation of a project file.
enum class TProjectFileVersion : std::uint8_t { pfInvalid, qv1, qv2, qv3, qv4, qv5 };

// The generation every writer produces.
inline constexpr TProjectFileVersion cCurrentProjectFileVersion = TProjectFileVersion::qv5;

// What a log export includes; the ordinals are fixed.
enum class TZBLogExportOption : std::uint8_t {
  eoErrorActionsOnly,
  eoIncludeHiddedActions,
  eoIncludeActionOutput,
  eoIncludeActionType,
  eoIncludeActionStartTime,
  eoIncludeActionEndTime,
  eoIncludeActionRunTime,
  eoIncludeXMLRoot,
  eoIncludeSummary,
  eoIncludeHeading,
  eoExportFromRoot,
  eoExportFromTarget,
  eoIncludeLineNumbers,
  eoIncludeSearch
};
using TZBLogExportOptions = Platform::TSet<TZBLogExportOption>;

// The formats a log is exported in; the ordinals are fixed.
enum class TExportFormat : std::uint8_t { efXML, efHTML, efText };

// The colours and the layout of an HTML log export; the ordinals are fixed.
enum class TLogExportHtmlTheme : std::uint8_t { Dark, Light, Unset };
enum class TLogExportHTMLStyle : std::uint8_t { Flat, Tree, Custom };

template <>
const TEnumMeta& EnumMetaOf<TExportFormat>();
template <>
const TEnumMeta& EnumMetaOf<TLogExportHtmlTheme>();
template <>
const TEnumMeta& EnumMetaOf<TLogExportHTMLStyle>();

// "Variant", "String", "Integer", "Double", "DateTime", "Boolean", "Password";
// raises Exception "Invalid Variable Type" for any other value.
KAVLO_API std::string VariableTypeName(TVariableType type);

} // namespace Kavlo
