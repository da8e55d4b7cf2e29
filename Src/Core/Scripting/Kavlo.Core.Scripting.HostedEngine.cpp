/*
 * Runs action scripts, definition scripts and expressions on a TScriptHost. SetAction first binds
 * the objects, variables and unit folders; a procedure run then wraps the user's body in a header
 * and footer, appends shared sections and calls the procedure by name. Meanwhile the host calls
 * back for errors, breakpoints and bare names, and those callbacks share the error fields,
 * FVarParams and the identifier maps with the run that started them. Errors are stored rather than
 * thrown from the callback, turned into exceptions after the call, and located through the
 * sections of the composed text.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.HostedEngine.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.ActionObject.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <new>

namespace Kavlo {

using namespace Platform;

namespace {

// GetUserVarID hands out numbers in separate ranges: variables count up from 0, in-out parameters
// from here, property sets and file sets from the two bases below. 10001 is the second in-out
// parameter and 200003 the file set with index 3. A range that grew into the next base would be
// read as the other kind.
constexpr int InOutParamBase = 10000;
constexpr int PropertySetBase = 100000;
constexpr int FileSetBase = 200000;

// Location appends the line number directly to a label, hence the trailing space.
const char* const ScriptSection = "Line: ";
const char* const ProjectGlobalSection = "In Project Global Script, Line: ";
// What a failure to get memory outside the language's own error says.
const char* const OutOfMemoryText = "Out of memory";
// The name scripts reach the bound action by.
const char* const ActionObjectName = "WScript";

// Takes LF and CRLF and drops the terminator: "a\r\nb\n" gives "a" and "b" with no empty third
// line, "\n" gives one empty line, and an empty text gives none.
std::vector<std::string> SplitLines(std::string_view text)
{
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // On the last line end may be npos, which substr takes as the rest of the text.
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.emplace_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

// Changes a to z only and leaves other bytes alone, so the result does not depend on the locale
// and UTF-8 sequences survive.
std::string UpperAscii(std::string_view text)
{
  std::string upper(text);
  std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return upper;
}

// Reads one boolean option through a pointer to member. A missing options object and a standard
// exception both count as off, so a script still runs without the options.
template <class TOption>
bool ScriptOption(TOption option)
{
  try {
    const std::shared_ptr<IZBScriptOptions> options = ScriptOptions();
    return options && ((*options).*option)();
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace

// The composed text

class TZBHostedScriptEngine::TComposedScript
{
public:
  // Adds the text's lines; a final line break ends the last line.
  void AddText(const std::string& text)
  {
    for (std::string& line : SplitLines(text))
      FLines.push_back(std::move(line));
  }
  // Adds exactly one line even when it is empty, where AddText would add none. The string must
  // hold no line break, or the line numbers after it would shift.
  void AddLine(std::string line) { FLines.push_back(std::move(line)); }
  // Adds text the user wrote as a section that error locations name with
  // label and the line's position within the text.
  void AddSection(std::string label, const std::string& text)
  {
    const int first = LineCount() + 1;
    AddText(text);
    // With 2 lines held and 3 added, first is 3 and the count 5 - 3 + 1 = 3. An empty text still
    // counts as one line, because the clamp in Location needs an upper bound of at least 1.
    FSections.push_back({std::move(label), first, std::max(LineCount() - first + 1, 1)});
  }
  // Names the lines the host appended after the text for its units.
  void AddUnits(const std::vector<TUnitLines>& units)
  {
    // Belongs after the last AddSection and once per text: Location searches the sections by first
    // line, so they must be in ascending order.
    for (const TUnitLines& unit : units)
      FSections.push_back({"In Unit " + unit.Name + ", Line: ", unit.FirstLine, unit.LineCount});
  }
  int LineCount() const { return static_cast<int>(FLines.size()); }

  // Ends each line with one break, so element i of FLines is line i + 1 for the backend and
  // reported line numbers match the sections.
  std::string Text() const
  {
    std::string text;
    for (const std::string& line : FLines)
      text += line + "\n";
    return text;
  }
  // The section and line (and the character from 1, when known) of a
  // place in the whole text. A line between sections (a procedure's header
  // or footer, where a compiler notices what the text left open) counts as
  // the nearest line of the section before it, or the first line of the
  // first section, without a character.
  std::string Location(int line, int character) const
  {
    std::string location = "Line: " + std::to_string(line);
    if (!FSections.empty()) {
      const auto after = std::ranges::upper_bound(FSections, line, {}, &TSection::FirstLine);
      const TSection& section = after == FSections.begin() ? *after : *std::prev(after);
      const int position = line - section.FirstLine + 1;
      const int inside = std::clamp(position, 1, section.LineCount);
      location = section.Label + std::to_string(inside);
      if (inside != position)
        character = 0;
    }
    if (character > 0)
      location += "\nChar : " + std::to_string(character);
    return location;
  }

private:
  struct TSection
  {
    std::string Label;
    int FirstLine;
    int LineCount;
  };

  std::vector<std::string> FLines;
  std::vector<TSection> FSections; // by first line
};

// Construction and binding

TZBHostedScriptEngine::TZBHostedScriptEngine(TZBScriptEngineClassPtr engineClass)
  : TZBScriptEngine(std::move(engineClass)), FHost(this)
{
  // Asks EngineClass() because the constructor's parameter has been moved from by now. The run
  // methods set the language again, since an action script names its own.
  FHost.SetLanguage(EngineClass().EngineLanguage());
}

// Binds the engine to an action, or unbinds it for null. Objects that can follow the new action
// are kept, so the host need not be given them again.
void TZBHostedScriptEngine::SetAction(const IZBActionPtr& action)
{
  const IZBActionPtr previous = ExchangeAction(action);
  // Nothing was bound, nothing is to be bound and AddItem added nothing, so there are no items to
  // withdraw.
  if (!action && !previous && !FOtherItems) {
    FCurrentScript = nullptr;
    return;
  }
  BindActionItems(action);
  // Numbers given out for the previous action's names must not be resolved against the new action.
  ClearIdentifiers();
  // Cleared before the early return, so that an unbound engine finds no variables.
  FVariableNameSpace = nullptr;
  if (!action) {
    FCurrentScript = nullptr;
    return;
  }
  FVariableNameSpace = action->GetVariableNameSpace();
  SetUnitFolders(*action);
}

void TZBHostedScriptEngine::SetUnitFolders(IZBAction& action)
{
  // Stays without a value when there is no project or the project has no file name yet, which
  // differs from a project whose path is empty.
  std::optional<std::string> projectFolder;
  if (const IZBProjectPtr project = action.GetProject())
    if (const std::string fileName = project->GetFileName(); !fileName.empty())
      projectFolder = ExtractFilePath(fileName);
  // The flag covers the first call: with no project folder the comparison alone could already
  // hold, and the application folder would never be passed on.
  if (FUnitFoldersSet && projectFolder == FUnitProjectFolder)
    return;
  // The executable does not move while it runs.
  static const std::string appFolder = TPathUtils::GetAppPath();
  // The host searches in this order, so a unit beside the project wins over one of the same name
  // in the application's folder.
  std::vector<std::string> unitFolders;
  if (projectFolder)
    unitFolders.push_back(*projectFolder);
  unitFolders.push_back(appFolder);
  FHost.SetUnitFolders(std::move(unitFolders));
  FUnitProjectFolder = std::move(projectFolder);
  FUnitFoldersSet = true;
}

// Brings the objects of all registered entries in line with the action, and rebuilds and
// republishes the item list only when an object or the set of entries changed.
void TZBHostedScriptEngine::BindActionItems(const IZBActionPtr& action)
{
  const std::vector<TScriptActionItems::TEntry>& entries = TScriptActionItems::Entries();
  // Items from AddItem do not belong to the binding, so their presence alone forces a rebuild,
  // which drops them.
  bool changed = FOtherItems || FActionObjects.size() != entries.size();
  FActionObjects.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    IDispatchPtr& object = FActionObjects[i];
    // An object that can be rebound keeps its identity, so its published name stays valid. This
    // also runs with a null action.
    if (object && entries[i].Rebind) {
      entries[i].Rebind(object, action);
      continue;
    }
    IDispatchPtr made = action ? entries[i].Factory(action) : nullptr;
    // Compares pointers: an entry that had no object and gets none again is no change.
    changed = changed || made != object;
    object = std::move(made);
  }
  // The call stands first in the expression because || would skip it once changed is true, and the
  // action object would stay on the old action.
  changed = BindActionObject(action) || changed;
  if (!changed)
    return;
  std::vector<TPublishedItem> items;
  items.reserve(FItems.size() + 1);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (FActionObjects[i])
      for (const std::string& name : entries[i].Names)
        items.push_back({name, FActionObjects[i], false});
  if (action)
    items.push_back({ActionObjectName, FActionObject, false});
  // Withdraws only names the new list lacks. A name that stays but has a new object is given again
  // by PublishItems.
  for (const TPublishedItem& item : FItems)
    if (std::ranges::find(items, item.Name, &TPublishedItem::Name) == items.end())
      FHost.RemoveItem(item.Name);
  FItems = std::move(items);
  FOtherItems = false;
  PublishItems();
}

// Answers whether the item list must be rebuilt. A new object needs it, and so does a reused one
// whose name was withdrawn by a run without an action; unbinding alone does not.
bool TZBHostedScriptEngine::BindActionObject(const IZBActionPtr& action)
{
  if (!action) {
    // Withdrawn before the next script runs unbound (see PublishItemsForRun).
    if (FActionObject)
      FActionObject->Unbind();
    return false;
  }
  if (FActionObject && FActionObject->IsFor(action)) {
    FActionObject->Bind(action);
    return !ActionObjectPublished();
  }
  FActionObject = std::make_shared<TActionScriptObject>(action);
  return true;
}

// Compares the object as well as the name, since AddItem may have put another object under the
// same name.
bool TZBHostedScriptEngine::ActionObjectPublished() const
{
  return FActionObject && std::ranges::any_of(FItems, [this](const TPublishedItem& item) {
           return item.Name == ActionObjectName && item.Disp == FActionObject;
         });
}

void TZBHostedScriptEngine::PublishItems()
{
  for (const TPublishedItem& item : FItems)
    FHost.AddItem(item.Name, item.Disp, item.Global);
  // Remembers the epoch the items were given in; while the host still reports it, the items are in
  // place.
  FPublishedEpoch = FHost.ItemsEpoch();
}

// Must come after the text and language are set, because either change can close the host, which
// forgets its items and moves the epoch on. RunProcedure and EvaluateText keep this order.
void TZBHostedScriptEngine::PublishItemsForRun(bool bound)
{
  if (!bound && ActionObjectPublished()) {
    // Taken out of FItems as well as the host, or the next PublishItems would bring the name back.
    std::erase_if(FItems, [](const TPublishedItem& item) { return item.Name == ActionObjectName; });
    FHost.RemoveItem(ActionObjectName);
  }
  if (FPublishedEpoch != FHost.ItemsEpoch())
    PublishItems();
}

// Keeps one entry per name, the latest. The item lasts until the next SetAction, which rebuilds
// the list without it because FOtherItems is set.
void TZBHostedScriptEngine::AddItem(const std::string& name, const IDispatchPtr& disp, bool isGlobal)
{
  std::erase_if(FItems, [&](const TPublishedItem& item) { return item.Name == name; });
  FItems.push_back({name, disp, isGlobal});
  FOtherItems = true;
  FHost.AddItem(name, disp, isGlobal);
}

// The maps and the counter go together: numbering from 0 beside old entries would give two names
// the same number.
void TZBHostedScriptEngine::ClearIdentifiers()
{
  FIndexToName.clear();
  FNameToIndex.clear();
  FNextIndex = 0;
}

void TZBHostedScriptEngine::EngineAllocated()
{
  // Drops the cached option, so that each new user of the engine reads its current value.
  FGlobalVars.reset();
}

// Reads the option at first need and keeps the answer until EngineAllocated; a change in between
// has no effect on this engine.
bool TZBHostedScriptEngine::GlobalVars()
{
  if (!FGlobalVars)
    FGlobalVars = ScriptOption(&IZBScriptOptions::GetAddVariablesToGlobalScope);
  return *FGlobalVars;
}

// Unbinds first because Recycle keeps the host's items, and those must no longer lead to the
// released action.
void TZBHostedScriptEngine::EngineReleased()
{
  SetAction(nullptr);
  FHost.Recycle();
}

bool TZBHostedScriptEngine::IsRunning()
{
  return FHost.IsRunning();
}

void TZBHostedScriptEngine::InterruptScript()
{
  // The flag first: a script that starts between the two sees it.
  FHost.InterruptScript();
  FInterruptEvent.SetEvent();
}

// Procedure texts

TZBHostedScriptEngine::TProcedureFrame TZBHostedScriptEngine::ActionScriptFrame(const IZBActionScriptPtr& script)
{
  const std::string language = script->GetScriptLanguage();
  TProcedureFrame frame;
  // VBScript accepts Option Explicit only ahead of other statements, so it goes before the
  // helper's header.
  if (language == "VBScript" && ScriptOption(&IZBScriptOptions::GetOptionExplicit))
    frame.Header = "Option Explicit\n";
  if (const IZBScriptEngineHelperPtr helper = TCoreScripting::Helper()) {
    frame.Header += helper->GetScriptHeader(language, script->GetName(), script->GetParams(), language == "JavaScript");
    frame.Footer = helper->GetScriptFooter(language);
  }
  return frame;
}

// For a function Foo with A and an in-out B, VBScript gets "Function Foo(A, B)" and JavaScript
// "function Foo(A, B_) {". The header stays empty for any other language, which
// CheckDefinitionScriptSyntax tests for.
TZBHostedScriptEngine::TProcedureFrame TZBHostedScriptEngine::DefinitionScriptFrame(const TDefinitionScript& script,
                                                                                    const std::string& language)
{
  const bool function = script.ScriptType == TZBScriptType::stFunction;
  std::string names;
  const auto joinNames = [&](bool markInOut) {
    for (const TDefinitionScriptParam& param : script.Params) {
      names += (names.empty() ? "" : ", ") + param.Name;
      // JavaScript passes arguments by value, so a local B would swallow assignments. Named B_, it
      // leaves the bare name B to GetUserVarID and SetUserVar, which keep the value for CopyBack.
      if (markInOut && param.Kind == TZBEventParamType::ptInOut)
        names += "_";
    }
  };
  TProcedureFrame frame{{}, "}"};
  if (IsScriptLanguage(language, "VBScript")) {
    if (script.ScriptType == TZBScriptType::stStandalone)
      throw Exception("Wrong scripttype");
    joinNames(false);
    frame.Header = (function ? "Function " : "Sub ") + script.Name + "(" + names + ")";
    frame.Footer = function ? "End Function" : "End Sub";
  } else if (IsScriptLanguage(language, "JavaScript")) {
    joinNames(true);
    frame.Header = "function " + script.Name + "(" + names + ") {";
  }
  return frame;
}

std::string TZBHostedScriptEngine::DefinitionScriptProcedureText(const TDefinitionScript& script,
                                                                 const std::string& language)
{
  return DefinitionScriptFrame(script, language).Around(script.Text);
}

void TZBHostedScriptEngine::AddProcedure(TComposedScript& text, const TProcedureFrame& frame, const std::string& body,
                                         const std::string& language)
{
  text.AddText(frame.Header + "\n");
  FBodyFirstLine = text.LineCount() + 1;
  // The line break ends the body's last line, so a body that ends with one
  // is followed by an empty line, as the user sees it.
  text.AddSection(ScriptSection, ProcessUseUnitLines(body + "\n", language));
  FBodyLineCount = text.LineCount() - FBodyFirstLine + 1;
  text.AddText(frame.Footer);
}

// The blank lines lie outside the section, so an error reported on one of them is placed at the
// nearest section line by Location.
void TZBHostedScriptEngine::AddSharedScript(TComposedScript& text, const std::string& label, const std::string& script,
                                            const std::string& language)
{
  text.AddLine("");
  text.AddSection(label, ProcessUseUnitLines(script, language));
  text.AddLine("");
}

// Expands expressions only in comment lines that mention USEUNIT in any letter case, before the
// host looks for units in the text. Other code passes unexpanded, and without an action nothing is
// expanded. Line ends become LF.
std::string TZBHostedScriptEngine::ProcessUseUnitLines(const std::string& text, const std::string& language)
{
  const std::string token = language == "JavaScript" ? "//" : "'";
  const IZBActionPtr action = GetAction();
  std::string result;
  for (std::string& line : SplitLines(text)) {
    const std::string_view trimmed = Trim(line);
    if (action && trimmed.starts_with(token) && UpperAscii(trimmed).find("USEUNIT") != std::string::npos)
      line = action->ExpandExpression(line, true);
    result += line + "\n";
  }
  return result;
}

// Calls

std::vector<Variant> TZBHostedScriptEngine::PrepareArguments(const std::vector<TCallParam>& params, bool javaScript)
{
  std::vector<Variant> args;
  for (const TCallParam& param : params) {
    args.push_back(param.Value);
    // For JavaScript an in-out value is passed as an argument and also kept here, where bare-name
    // reads and writes find it. Callers clear FVarParams beforehand, as this only appends.
    if (param.InOut && javaScript)
      FVarParams.emplace_back(param.Name, param.Value);
  }
  return args;
}

void TZBHostedScriptEngine::CopyBack(std::vector<TCallParam>& params, std::span<const Variant> args, bool javaScript)
{
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!params[i].InOut)
      continue;
    // Other languages leave the final value in the argument itself.
    if (!javaScript) {
      params[i].Value = args[i];
      continue;
    }
    // Looked up by name because FVarParams holds in-out parameters only: for an input A and an
    // in-out B, B is parameter 1 but entry 0.
    const auto found = std::ranges::find(FVarParams, params[i].Name, &std::pair<std::string, Variant>::first);
    if (found != FVarParams.end())
      params[i].Value = found->second;
  }
}

// Sets the text, publishes the items and then calls, in that order. FCurrentScript is cleared on
// every way out, so that later breakpoint queries do not see a finished script.
void TZBHostedScriptEngine::RunProcedure(const std::string& name, std::span<Variant> args, const TComposedScript& text,
                                         Variant& result)
{
  FHost.SetScriptText(text.Text());
  const IZBActionPtr& action = BoundAction();
  PublishItemsForRun(action != nullptr);
  // Clears a signal left from an earlier run before the scope hands the event to the running
  // script.
  FInterruptEvent.ResetEvent();
  const TRunningScriptScope running(action, &FInterruptEvent);
  try {
    FHost.CallProcedure(name, args, result);
  } catch (const std::bad_alloc&) {
    FCurrentScript = nullptr;
    throw Exception(OutOfMemoryText);
  } catch (...) {
    FCurrentScript = nullptr;
    throw;
  }
  FCurrentScript = nullptr;
  // ScriptError marks errors as handled and only stores them, so the call can return normally
  // after a failure; this turns the stored text into an exception.
  if (!FErrorString.empty())
    throw Exception(FErrorString);
}

// Meant for after the run, because the host knows where units were appended only once the text was
// opened. It adds them to the text, so one call per text is enough.
std::string TZBHostedScriptEngine::LocationText(TComposedScript& text) const
{
  if (FErrorLine <= 0)
    return {};
  text.AddUnits(FHost.GetUnitLines());
  return text.Location(FErrorLine, FErrorChar);
}

// Raises without an action. A name for which the action yields no script counts as success, as
// ExecuteActionScript accepts null.
bool TZBHostedScriptEngine::ExecuteScript(const std::string& scriptName, Variant& result, const std::string& globalCode,
                                          std::string& errorText)
{
  errorText.clear();
  const IZBActionPtr action = GetAction();
  if (!action)
    throw Exception("No Action set in TZBActiveScriptEngine.ExecuteScript");
  return ExecuteActionScript(action->GetScriptByName(scriptName), result, globalCode, errorText);
}

// Answers true when there is nothing to run. A standard exception is logged, returned in errorText
// and answered with false, and the declared parameters then keep their old values.
bool TZBHostedScriptEngine::ExecuteActionScript(const IZBActionScriptPtr& script, Variant& result,
                                                const std::string& globalCode, std::string& errorText)
{
  errorText.clear();
  FErrorString.clear();
  FErrorLine = 0;
  FErrorChar = 0;
  FVarParams.clear();
  if (!script || script->GetScript().empty())
    return true;
  const std::string name = script->GetName();
  const std::string language = script->GetScriptLanguage();
  const bool javaScript = language == "JavaScript";
  std::vector<TCallParam> params;
  if (const IZBActionScriptParamsPtr declared = script->GetParams())
    for (int i = 0; i < declared->GetCount(); ++i) {
      const IZBActionScriptParameterPtr param = declared->GetParam(i);
      params.push_back({param->GetName(), param->GetParamType() == TScriptParamType::ptVar, param->GetValue()});
    }
  TComposedScript text;
  bool answer = false;
  try {
    // Fills FVarParams before the run, since global code executed during opening may already ask
    // for the bare names.
    std::vector<Variant> args = PrepareArguments(params, javaScript);
    FHost.SetLanguage(language);
    FHost.SetDisableDebugger(GetDisableDebugger());
    // Must be set before RunProcedure, as GetBreakPoints reads the breakpoints from it.
    FCurrentScript = script;
    AddProcedure(text, ActionScriptFrame(script), script->GetScript(), language);
    if (!globalCode.empty())
      AddSharedScript(text, ProjectGlobalSection, globalCode, language);
    RunProcedure(name, args, text, result);
    CopyBack(params, args, javaScript);
    answer = !FHost.GetRunFailed();
  } catch (const std::exception& error) {
    errorText = error.what();
    SendLogMessage("Error Executing script : " + name, TStatusTag::Error);
    SendLogMessage(errorText, TStatusTag::Error);
    if (const std::string location = LocationText(text); !location.empty())
      SendLogMessage(location, TStatusTag::Error);
    FVarParams.clear();
    return false;
  }
  // Reached only when no exception was raised. If the script declares no parameters, params is
  // empty and declared is not touched.
  const IZBActionScriptParamsPtr declared = script->GetParams();
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].InOut)
      declared->GetParam(static_cast<int>(i))->SetValue(params[i].Value);
  FVarParams.clear();
  return answer;
}

// Works like ExecuteActionScript, but in the engine's own language, with the values held in the
// definition itself and with the common scripts of action and package appended.
bool TZBHostedScriptEngine::ExecuteDefinitionScript(TDefinitionScript& script, Variant& result,
                                                    const std::string& actionCommonScript,
                                                    const std::string& packageCommonScript)
{
  FErrorString.clear();
  FErrorLine = 0;
  FErrorChar = 0;
  FVarParams.clear();
  if (script.Text.empty())
    return true;
  const std::string language = GetLanguage();
  const bool javaScript = IsScriptLanguage(language, "JavaScript");
  std::vector<TCallParam> params;
  for (const TDefinitionScriptParam& param : script.Params)
    params.push_back({param.Name, param.Kind == TZBEventParamType::ptInOut, param.Value});
  TComposedScript text;
  bool answer = false;
  try {
    std::vector<Variant> args = PrepareArguments(params, javaScript);
    FHost.SetLanguage(language);
    FHost.SetDisableDebugger(GetDisableDebugger());
    // A definition script has no breakpoints of its own, so none are reported for it.
    FCurrentScript = nullptr;
    AddProcedure(text, DefinitionScriptFrame(script, language), script.Text, language);
    if (!actionCommonScript.empty())
      AddSharedScript(text, "In Action CommonScript, Line: ", actionCommonScript, language);
    if (!packageCommonScript.empty())
      AddSharedScript(text, "In Package Common Script, Line: ", packageCommonScript, language);
    text.AddLine("");
    RunProcedure(script.Name, args, text, result);
    CopyBack(params, args, javaScript);
    answer = !FHost.GetRunFailed();
  } catch (const std::exception& error) {
    FVarParams.clear();
    const std::string location = LocationText(text);
    // Without an action the error is raised even if RaiseErrors is off.
    if (script.RaiseErrors || !GetAction())
      throw Exception("Error Executing script : " + script.Name + "\n" + error.what() + "\n" + location);
    SendLogMessage("Error Executing script : " + script.Name, TStatusTag::Error);
    SendLogMessage(error.what(), TStatusTag::Error);
    if (!location.empty())
      SendLogMessage(location, TStatusTag::Error);
    return false;
  }
  // params was built in the order of script.Params, so the indices agree; input parameters get
  // back the value they had.
  for (std::size_t i = 0; i < params.size(); ++i)
    script.Params[i].Value = params[i].Value;
  FVarParams.clear();
  return answer;
}

// Expressions and syntax

Variant TZBHostedScriptEngine::EvaluateText(const std::string& text, const std::string& language,
                                            const IZBActionPtr& action)
{
  FErrorString.clear();
  FErrorLine = 0;
  FErrorChar = 0;
  // Empties the text so the expression is evaluated without the last run's procedures. Both this
  // and the language come before publishing, as either may drop the items.
  FHost.SetScriptText("");
  FHost.SetLanguage(language);
  PublishItemsForRun(action != nullptr);
  FInterruptEvent.ResetEvent();
  const TRunningScriptScope running(action, &FInterruptEvent);
  Variant value;
  try {
    value = FHost.Evaluate(text);
  } catch (const std::bad_alloc&) {
    throw Exception(OutOfMemoryText);
  }
  if (!FErrorString.empty())
    throw Exception(ExpressionErrorText());
  return value;
}

std::string TZBHostedScriptEngine::ExpressionErrorText() const
{
  std::string text = "Error In Expression:\r\n" + FErrorString;
  if (FErrorLine > 0)
    text += "\r\nLine: " + std::to_string(FErrorLine);
  if (FErrorChar > 0)
    text += "\r\nCharacter: " + std::to_string(FErrorChar);
  return text;
}

bool TZBHostedScriptEngine::Evaluate(const std::string& scriptName)
{
  const IZBActionPtr& action = BoundAction();
  if (!action)
    throw Exception("No Action set in TZBActiveScriptEngine.Evaluate");
  const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
  if (!script)
    throw Exception("Script : " + scriptName + ": not found in action : " + action->InternalGetActionName());
  return EvaluateText(script->GetScript(), script->GetScriptLanguage(), action).AsBoolean();
}

// Unlike Evaluate, this also works without an action; the action object's name is then withdrawn
// for the run.
bool TZBHostedScriptEngine::EvaluateScript(const std::string& /*name*/, const std::string& scriptText,
                                           const std::string& language)
{
  return EvaluateText(scriptText, language, BoundAction()).AsBoolean();
}

