#pragma once

// The script host's VBScript: a backend over our interpreter, registered
// for the language "VBScript".
namespace Kavlo {

// Registers the backend with TScriptBackends.
void RegisterVBScriptBackend();
// Start-up: registers the backend and then the language's engine class with
// the script engine provider, which must be registered already.
void RegisterVBScriptLanguage();

} // namespace Kavlo
