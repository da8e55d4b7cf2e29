#pragma once

#include <memory>
#include <string>

// Switching .NET custom actions on at start-up.
namespace Kavlo {

class IDotNetFrameWorkInfoService;

// When the hosted framework is installed, or its configuration file could
// not be read (so that each .NET action fails naming the file): puts the
// .NET custom action into the .NET slot of the custom action kinds, so that
// .NET definitions are registered as action types, and shows
// InvokeAssemblyMethod to scripts. The runtime itself starts, with the
// hosting options, when the first action needs its object
// (StartDotNetHosting). The first form asks the process-wide frameworks
// when the first .NET definition loads, so a process without one never
// reads their configuration.
void RegisterDotNetCustomActions();
void RegisterDotNetCustomActions(IDotNetFrameWorkInfoService& frameWorks);
// Empties the .NET slot again (shut-down).
void UnregisterDotNetCustomActions();
// Starts .NET hosting in the process once; a failure is raised to every
// caller until a start succeeds.
void StartDotNetHosting();

class IAssemblyCache;
class TManagedAssembly;

// Starts .NET hosting and loads the assembly of an action through the
// cache: nullptr when its file is nowhere (the caller reports "Failed to
// load Assembly "); any other failure of the runtime raises ECLRException,
// a file found only under other framework folders too (naming them).
std::shared_ptr<TManagedAssembly> LoadActionAssembly(IAssemblyCache& cache, const std::string& name);

} // namespace Kavlo