bool TZBHostedScriptEngine::CheckScriptSyntax(const std::string& scriptText, int& errLine, int& errChar,
                                              std::string& errMessage)
{
  errMessage.clear();
  // Applies to the check only as far as procedure runs go, because they set the flag again from
  // GetDisableDebugger.
  FHost.SetDisableDebugger(true);
  FHost.SetLanguage(GetLanguage());
  FHost.SetScriptText(scriptText);
  // Stays -1 when the check reports no line, for instance when it raises first.
  errLine = -1;
  bool accepted = false;
  try {
    accepted = FHost.CheckSyntax(scriptText, errLine, errChar, errMessage);
  } catch (const std::exception& error) {
    errMessage = std::string("Could not check syntax: ") + error.what();
    return false;
  }
  return accepted && errMessage.empty();
}

bool TZBHostedScriptEngine::CheckDefinitionScriptSyntax(const TDefinitionScript& script, int& errLine, int& errChar,
                                                        std::string& errMessage)
{
  if (script.ScriptType == TZBScriptType::stStandalone)
    return CheckScriptSyntax(script.Text, errLine, errChar, errMessage);
  const TProcedureFrame frame = DefinitionScriptFrame(script, GetLanguage());
  // There is no procedure form for this language, so the text is checked as it stands and the line
  // needs no correction.
  if (frame.Header.empty())
    return CheckScriptSyntax(script.Text, errLine, errChar, errMessage);
  const bool accepted = CheckScriptSyntax(frame.Around(script.Text), errLine, errChar, errMessage);
  errLine -= 1 + static_cast<int>(std::count(frame.Header.begin(), frame.Header.end(), '\n'));
  return accepted;
}

