/*
 * Runs Python action scripts, conditions and definition scripts along one path. The public methods
 * build a list of named values and a list of text sections; RunSections turns them into a job,
 * adds the global names, executes it and copies the values back by position. Output arrives
 * through WriteOutput during the run, and error lines collected there fail a run that raised
 * nothing. Break points, unfinished output and collected error lines are members shared by these
 * steps, so one run must end before the next starts; only an interrupt may come in between.
 */
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Engine.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Debugging.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Variables.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>

namespace Kavlo {

using namespace Platform;

namespace {

// Breaks also uses ScriptSection to tell the script's own section from the common ones, so it must
// stay different from the other labels.
const char* const ScriptSection = "Line: ";
const char* const ProjectGlobalSection = "In Project Global Script, Line: ";
const char* const ActionCommonSection = "In Action CommonScript, Line: ";
const char* const PackageCommonSection = "In Package Common Script, Line: ";
// The name definition scripts reach their action by, as in the other languages.
const char* const ActionObjectName = "WScript";

// The entry of the variables object: Python scripts get their own.
bool IsVariablesItem(const TScriptActionItems::TEntry& entry)
{
  // One matching name is enough: AddGlobalObjects then gives the Python object to all names of the
  // entry.
  return std::find(entry.Names.begin(), entry.Names.end(), "ZBVariables") != entry.Names.end();
}

// A script's result: the truth of what it left by Python's rules; a value
// it never set by the variant's (empty and null are false, numbers true
// when non-zero, texts "True" and "False", others raise).
bool ResultToBoolean(const std::optional<bool>& truth, const Variant& value)
{
  // A known truth settles the answer without converting the variant, so a value that AsBoolean
  // would refuse still counts as true or false.
  if (truth)
    return *truth;
  return !value.IsEmpty() && !value.IsNull() && value.AsBoolean();
}

// The project objects the action's scripts see by their names: each
// property set, else each file set, of its project (and of the project it
// is included from), found by name as the other languages find a bare name.
void AddProjectObjects(std::vector<std::pair<std::string, Variant>>& names, IZBAction& action)
{
  const IZBProjectPtr project = action.GetProject();
  const IProjectObjectListPtr objects = project ? project->GetProjectObjectList() : nullptr;
  for (int i = 0; objects && i < objects->Get_Count(); ++i) {
    const std::string name = objects->ProjectObjects(i)->Get_Name();
    Variant object;
    // A negative ID means that the action knows no such set. The file sets are asked only then, so
    // a property set wins over a file set of the same name.
    if (const int id = action.GetPropSetID(name); id >= 0)
      action.GetPropSetValue(name, id, object);
    else if (const int fileSet = action.GetFileSetID(name); fileSet >= 0)
      action.GetFileSetValue(name, fileSet, object);
    // An object without a value is left out, so this step defines no name for it.
    if (!object.IsEmpty() && !object.IsNull())
      names.emplace_back(name, std::move(object));
  }
}

} // namespace

TZBPythonScriptEngine::TZBPythonScriptEngine(TZBScriptEngineClassPtr engineClass)
  : TZBScriptEngine(std::move(engineClass))
{}

bool TZBPythonScriptEngine::IsRunning()
{
  return FRun.IsRunning();
}

// Two signals are needed: FRun stops the Python code, and the event wakes a global function that
// the script is waiting in.
void TZBPythonScriptEngine::InterruptScript()
{
  // The request first: a script that starts between the two sees it.
  FRun.Interrupt();
  FInterruptEvent.SetEvent();
}

bool TZBPythonScriptEngine::CheckScriptSyntax(const std::string& scriptText, int& errLine, int& errChar,
                                              std::string& errMessage)
{
  // The outputs are reset first, so after a successful check errLine is -1 and the message is
  // empty, whatever the caller passed in.
  errLine = -1;
  errChar = 0;
  errMessage.clear();
  Python::TPythonSyntaxError error;
  if (Python::CheckSyntax(scriptText, error))
    return true;
  errLine = error.Line;
  errChar = error.Column;
  errMessage = error.Message;
  return false;
}

void TZBPythonScriptEngine::AddItem(const std::string&, const std::shared_ptr<IDispatch>&, bool)
{
  throw Exception("AddITem not implemented on this script engine");
}

bool TZBPythonScriptEngine::ExecuteScript(const std::string& scriptName, Variant& result, const std::string& globalCode,
                                          std::string& errorText)
{
  errorText.clear();
  const IZBActionPtr action = GetAction();
  if (!action)
    throw Exception("No Action set in TZBPythonScriptEngine.ExecuteScript");
  const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
  if (!script)
    throw Exception("Script : " + scriptName + ": not found in action : " + action->InternalGetActionName());
  const IZBActionScriptParamsPtr declared = script->GetParams();
  // Entry i stands for declared parameter i; the copy back after the run depends on that order.
  std::vector<TRunParam> params;
  for (int i = 0; declared && i < declared->GetCount(); ++i) {
    const IZBActionScriptParameterPtr param = declared->GetParam(i);
    params.push_back({param->GetName(), param->GetValue()});
  }
  // Breaks hands these to the run. They are cleared right after it, so a condition or definition
  // script run later on this engine does not get them.
  for (int i = 0; i < script->GetBreakPointCount(); ++i)
    FBreakPoints.push_back(script->GetBreakPoint(i));
  const bool ran =
    Run(scriptName, {ScriptSection, script->GetScript(), {}}, globalCode, params, errorText, TRunKind::rkActionScript);
  FBreakPoints.clear();
  if (!ran)
    return false;
  // Reached only after a successful run, so a failed script leaves the parameters as they were.
  // Those that are not ptVar keep their declared value even if the script assigned to the name.
  for (std::size_t i = 0; i < params.size(); ++i) {
    const IZBActionScriptParameterPtr param = declared->GetParam(static_cast<int>(i));
    if (param->GetParamType() == TScriptParamType::ptVar)
      param->SetValue(params[i].Value);
  }
  // The first parameter that matches decides. Without one, result keeps what the caller passed in.
  for (const TRunParam& param : params)
    if (IsScriptLanguage(param.Name, "Result")) {
      try {
        result = ResultToBoolean(param.Truth, param.Value);
      } catch (const std::exception& error) {
        // The script has already run and its ptVar parameters are already written back; only the
        // call's outcome becomes a failure.
        errorText = std::string("Result is not a Boolean value: ") + error.what();
        SendLogMessage("Error Executing script : " + scriptName, TStatusTag::Error);
        SendLogMessage(errorText, TStatusTag::Error);
        return false;
      }
      break;
    }
  return true;
}

bool TZBPythonScriptEngine::Evaluate(const std::string& scriptName)
{
  const IZBActionPtr action = GetAction();
  if (!action)
    throw Exception("No Action set in TZBPythonScriptEngine.Evaluate");
  const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
  if (!script)
    throw Exception("Script : " + scriptName + ": not found in action : " + action->InternalGetActionName());
  return EvaluateText(scriptName, script->GetScript());
}

bool TZBPythonScriptEngine::EvaluateScript(const std::string& name, const std::string& scriptText, const std::string&)
{
  // The language argument is ignored: the text is run as Python.
  return EvaluateText(name, scriptText);
}

bool TZBPythonScriptEngine::EvaluateText(const std::string& scriptName, const std::string& text)
{
  // Result must stay first, as its value is read through params.front() after the run.
  std::vector<TRunParam> params{{"Result", {}}, {"Action", {}}};
  std::string errorText;
  // Naming Result as the section's value lets a bare expression serve as the text: 3 > 2 leaves
  // True in Result, and the method returns true.
  if (!Run(scriptName, {ScriptSection, text, "Result"}, {}, params, errorText, TRunKind::rkCondition))
    throw Exception("Failed to evaluate script.\r\n" + errorText);
  // A value that is no Boolean is raised with the same opening words as a failed run, so callers
  // handle one kind of error.
  try {
    return ResultToBoolean(params.front().Truth, params.front().Value);
  } catch (const std::exception& error) {
    throw Exception(std::string("Failed to evaluate script.\r\n") + error.what());
  }
}

bool TZBPythonScriptEngine::Run(const std::string& scriptName, Python::TPythonSection script,
                                const std::string& globalCode, std::vector<TRunParam>& params, std::string& errorText,
                                TRunKind kind)
{
  // A blank script succeeds without running even the global code. A condition names a value and so
  // goes on, because blank text gives it no answer to return.
  if (script.ValueName.empty() && Trim(script.Text).empty())
    return true;
  std::vector<Python::TPythonSection> sections;
  if (!Trim(globalCode).empty())
    sections.push_back({ProjectGlobalSection, globalCode, {}});
  sections.push_back(std::move(script));
  return RunSections(scriptName, std::move(sections), params, errorText, kind, kind != TRunKind::rkCondition);
}

void TZBPythonScriptEngine::AddGlobalObjects(Python::TPythonJob& job, const IZBActionPtr& action, TRunKind kind)
{
  // A later name hides an earlier one: the constants and the global objects
  // hide the project's objects, and Names hide them all.
  if (action)
    AddProjectObjects(job.SharedNames, *action);
  const std::vector<std::pair<std::string, Variant>> constants = TDispatchWrapperData::Constants();
  job.SharedNames.insert(job.SharedNames.end(), constants.begin(), constants.end());
  for (auto& [name, object] : TDispatchWrapperData::GlobalObjects())
    job.SharedNames.emplace_back(name, Variant(object));
  // Without an action, a run sees only the constants and the registered global objects besides its
  // parameters.
  if (!action)
    return;
  // Each entry yields one object that all its names share, so a script reaches the same state
  // through whichever name it uses.
  for (const TScriptActionItems::TEntry& entry : TScriptActionItems::Entries()) {
    const Variant object(IsVariablesItem(entry) ? NewPythonVariablesObject(action) : entry.Factory(action));
    for (const std::string& name : entry.Names)
      job.Names.emplace_back(name, object);
  }
  // Added to SharedNames, so a parameter that has the same name hides the action.
  if (kind == TRunKind::rkDefinitionScript)
    job.SharedNames.emplace_back(ActionObjectName, Variant(TDispatchWrapperRegistry::GetDispatchWrapper(action)));
}

bool TZBPythonScriptEngine::RunSections(const std::string& scriptName, std::vector<Python::TPythonSection> sections,
                                        std::vector<TRunParam>& params, std::string& errorText, TRunKind kind,
                                        bool logFailure)
{
  Python::TPythonJob job;
  // The parameters go in before AddGlobalObjects adds further names, which keeps job.Results[i] in
  // line with params[i] below.
  for (const TRunParam& param : params)
    job.Names.emplace_back(param.Name, param.Value);
  // A definition script's Result is handed back as it is.
  const auto resultParam = kind == TRunKind::rkDefinitionScript
    ? params.end()
    : std::find_if(params.begin(), params.end(), [](const TRunParam& p) { return IsScriptLanguage(p.Name, "Result"); });
  if (resultParam != params.end())
    job.TruthName = resultParam->Name;
  const IZBActionPtr action = GetAction();
  AddGlobalObjects(job, action, kind);
  job.Sections = std::move(sections);
  // The job holds only a pointer to this object, so it must live until Execute has returned.
  const std::optional<Python::TPythonBreaks> breaks = Breaks(scriptName);
  job.Breaks = breaks ? &*breaks : nullptr;
  FErrorOutput.clear();
  // A signal left by an interrupt of an earlier run would otherwise end the waits of this one at
  // once.
  FInterruptEvent.ResetEvent();
  bool succeeded = false;
  {
    const TRunningScriptScope running(action, &FInterruptEvent);
    succeeded = FRun.Execute(job);
    // Must come before FErrorOutput is tested: error text without a final line break is still
    // pending and would not count as a failure otherwise.
    FlushOutput();
  }
  if (succeeded && FErrorOutput.empty()) {
    // Values are copied back only on success, so after a failure the callers still hold what they
    // passed in.
    for (std::size_t i = 0; i < params.size(); ++i)
      params[i].Value = job.Results[i];
    if (resultParam != params.end())
      resultParam->Truth = job.Truth;
    return true;
  }
  // A run that raised nothing but wrote error lines reports those lines; one that raised reports
  // the interpreter's message, followed by the location when there is one.
  errorText = succeeded ? FErrorOutput : job.ErrorMessage;
  if (!succeeded && !job.ErrorLocation.empty())
    errorText += "\r\n" + job.ErrorLocation;
  // A condition's failure is raised to the runner, which logs it.
  if (!logFailure)
    return false;
  SendLogMessage("Error Executing script : " + scriptName, TStatusTag::Error);
  // Collected error lines were already logged by WriteOutput as they came in, so only a raised
  // error still needs its text logged.
  if (!succeeded)
    SendLogMessage(errorText, TStatusTag::Error);
  return false;
}

bool TZBPythonScriptEngine::ExecuteDefinitionScript(TDefinitionScript& script, Variant& result,
                                                    const std::string& actionCommonScript,
                                                    const std::string& packageCommonScript)
{
  // Empty text succeeds without running the common scripts and leaves result untouched. Text of
  // blanks only is not empty here and does run.
  if (script.Text.empty())
    return true;
  std::vector<TRunParam> params;
  for (const TDefinitionScriptParam& param : script.Params)
    params.push_back({param.Name, param.Value});
  // Placed last, so the entries before it match script.Params by index and params.back() is the
  // result. A script that never assigns it returns True.
  params.push_back({"Result", Variant(true)});
  std::vector<Python::TPythonSection> sections;
  if (!Trim(actionCommonScript).empty())
    sections.push_back({ActionCommonSection, actionCommonScript, {}});
  if (!Trim(packageCommonScript).empty())
    sections.push_back({PackageCommonSection, packageCommonScript, {}});
  sections.push_back({ScriptSection, script.Text, {}});
  std::string errorText;
  // A failure is either raised here or logged by RunSections. Without an action there is nothing
  // to log it through, so it is raised even if the script did not ask for that.
  const bool raise = script.RaiseErrors || !GetAction();
  if (!RunSections(script.Name, std::move(sections), params, errorText, TRunKind::rkDefinitionScript, !raise)) {
    if (raise)
      throw Exception("Error Executing script : " + script.Name + "\n" + errorText);
    return false;
  }
  // Only in-out parameters take over the script's value; the rest of script.Params stays as passed
  // in.
  for (std::size_t i = 0; i < script.Params.size(); ++i)
    if (script.Params[i].Kind == TZBEventParamType::ptInOut)
      script.Params[i].Value = params[i].Value;
  result = params.back().Value;
  // Result starts as True, so an empty one is None: the language's null,
  // which answers as the other languages' null does.
  if (result.IsEmpty())
    result = Variant::Null();
  return true;
}

bool TZBPythonScriptEngine::CheckDefinitionScriptSyntax(const TDefinitionScript& script, int& errLine, int& errChar,
                                                        std::string& errMessage)
{
  return CheckScriptSyntax(script.Text, errLine, errChar, errMessage);
}

std::optional<Python::TPythonBreaks> TZBPythonScriptEngine::Breaks(const std::string& scriptName)
{
  const bool disabled = GetDisableDebugger();
  // With nobody watching, the job gets a null Breaks pointer and runs without stops.
  if (!TScriptDebugging::Watching(disabled))
    return std::nullopt;
  // The name is captured by value, so the callback does not depend on the caller's string. A stop
  // in a common section is reported with an empty script name, since its line does not belong to
  // the script.
  return Python::TPythonBreaks{[disabled, scriptName](const std::string& section, int line) {
                                 const bool inScript = section == ScriptSection;
                                 TScriptDebugging::Break(disabled, {"Python", line, inScript ? scriptName : ""});
                               },
                               ScriptSection, FBreakPoints};
}

void TZBPythonScriptEngine::WriteOutput(std::string_view text, bool isError)
{
  std::string& pending = FPendingOutput[isError ? 1 : 0];
  // Text may arrive in pieces that do not end at a line break. After "a\r\nb" the line "a" is
  // logged, while "b" waits for more text or for FlushOutput.
  pending += text;
  for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (line.ends_with('\r'))
      line.pop_back();
    // The error lines are also collected, joined by line breaks, for RunSections to fail the run
    // and report them.
    if (isError)
      FErrorOutput += (FErrorOutput.empty() ? "" : "\r\n") + line;
    SendLogMessage(line, isError ? TStatusTag::Error : TStatusTag::Information);
  }
}

void TZBPythonScriptEngine::FlushOutput()
{
  // A line break completes the waiting text through the normal path, so it is logged and collected
  // like other lines. Empty buffers are skipped, as they would log a blank line.
  for (const bool isError : {false, true})
    if (!FPendingOutput[isError ? 1 : 0].empty())
      WriteOutput("\n", isError);
}

IZBActionScriptEnginePtr TZBPythonScriptEngineClass::Create() const
{
  // shared_from_this requires that a shared_ptr owns the class object, which is how
  // RegisterPythonScriptEngine creates it.
  return std::make_shared<TZBPythonScriptEngine>(shared_from_this());
}

void RegisterPythonScriptEngine()
{
  // The provider must be set up before this call; without one the registration raises instead of
  // being dropped silently.
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  if (!provider)
    throw Exception("No script engine provider is registered");
  provider->RegisterScriptEngine(std::make_shared<TZBPythonScriptEngineClass>());
}

} // namespace Kavlo
