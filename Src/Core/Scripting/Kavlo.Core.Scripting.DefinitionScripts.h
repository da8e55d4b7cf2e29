#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <string>
#include <vector>

// The scripts of custom action definitions as script engines run them.
namespace Kavlo {

enum class TZBScriptType : std::uint8_t;
enum class TZBEventParamType : std::uint8_t;

// One parameter of a custom action definition's script.
struct TDefinitionScriptParam
{
  std::string Name;
  TZBEventParamType Kind;
  Platform::Variant Value; // written back for in-out parameters
};

// A custom action definition's script, as the engine runs it.
struct TDefinitionScript
{
  std::string Name;
  TZBScriptType ScriptType;
  std::string Text;
  std::vector<TDefinitionScriptParam> Params;
  // A failure raises instead of going to the bound action's log (which
  // reaches nobody while the action is not running).
  bool RaiseErrors = false;
};

// An engine that runs definition scripts: the script with the action's and
// the package's common scripts, its parameters passed in and its in-out
// parameters written back into it, its result in result. With a bound
// action a failure is logged and answers false, unless the script asks to
// raise; without a bound action it raises.
class IDefinitionScriptRunner
{
public:
  virtual bool ExecuteDefinitionScript(TDefinitionScript& script, Platform::Variant& result,
                                       const std::string& actionCommonScript,
                                       const std::string& packageCommonScript) = 0;
  // Compiles the script as ExecuteDefinitionScript runs it (a stand-alone
  // one, a common script, as it is), without running it; false with the
  // error, its line (from 1) counted in the script's own text, its column
  // from 0.
  virtual bool CheckDefinitionScriptSyntax(const TDefinitionScript& script, int& errLine, int& errChar,
                                           std::string& errMessage) = 0;

protected:
  ~IDefinitionScriptRunner() = default;
};

} // namespace Kavlo
