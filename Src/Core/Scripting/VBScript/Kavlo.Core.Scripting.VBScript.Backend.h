#pragma once

// The script host's VBScript: a backend over our interpreter, registered
// for the language "VBScript".
namespace Kavlo {

// Registers the backend with TScriptBackends.
void RegisterVBScriptBackend();
// Shut-down: unregisters the backend and ends the thread that carries
// interrupts to its engines.
void UnregisterVBScriptBackend();
// Start-up: registers the backend and then the language's engine class with
// the script engine provider, which must be registered already.
void RegisterVBScriptLanguage();

} // namespace Kavlo
