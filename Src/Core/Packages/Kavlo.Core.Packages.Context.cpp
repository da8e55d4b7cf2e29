/*
 * Forwards a module's requests to the system variable namespace of the global manager, which each
 * call fetches anew, so the context keeps no variable state. Variables added here have the type
 * btVariant.
 */
#include "Core/Packages/Kavlo.Core.Packages.Context.h"

#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"

namespace Kavlo {

void TPackageLoadContext::AddSystemVariable(const std::string& AName, const std::string& ADefaultValue,
                                            const std::string& AComment)
{
  TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace()->AddSystemVariable(
    AName, "System", TVariableType::btVariant, ADefaultValue, AComment);
}

bool TPackageLoadContext::IsSystemVariableDefined(const std::string& AName)
{
  return TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace()->IsVariableDefined(AName);
}

} // namespace Kavlo
