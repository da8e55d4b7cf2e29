#pragma once

// The built-in actions, registered with the action type registry in their
// fixed order.
namespace Kavlo {

// Registers every built-in action once; later calls return at once. When a
// registration raises, the next call runs them all again (the registry
// ignores the classes it already holds).
void RegisterCoreActions();
// For after shut-down emptied the registries: the next RegisterCoreActions
// registers everything again.
void ResetCoreActionsRegistration();

} // namespace Kavlo
