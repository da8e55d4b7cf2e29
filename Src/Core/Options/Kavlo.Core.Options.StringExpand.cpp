#include "Core/Options/Kavlo.Core.Options.StringExpand.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.Types.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

namespace {

// Clones of the global namespaces, the Application clone under the
// Environment clone; both are kept, since a parent link is weak.
struct TGlobalClones
{
  IVariableNameSpacePtr Environment;
  IVariableNameSpacePtr Application;
};

TGlobalClones CloneGlobalNamespaces()
{
  const IGlobalVariableNameSpaceManagerPtr manager = TCoreGlobalVariableNamespaceManager::Service();
  TGlobalClones clones{manager->GetEnvironmentVariableNamespace()->ThreadSafeClone(),
                       manager->GetSystemVariableNamespace()->ThreadSafeClone()};
  clones.Application->SetParentNamespace(clones.Environment);
  return clones;
}

bool IsListed(IVariable& variable, bool updatableOnly, TVariableScopes updatableScopes, TVariableTypes typeFilter)
{
  if (!typeFilter.IsEmpty() && !typeFilter.Contains(variable.GetVariableType()))
    return false;
  if (!updatableOnly)
    return true;
  if (updatableScopes.IsEmpty())
    updatableScopes = {TVariableScope::vtLocal, TVariableScope::vtParameters, TVariableScope::vtProject,
                       TVariableScope::vtEnvironment};
  return updatableScopes.Contains(variable.GetVariableScope()) && !variable.GetIsMacro();
}

} // namespace

std::string TOptionStringExpand::ExpandString(const std::string& s, bool ARaiseExceptions)
{
  if (s.empty())
    return {};
  const TGlobalClones clones = CloneGlobalNamespaces();
  return TExpressionExpander::ExpandExpression(nullptr, clones.Application, s, ARaiseExceptions);
}

std::string TOptionStringExpand::ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions)
{
  if (s.empty())
    return {};
  const TGlobalClones clones = CloneGlobalNamespaces();
  return TExpressionExpander::ExpandExpressionDefault(nullptr, clones.Application, s, ARaiseExceptions);
}

void TOptionStringExpand::GetVariablesList(Platform::TStringList& list, bool updatableOnly,
                                           TVariableScopes UpdatableScopes, bool includeTypeInfo,
                                           TVariableTypes typeFilter)
{
  list.Clear();
  const TGlobalClones clones = CloneGlobalNamespaces();
  const TEnumMeta& types = EnumMetaOf<TVariableType>();
  for (const IVariablePtr& variable : clones.Application->AllVariables({})) {
    if (!IsListed(*variable, updatableOnly, UpdatableScopes, typeFilter))
      continue;
    std::string item = variable->GetName();
    if (includeTypeInfo)
      item += "=" + types.ValueNames.at(static_cast<std::size_t>(variable->GetVariableType()));
    list.Add(std::move(item));
  }
}

void TOptionStringExpand::GetVariablesNameDefaultValuePairs(Platform::TStringList& list)
{
  list.Clear();
  list.SetDuplicates(Platform::TDuplicates::dupIgnore);
  list.SetSorted(true);
  const TGlobalClones clones = CloneGlobalNamespaces();
  for (const IVariablePtr& variable : clones.Application->AllVariables({}))
    list.Add(variable->GetName() + "=" + variable->GetDefaultValue());
}

} // namespace Kavlo
