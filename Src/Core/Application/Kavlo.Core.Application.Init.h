#pragma once

#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo {

// Wires the engine: installs what lower layers call higher ones through and
// registers the engine's types with the service container, the
// serialization registry and the type registries, in dependency order.
// Thread-safe; later calls do nothing until ShutDownCore. A step that raises
// undoes the steps before it and leaves the engine uninitialised.
KAVLO_API void InitCore();
// Undoes InitCore, last step first: empties the script bridge's tables, the
// live option objects, the registries and the service container, leaving
// the process as it was before InitCore (a later InitCore starts afresh).
// Call it once every run has ended. Does nothing before InitCore.
KAVLO_API void ShutDownCore();

} // namespace Kavlo
