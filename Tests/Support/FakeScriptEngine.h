#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Kavlo::Testing {

// Stands in for a script engine: a script "runs" the handler registered for
// its name, which sees the script's parameters and may change them and the
// result. A script without a handler fails to run.
class TFakeScriptEngine
{
public:
  using THandler = std::function<void(IZBActionScript& script, Platform::Variant& result)>;

  void On(const std::string& scriptName, THandler handler) { FHandlers[scriptName] = std::move(handler); }

  // True when the handler ran; the names of the scripts run, in order, are kept.
  bool Run(IZBActionScript& script, Platform::Variant& result)
  {
    Runs.push_back(script.GetName());
    const auto found = FHandlers.find(script.GetName());
    if (found == FHandlers.end())
      return false;
    found->second(script, result);
    return true;
  }

  std::vector<std::string> Runs;

private:
  std::map<std::string, THandler> FHandlers;
};

} // namespace Kavlo::Testing
