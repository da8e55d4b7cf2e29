#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.LanguageClasses.h"

namespace Kavlo {

// PowerShell has no engine on this platform: the language stays known (its
// procedure texts serve editors and packages), and asking for an engine
// raises that PowerShell is not installed.
class TZBPowerShellUnavailableClass : public TZBPowerShellEngineClass
{
public:
  IZBActionScriptEnginePtr Create() const override;
  bool IsInstalled() const override { return false; }
};

// Registers the PowerShell class with the script engine provider.
void RegisterPowerShellScriptEngine();

} // namespace Kavlo
