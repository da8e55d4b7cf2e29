#pragma once

// Switching .NET custom actions on at start-up.
namespace Kavlo {

// When the hosted framework is installed: puts the .NET custom action into
// the .NET slot of the custom action kinds, so that .NET definitions are
// registered as action types, and shows InvokeAssemblyMethod to scripts.
// The runtime itself starts, with the hosting options, when the first
// action needs its object (StartDotNetHosting).
void RegisterDotNetCustomActions();
// Empties the .NET slot again (shut-down).
void UnregisterDotNetCustomActions();
// Starts .NET hosting in the process once; a failure is raised to every
// caller until a start succeeds.
void StartDotNetHosting();

} // namespace Kavlo
