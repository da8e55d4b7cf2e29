#pragma once

namespace Kavlo {

// Wires the engine: installs what lower layers call higher ones through and
// registers the engine's types with the service container, the
// serialization registry and the type registries, in dependency order.
// Runs once per process: later calls do nothing. A step that raises leaves
// the engine uninitialised.
void InitCore();
// Empties the script bridge's tables and the list of live option objects.
// Does nothing before InitCore; InitCore stays done.
void ShutDownCore();

} // namespace Kavlo