// What the host asks

void TZBHostedScriptEngine::ScriptError(const TScriptError& error, bool& handled)
{
  // A source replaces the text stored so far, while a description is added below it: source "S"
  // and description "D" give "S\nD". A later error without a source is therefore appended to the
  // earlier one.
  if (!error.Source.empty())
    FErrorString = error.Source;
  if (!error.Description.empty())
    FErrorString = FErrorString.empty() ? error.Description : FErrorString + "\n" + error.Description;
  FErrorLine = error.Line;
  // The column counts from 0 and the stored character from 1, which leaves 0 to mean unknown.
  FErrorChar = error.Column + 1;
  handled = true;
}

std::vector<int> TZBHostedScriptEngine::GetBreakPoints()
{
  std::vector<int> lines;
  if (!FCurrentScript)
    return lines;
  for (int i = 0; i < FCurrentScript->GetBreakPointCount(); ++i)
    lines.push_back(GetDisableDebugger() ? 0 : FCurrentScript->GetBreakPoint(i) + FBodyFirstLine - 1);
  return lines;
}

TScriptBreak TZBHostedScriptEngine::BreakLocation(int line)
{
  const int inBody = line - FBodyFirstLine + 1;
  if (inBody < 1 || inBody > FBodyLineCount)
    return {{}, line, {}};
  return {{}, inBody, FCurrentScript ? FCurrentScript->GetName() : std::string()};
}

