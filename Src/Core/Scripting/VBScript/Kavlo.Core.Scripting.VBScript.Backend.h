#pragma once

// The script host's VBScript: a backend over our interpreter, registered
// for the language "VBScript".
namespace Kavlo {

// Registers the backend with TScriptBackends; called once at start-up.
void RegisterVBScriptBackend();

} // namespace Kavlo
