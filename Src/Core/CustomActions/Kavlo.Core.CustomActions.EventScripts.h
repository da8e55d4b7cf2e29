#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <span>
#include <string_view>

// The script events that each base type gives a script-based action: their
// names, script types and parameters.
namespace Kavlo {

struct TEventScriptParam
{
  std::string_view Name;
  TZBEventParamType Direction;
};

struct TEventScript
{
  std::string_view Name;
  TZBScriptType ScriptType;
  std::span<const TEventScriptParam> Params;
};

// The events of the base type, in script-list order.
std::span<const TEventScript> EventScriptsOf(TZBUserActionBaseType baseType);

// Gives the script the parameters of the base type's event of its name
// (compared without regard to case); a parameter it has already only takes
// the direction. A script of no event of the base type gets none.
void AddEventScriptParams(TZBUserActionBaseType baseType, IZBUserScriptDef& script);

} // namespace Kavlo
