#pragma once

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

// The process-wide build-server context: the file a build server leaves for
// the run it starts, read by the host before the run and shown to every
// script as the global object "Pontivar".
namespace Kavlo {

// A new, empty context (nothing loaded, every node present and empty).
KAVLO_API IPontivarContextPtr NewPontivarContext();

// The process-wide context, made empty at the first call.
KAVLO_API IPontivarContextPtr PontivarContext();
// Shows the process-wide context to every script as "Pontivar"; raises when
// no scripting service is registered.
KAVLO_API void RegisterPontivarContext();
// Lets go of the process-wide context; the next PontivarContext makes a new
// one. Scripting keeps the one it was given.
KAVLO_API void ShutDownPontivarContext();

} // namespace Kavlo