// The first match wins: in-out parameters, then property sets, file sets and variables, so a
// parameter hides a variable of the same name. Unknown names give -1.
int TZBHostedScriptEngine::GetUserVarID(const std::string& name)
{
  for (std::size_t i = 0; i < FVarParams.size(); ++i)
    if (IsScriptLanguage(FVarParams[i].first, name))
      return InOutParamBase + static_cast<int>(i);
  int id = -1;
  if (const IZBActionPtr action = GetAction()) {
    if (const int index = action->GetPropSetID(name); index >= 0)
      id = PropertySetBase + index;
    else if (const int fileSet = action->GetFileSetID(name); fileSet >= 0)
      id = FileSetBase + fileSet;
  }
  if (id < 0 && !GetDisableVariables() && FVariableNameSpace && GlobalVars() &&
      FVariableNameSpace->IsVariableDefined(name)) {
    // Indexed by key, so spellings with the same key share one number, and asking again gives the
    // number already handed out.
    const std::string key = ScriptLanguageKey(name);
    const auto known = FNameToIndex.find(key);
    if (known != FNameToIndex.end())
      return known->second;
    id = FNextIndex++;
    FNameToIndex[key] = id;
  }
  // Sets keep the name as the script wrote it, variables their key; GetUserVar and SetUserVar pass
  // on what is stored here.
  if (id >= 0)
    FIndexToName[id] = id < InOutParamBase ? ScriptLanguageKey(name) : name;
  return id;
}

