/*
 * Registers a PowerShell language class whose Create always throws; a provider must exist before
 * the registration, or that throws as well.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.PowerShell.h"

namespace Kavlo {

// Throwing, where a null result would give the provider's general message, lets the caller see
// this text.
IZBActionScriptEnginePtr TZBPowerShellUnavailableClass::Create() const
{
  throw Exception("Microsoft PowerShell is not installed or is not accessible.\r\n"
                  "No PowerShell host exists on this platform.");
}

void RegisterPowerShellScriptEngine()
{
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  if (!provider)
    throw Exception("No script engine provider is registered");
  provider->RegisterScriptEngine(std::make_shared<TZBPowerShellUnavailableClass>());
}

} // namespace Kavlo
