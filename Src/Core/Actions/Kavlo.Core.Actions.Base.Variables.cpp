// The base action's variables and text expansion.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

// Reads, writes and lists variables for the action and expands the references in its texts. Nearly
// all of it rests on GetVariableNameSpace, which finds the namespace through the parents or the
// project and may return null, so callers fall back to a neutral answer. Derived classes hook in
// at two places: the local variable getters, asked before the namespace, and
// ActionExpandExpression, applied to a text before the expander sees it.
IVariableNameSpacePtr TZBAction::GetVariableNameSpace()
{
  // Each parent asks its own parent in turn, so an override in the nearest ancestor that has a
  // namespace wins. The project's variables are used only when the chain yields none.
  if (const IZBActionPtr parent = GetParent())
    if (IVariableNameSpacePtr nameSpace = parent->GetVariableNameSpace())
      return nameSpace;
  const IZBProjectPtr project = GetProject();
  return project ? project->GetVariables() : nullptr;
}

bool TZBAction::ActionHasVariables()
{
  return false;
}

bool TZBAction::IsVariableDefined(const std::string& Name)
{
  if (Name.empty())
    return false;
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace && nameSpace->IsVariableDefined(Name);
}

bool TZBAction::GetLocalVariableValue(const std::string& /*name*/, Platform::Variant& /*value*/)
{
  // False means that there is no local variable of this name; the caller then goes on to the
  // namespace.
  return false;
}

bool TZBAction::GetLocalVariableValueAsString(const std::string& /*name*/, std::string& /*value*/)
{
  return false;
}

Platform::Variant TZBAction::GetVariableValue(const std::string& variableName)
{
  Platform::Variant local;
  // A local value hides a namespace variable of the same name.
  if (GetLocalVariableValue(variableName, local))
    return local;
  // A true answer implies that a namespace was found, which is why the next line uses it without a
  // null test.
  if (IsVariableDefined(variableName))
    return GetVariableNameSpace()->GetVariableValue(variableName);
  // An unknown name gives an empty string and no exception, so callers cannot tell it from a blank
  // variable; IsVariableDefined can.
  return Platform::Variant(std::string());
}

std::string TZBAction::GetVariableAsString(const std::string& variableName)
{
  std::string local;
  // This asks a different hook from GetVariableValue. A derived class with local variables has to
  // override both, or the two getters will disagree.
  if (GetLocalVariableValueAsString(variableName, local))
    return local;
  if (IsVariableDefined(variableName))
    return Platform::VarToStr(GetVariableNameSpace()->GetVariableValue(variableName));
  return {};
}

std::string TZBAction::GetVariableDefaultValue(const std::string& variableName)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(variableName) : nullptr;
  return variable ? variable->GetDefaultValue() : std::string();
}

void TZBAction::SetVariable(const std::string& variableName, const Platform::Variant& Value)
{
  // Without a namespace the assignment is silently dropped.
  if (const IVariableNameSpacePtr nameSpace = GetVariableNameSpace())
    nameSpace->SetVariableValue(variableName, Value);
}

bool TZBAction::ResolveVariable(const std::string& name, std::string& value)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  // Only the namespace is searched, not the local hooks, and value is left as it was when the name
  // is not found.
  const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(name) : nullptr;
  if (!variable)
    return false;
  value = variable->GetAsString();
  return true;
}

std::unique_ptr<Platform::TStringList> TZBAction::GetDefinedVariables()
{
  return std::make_unique<Platform::TStringList>();
}

void TZBAction::GetVariablesList(Platform::TStringList& list, bool editableVarsOnly, TVariableScopes UpdatableScopes,
                                 bool includeTypeInfo, TVariableTypes typeFilter)
{
  // Cleared before the namespace is looked up, so a missing one leaves an empty list and no stale
  // names.
  list.Clear();
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  if (!nameSpace)
    return;
  // An empty set stands for these four scopes, not for none. It has an effect only when
  // editableVarsOnly is set.
  const TVariableScopes editable = UpdatableScopes.IsEmpty()
    ? TVariableScopes{TVariableScope::vtLocal, TVariableScope::vtParameters, TVariableScope::vtProject,
                      TVariableScope::vtEnvironment}
    : UpdatableScopes;
  for (const IVariablePtr& variable : nameSpace->AllVariables({})) {
    // A macro is never listed as editable, even when its scope is among the chosen ones.
    if (editableVarsOnly && (!editable.Contains(variable->GetVariableScope()) || variable->GetIsMacro()))
      continue;
    // An empty filter lets every type through.
    if (!typeFilter.IsEmpty() && !typeFilter.Contains(variable->GetVariableType()))
      continue;
    if (includeTypeInfo)
      list.Add(variable->GetName() + "=" + VariableTypeName(variable->GetVariableType()));
    else
      list.Add(variable->GetName());
  }
}

void TZBAction::GetDateTimeVariables(Platform::TStringList& list, bool editableVarsOnly)
{
  // GetVariablesList clears the list it is given, so it fills a local one and the caller's
  // existing entries survive. What is appended has the form name=type, because type info is asked
  // for.
  Platform::TStringList found;
  GetVariablesList(found, editableVarsOnly, {}, true, TVariableTypes{TVariableType::btDateTime});
  for (int i = 0; i < found.Count(); ++i)
    list.Add(found.Strings(i));
}