Variant TZBHostedScriptEngine::GetUserVar(int id)
{
  const auto named = FIndexToName.find(id);
  const std::string name = named == FIndexToName.end() ? std::string() : named->second;
  Variant value;
  const IZBActionPtr action = GetAction();
  // Tests the highest base first, as a file set's number also exceeds the lower bases.
  if (action && id >= FileSetBase)
    action->GetFileSetValue(name, id - FileSetBase, value);
  else if (action && id >= PropertySetBase)
    action->GetPropSetValue(name, id - PropertySetBase, value);
  else if (id >= InOutParamBase) {
    // The list is cleared when a run ends, so a number from before can lie past its end; it then
    // reads as an empty value.
    if (const auto position = static_cast<std::size_t>(id - InOutParamBase); position < FVarParams.size())
      value = FVarParams[position].second;
  } else if (FVariableNameSpace && !name.empty() && GlobalVars())
    value = FVariableNameSpace->GetVariableValue(name);
  return value;
}

HRESULT TZBHostedScriptEngine::SetUserVar(int id, const Variant& value)
{
  // Covers file sets too, as their base is higher. Assigning to either kind raises instead of
  // returning an error code.
  if (id >= PropertySetBase) {
    const auto named = FIndexToName.find(id);
    throw Exception((named == FIndexToName.end() ? std::string("A property set or file set") : named->second) +
                    " is a property set or file set and cannot be assigned");
  }
  if (id >= InOutParamBase) {
    const auto position = static_cast<std::size_t>(id - InOutParamBase);
    if (position >= FVarParams.size())
      return DISP_E_MEMBERNOTFOUND;
    // Changes only the run's copy; CopyBack and the calling method carry it to the declared
    // parameter after a run without an exception.
    FVarParams[position].second = value;
    return S_OK;
  }
  const auto named = FIndexToName.find(id);
  // An unknown number, no variable namespace or variables kept out of the global scope all answer
  // that the member does not exist, and nothing is written.
  if (!FVariableNameSpace || named == FIndexToName.end() || !GlobalVars())
    return DISP_E_MEMBERNOTFOUND;
  FVariableNameSpace->SetVariableValue(named->second, value);
  return S_OK;
}

} // namespace Kavlo
