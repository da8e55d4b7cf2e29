#pragma once

// The action classes that carry out package-defined actions, by the
// definitions' implementation kind.
namespace Kavlo {

// Sets the classes of the script, run-time script and native kinds with the
// custom action service; a second call sets the same classes.
void InitCustomActionServices();
// Clears them again (shut-down).
void ResetCustomActionServices();

} // namespace Kavlo