void TZBAction::GetVariablesNameDefaultValuePairs(Platform::TStringList& list)
{
  list.Clear();
  // Sorting and the duplicate rule are set before the first Add, as they act on entries while
  // these are added.
  list.SetSorted(true);
  list.SetDuplicates(Platform::TDuplicates::dupIgnore);
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  if (!nameSpace)
    return;
  for (const IVariablePtr& variable : nameSpace->AllVariables({})) {
    std::string value = variable->GetAsString();
    // A blank current value gives way to the default: Config with no value and the default Debug
    // is listed as "Config=Debug". A macro keeps its blank.
    if (value.empty() && !variable->GetIsMacro())
      value = variable->GetDefaultValue();
    list.Add(variable->GetName() + "=" + value);
  }
}

TVariableType TZBAction::GetVariableType(const std::string& name)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  // Without a namespace the type is btVariant, the least specific answer.
  return nameSpace ? nameSpace->GetVariableType(name) : TVariableType::btVariant;
}

void TZBAction::SetVariableDefaultValue(const std::string& name, const std::string& value)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  if (const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(name) : nullptr)
    variable->SetDefaultValue(value);
}

bool TZBAction::GetIsInteractive()
{
  // The defined test comes first, so an unknown name gives false without converting the empty
  // string GetVariableValue would return.
  return IsVariableDefined("ISINTERACTIVE") && GetVariableValue("ISINTERACTIVE").AsBoolean();
}

std::string TZBAction::ActionExpandExpression(const std::string& text)
{
  // Derived classes can rewrite the text here before its references are expanded.
  return text;
}

std::string TZBAction::ExpandExpression(const std::string& Value, bool RaiseExceptions)
{
  if (Value.empty())
    return {};
  // The hook runs before the test for references, since it may add some or take them away.
  std::string text = ActionExpandExpression(Value);
  // A text without references expands to itself: no namespace to find.
  if (!MayHoldReferences(text))
    return text;
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  // Without a namespace the text comes back with its references still in it, and nothing is raised
  // even if RaiseExceptions is set.
  return nameSpace ? TExpressionExpander::ExpandExpression(GetProject(), nameSpace, text, RaiseExceptions) : text;
}

std::string TZBAction::SafeExpandExpression(const std::string& Value, bool RaiseExceptions)
{
  if (Value.empty())
    return {};
  // The steps match ExpandExpression up to the expander function called at the end, so a change to
  // one usually belongs in both.
  std::string text = ActionExpandExpression(Value);
  // A text without references expands to itself: no namespace to find.
  if (!MayHoldReferences(text))
    return text;
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace ? TExpressionExpander::SafeExpandExpression(GetProject(), nameSpace, text, RaiseExceptions) : text;
}

std::string TZBAction::ExpandExpressionDefaults(const std::string& value, bool RaiseExceptions)
{
  if (value.empty())
    return {};
  // There is no early return for a text without references here: with a namespace, each non-empty
  // text goes to the expander.
  const std::string text = ActionExpandExpression(value);
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace ? TExpressionExpander::ExpandExpressionDefault(GetProject(), nameSpace, text, RaiseExceptions)
                   : text;
}

std::string TZBAction::ExpandForVariable(bool defaultValues, const IVariableNameSpacePtr& nameSpace,
                                         const IVariableAntiRecursionPtr& antiRecursion, const std::string& text,
                                         bool raiseExceptions)
{
  // The namespace comes from the caller and is not looked up, and the recursion guard is passed on
  // so that nested expansions share it. The action's own hook still applies.
  const std::string hooked = ActionExpandExpression(text);
  return defaultValues
    ? TExpressionExpander::ExpandExpressionDefault(GetProject(), nameSpace, hooked, raiseExceptions, antiRecursion)
    : TExpressionExpander::ExpandExpression(GetProject(), nameSpace, hooked, raiseExceptions, antiRecursion);
}

std::string TZBAction::ExpandString(const std::string& s, bool ARaiseExceptions)
{
  return ExpandExpression(s, ARaiseExceptions);
}

std::string TZBAction::ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions)
{
  return ExpandExpressionDefaults(s, ARaiseExceptions);
}

bool TZBAction::TryExpandExpression(const std::string& propname, const std::string& value, std::string& newvalue,
                                    bool failIfBlank)
{
  try {
    // If the expansion throws, newvalue keeps its old content. If it only turns out blank,
    // newvalue has already been set to the empty text when false is returned.
    newvalue = ExpandExpression(value, true);
  } catch (const std::exception& e) {
    SendMessage("Error expanding " + propname + " : " + e.what(), TStatusTag::Error);
    return false;
  }
  // This tests the expanded text, so a reference to an empty variable fails here although value
  // itself is not blank.
  if (failIfBlank && newvalue.empty()) {
    SendMessage(propname + " is empty", TStatusTag::Error);
    return false;
  }
  return true;
}

std::string TZBAction::ResolveProjectPath(const std::string& path)
{
  const IZBProjectPtr project = GetProject();
  // Without a project the path is resolved against an empty file name.
  return TPathUtils::ExpandPathRelativeToFile(path, project ? project->GetFileName() : std::string());
}

} // namespace Kavlo
