#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <string>

// What hosts use of the process-wide Application and Environment
// namespaces: the manager of their masters, and two checks on names.
namespace Kavlo {

// The process-wide manager, made on first use.
class KAVLO_API TCoreGlobalVariableNamespaceManager
{
public:
  TCoreGlobalVariableNamespaceManager() = delete;

  static IGlobalVariableNameSpaceManagerPtr Service();
};

// A system variable the engine sets itself during load and run, which users
// must not override (in any case: "errorcount" is one). Never raises.
KAVLO_API bool IsProtectedVariable(const std::string& name);
// The name of a namespace of the chain ("Environment", "Application",
// "Project", "Local", in any case), which no variable may take. Never
// raises.
KAVLO_API bool IsReservedWord(const std::string& name);

} // namespace Kavlo
