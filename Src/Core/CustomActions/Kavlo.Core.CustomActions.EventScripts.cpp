/*
 * Holds fixed tables of the script events for each base type and fills a script's parameters from
 * them. Small parameter lists come first, and the event tables refer to them through spans, so
 * several events share one list. EventScriptsOf picks the table for a base type, and
 * AddEventScriptParams searches that table by the script's name and copies the matching event's
 * parameters into the script.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.EventScripts.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <string>

namespace Kavlo {

namespace {

using enum TZBEventParamType;
using enum TZBScriptType;

// These arrays have static storage, which keeps the spans and string views in the event tables
// valid for the whole run. A change to one list reaches every event that names it.
constexpr TEventScriptParam Context[] = {{"Context", ptIn}};
// Unlike the other lists, this one does not start with Context.
constexpr TEventScriptParam RenameVariables[] = {{"Properties", ptIn}, {"List", ptIn}};
constexpr TEventScriptParam EnvironmentBlock[] = {{"Context", ptIn}, {"EnvironmentBlock", ptIn}};
constexpr TEventScriptParam CommandLine[] = {{"Context", ptIn}, {"CommandLine", ptIn}};
// Context and CommandLine are input only; the five settings after them are in-out.
constexpr TEventScriptParam BeforeExecute[] = {
  {"Context", ptIn},        {"CommandLine", ptIn},   {"RedirectStdOut", ptInOut},   {"RedirectStdErr", ptInOut},
  {"LiveCapture", ptInOut}, {"HideWindow", ptInOut}, {"WaitForCompletion", ptInOut}};
// Shared by OnInterpretResult, OnSuccess and OnFailure, which therefore have the same signature.
constexpr TEventScriptParam Result[] = {{"Context", ptIn}, {"iRes", ptIn}};
constexpr TEventScriptParam Data[] = {{"Context", ptIn}, {"Data", ptIn}};
constexpr TEventScriptParam IteratorList[] = {{"Context", ptIn}, {"IteratorList", ptIn}};
constexpr TEventScriptParam CurrentValue[] = {{"Context", ptIn}, {"IteratorList", ptIn}, {"CurrentIteration", ptIn}};

constexpr TEventScript StandardEvents[] = {{"OnExecute", stFunction, Context},
                                           {"OnValidate", stFunction, Context},
                                           {"OnLoaded", stProcedure, Context},
                                           {"OnPropertiesChanged", stProcedure, Context},
                                           {"OnRenameVariables", stProcedure, RenameVariables}};

// There is no OnExecute here, so a script of that name gets no parameters for this base type.
constexpr TEventScript ExecuteProgramEvents[] = {{"OnValidate", stFunction, Context},
                                                 {"GetExecutablePath", stFunction, Context},
                                                 {"GetStartDir", stFunction, Context},
                                                 {"GetEnvironmentBlock", stFunction, EnvironmentBlock},
                                                 {"GetCommandLine", stFunction, CommandLine},
                                                 {"BeforeExecute", stFunction, BeforeExecute},
                                                 {"OnInterpretResult", stFunction, Result},
                                                 {"OnSuccess", stFunction, Result},
                                                 {"OnFailure", stFunction, Result},
                                                 {"OnStdOut", stProcedure, Data},
                                                 {"OnStdErr", stProcedure, Data},
                                                 {"OnLoaded", stProcedure, Context},
                                                 {"OnPropertiesChanged", stProcedure, Context},
                                                 {"OnRenameVariables", stProcedure, RenameVariables}};

constexpr TEventScript IteratorEvents[] = {{"OnValidate", stFunction, Context},
                                           {"OnInitialiseIterator", stFunction, IteratorList},
                                           {"OnGetCurrentValue", stFunction, CurrentValue},
                                           {"IsVariableCompulsory", stFunction, Context},
                                           {"OnLoaded", stProcedure, Context},
                                           {"OnPropertiesChanged", stProcedure, Context},
                                           {"OnRenameVariables", stProcedure, RenameVariables}};

} // namespace

std::span<const TEventScript> EventScriptsOf(TZBUserActionBaseType baseType)
{
  // Standard and decision actions leave the switch and share StandardEvents. With no default
  // label, a compiler that checks enum switches can point out a base type added without a case.
  switch (baseType) {
  case TZBUserActionBaseType::ExecuteProgramAction:
    return ExecuteProgramEvents;
  case TZBUserActionBaseType::IteratorAction:
    return IteratorEvents;
  case TZBUserActionBaseType::StandardAction:
  case TZBUserActionBaseType::DecisionAction:
    break;
  }
  return StandardEvents;
}

void AddEventScriptParams(TZBUserActionBaseType baseType, IZBUserScriptDef& script)
{
  const std::string name = script.GetName();
  for (const TEventScript& event : EventScriptsOf(baseType))
    if (Platform::SameName(event.Name, name)) {
      // For example, a script named "onstdout" under ExecuteProgramAction matches OnStdOut and
      // gets Context and then Data, both ptIn.
      for (const TEventScriptParam& param : event.Params)
        script.GetParams()->AddParam(std::string(param.Name), param.Direction);
      // Event names do not repeat within a table, so the first match is the only one.
      return;
    }
}

} // namespace Kavlo
