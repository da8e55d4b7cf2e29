#pragma once

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Support/Registrations.h"

#include <string>

namespace Kavlo::Testing {

// Registers the variable, namespace and global namespace types with the
// service container unless they are registered, and installs the expander
// that variables expand their values with.
inline void RegisterVariableTypes()
{
  RegisterUnlessRegistered<IVariable>(&TVariable::RegisterTypes);
  RegisterUnlessRegistered<IVariableNameSpace>(&TVariableNamespace::RegisterTypes);
  RegisterUnlessRegistered<IGlobalVariableNameSpaceManager>(&TGlobalVariablesNamespaceManager::RegisterTypes);
  TExpressionExpander::InstallIntoVariableNamespaces();
}

// A new namespace from the service container (the variable types must be
// registered). A namespace links to its parent weakly: keep the parent.
inline IVariableNameSpacePtr NewNamespace(const std::string& name, TVariableScope scope,
                                          const IVariableNameSpacePtr& parent = nullptr)
{
  IVariableNameSpacePtr nameSpace = TCoreIoC::Resolve<IVariableNameSpace>();
  nameSpace->SetName(name);
  nameSpace->SetNameSpaceScope(scope);
  if (parent)
    nameSpace->SetParentNamespace(parent);
  return nameSpace;
}

// Adds a variable with only the fields most tests need.
inline IVariablePtr Add(const IVariableNameSpacePtr& nameSpace, const std::string& name, TVariableType type,
                        const std::string& defaultValue, bool isMacro = false)
{
  return nameSpace->AddVariable(name, "", type, "", defaultValue, false, isMacro, false, "", "");
}

} // namespace Kavlo::Testing
