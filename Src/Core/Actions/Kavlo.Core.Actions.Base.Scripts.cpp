// The base action's scripts: the event scripts, the condition, and the
// scripts a step runs.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <string_view>

namespace Kavlo {

namespace {

// Builds the action's script list on first use and answers lookups in it by index or name.
// Scripts() is the gate: it fills FScripts with the standard scripts once, and FScriptsAdded
// records that this has happened. StepScripts and RunnableScript test that flag first, so running
// an action whose scripts were never touched creates none. Scripts read from a project arrive
// through AttachScript, which puts them in the slots of the standard ones. Running a script is
// passed on to the context held in FContext.
bool IsBlank(const std::string& text)
{
  return Platform::Trim(text).empty();
}

} // namespace

std::vector<IZBActionScriptPtr>& TZBAction::Scripts()
{
  // The flag is set before the scripts are added because AddScript looks names up through
  // GetScriptByName, which calls Scripts() again. Set afterwards, it would let that call recurse
  // without end.
  if (!FScriptsAdded) {
    FScriptsAdded = true;
    AddActionScripts();
  }
  return FScripts;
}

void TZBAction::AddActionScripts()
{
  // The order of StandardScriptNames matters: a comment stops after the first name, so Condition
  // has to lead the list.
  for (const char* name : StandardScriptNames) {
    DeclareStandardScriptParams(AddScript(name), false);
    if (IsComment())
      break; // a comment has only its condition
  }
}

IZBActionScriptPtr TZBAction::AddScript(const std::string& name)
{
  // Adding a name twice gives back the script already there, with its text and language unchanged,
  // even if the case differs.
  if (IZBActionScriptPtr existing = GetScriptByName(name))
    return existing;
  IZBActionScriptPtr script = CreateScriptObject();
  script->SetName(name);
  script->SetScriptLanguage(DefaultScriptLanguage);
  FScripts.push_back(script);
  return script;
}

void TZBAction::ClearScripts()
{
  FScripts.clear();
  // Set by hand so that the lookups made while adding see a list already in hand and do not start
  // a nested build.
  FScriptsAdded = true;
  AddActionScripts();
}

bool TZBAction::ExecuteScript(const std::string& name, Platform::Variant& result)
{
  // The context is loaded once, so the test and the call use the same one even if the walker
  // exchanges FContext meanwhile. Without a context the answer is false and result stays
  // untouched.
  const IZBActionContextPtr context = FContext.load();
  return context && context->ExecuteScript(Self(), name, result);
}

void TZBAction::AttachScript(const IZBActionScriptPtr& script)
{
  if (IsComment())
    return;
  std::vector<IZBActionScriptPtr>& scripts = Scripts();
  const std::string name = script->GetName();
  // A script with exactly this name is replaced in its slot, so the list keeps its order and the
  // indexes given to GetScript stay valid.
  const auto exact =
    std::find_if(scripts.begin(), scripts.end(), [&](const IZBActionScriptPtr& s) { return s->GetName() == name; });
  if (exact != scripts.end())
    *exact = script;
  else if (!GetScriptByName(name))
    scripts.push_back(script);
  if (!DeclareStandardScriptParams(script, true))
    InitialiseScriptParams(script);
}

IZBActionScriptPtr TZBAction::GetScript(int Index)
{
  std::vector<IZBActionScriptPtr>& scripts = Scripts();
  if (Index < 0 || Index >= static_cast<int>(scripts.size()))
    return nullptr;
  return scripts[static_cast<std::size_t>(Index)];
}

IZBActionScriptPtr TZBAction::GetScriptByName(const std::string& name)
{
  const std::vector<IZBActionScriptPtr>& scripts = Scripts();
  // The runner asks for the standard scripts by their exact names at every
  // step: an exact match is found without folding case.
  for (const IZBActionScriptPtr& script : scripts)
    if (script->GetName() == name)
      return script;
  // Reached only when no exact match exists: "condition" finds "Condition" here, but an exact name
  // elsewhere in the list would have won.
  for (const IZBActionScriptPtr& script : scripts)
    if (Platform::SameName(script->GetName(), name))
      return script;
  return nullptr;
}

TZBStepScripts TZBAction::StepScripts()
{
  using namespace std::string_view_literals;
  TZBStepScripts scripts;
  if (!FScriptsAdded)
    return scripts;
  // The standard scripts come first: the walk ends once the three are found.
  for (const IZBActionScriptPtr& script : Scripts()) {
    const std::string name = script->GetName();
    // The test for a pointer still empty keeps the first script of a name, the same one
    // GetScriptByName would return.
    if (!scripts.Condition && name == "Condition"sv)
      scripts.Condition = script;
    else if (!scripts.BeforeAction && name == "BeforeAction"sv)
      scripts.BeforeAction = script;
    else if (!scripts.AfterAction && name == "AfterAction"sv)
      scripts.AfterAction = script;
    if (scripts.Condition && scripts.BeforeAction && scripts.AfterAction)
      break;
  }
  // The walk compares exact names only; these fallbacks find a script whose name differs in case.
  // A pointer stays null if that fails too.
  if (!scripts.Condition)
    scripts.Condition = GetCondition();
  if (!scripts.BeforeAction)
    scripts.BeforeAction = GetScriptByName("BeforeAction");
  if (!scripts.AfterAction)
    scripts.AfterAction = GetScriptByName("AfterAction");
  return scripts;
}

IZBActionScriptPtr TZBAction::RunnableScript(const std::string& name)
{
  if (!FScriptsAdded)
    return nullptr;
  IZBActionScriptPtr script = GetScriptByName(name);
  return script && !IsBlank(script->GetScript()) ? script : nullptr;
}

int TZBAction::GetScriptCount()
{
  return static_cast<int>(Scripts().size());
}

IZBActionScriptPtr TZBAction::GetCondition()
{
  return GetScriptByName("Condition");
}

void TZBAction::SetDefaultScriptLang(const std::string& value)
{
  // Only scripts now in the list change; one added later by AddScript still starts with
  // DefaultScriptLanguage.
  for (const IZBActionScriptPtr& script : Scripts())
    script->SetScriptLanguage(value);
}

bool TZBAction::ActionHasScript()
{
  // The condition is left out because ActionHasCondition answers for it.
  for (const IZBActionScriptPtr& script : Scripts())
    if (!Platform::SameName(script->GetName(), "Condition") && !IsBlank(script->GetScript()))
      return true;
  return false;
}

bool TZBAction::ActionHasCondition()
{
  const IZBActionScriptPtr condition = GetCondition();
  return condition && !IsBlank(condition->GetScript());
}

void TZBAction::InitialiseScriptParams(const IZBActionScriptPtr& /*script*/) {}

} // namespace Kavlo
