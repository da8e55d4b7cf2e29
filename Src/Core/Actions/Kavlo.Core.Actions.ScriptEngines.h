#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class Variant;
}

// The script engines that run actions' scripts, and the provider that hands
// them out by language name and pools them.
namespace Kavlo {

class IZBAction;
using IZBActionPtr = std::shared_ptr<IZBAction>;

// One script engine, serving one action's scripts while it is handed out.
class IZBActionScriptEngine : public virtual IInterface
{
public:
  // The action whose scripts and variables the engine serves; empty detaches.
  virtual void SetAction(const IZBActionPtr& action) = 0;
  virtual IZBActionPtr GetAction() = 0;
  // True keeps the script debugger away from this engine's scripts.
  virtual void SetDisableDebugger(bool value) = 0;
  // A script is executing now.
  virtual bool IsRunning() = 0;
  // Asks a running script to stop; callable from any thread.
  virtual void InterruptScript() = 0;
  // The Boolean value of the action's script of that name as an expression;
  // raises for a missing script or a script error.
  virtual bool Evaluate(const std::string& scriptName) = 0;
  // Runs the action's script of that name with the global code; false with
  // errorText on a script error. In-out parameters are written back.
  virtual bool ExecuteScript(const std::string& scriptName, Platform::Variant& result, const std::string& globalCode,
                             std::string& errorText) = 0;
};

using IZBActionScriptEnginePtr = std::shared_ptr<IZBActionScriptEngine>;

// Hands out engines by language name and takes them back.
class IZBScriptEngineProvider : public virtual IInterface
{
public:
  // Raises when no engine class is registered for the language or no engine
  // could be made.
  virtual IZBActionScriptEnginePtr GetEngine(const std::string& language, bool noCache) = 0;
  virtual void ReleaseEngine(const IZBActionScriptEnginePtr& engine, bool cache) = 0;
  // The first handed-out engine serving that action; empty when none.
  virtual IZBActionScriptEnginePtr GetBusyEngine(const IZBActionPtr& action) = 0;
};

using IZBScriptEngineProviderPtr = std::shared_ptr<IZBScriptEngineProvider>;

namespace TCoreScripting {
// The process-wide provider from the service container; empty while none is
// registered.
IZBScriptEngineProviderPtr Provider();
} // namespace TCoreScripting

} // namespace Kavlo
