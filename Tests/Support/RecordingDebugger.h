#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.Debugging.h"

#include <mutex>
#include <string>
#include <vector>

namespace Kavlo::Testing {

// A host's script debugger that records where scripts stopped, as
// "language script:line"; called on the scripts' threads.
class TRecordingDebugger : public IScriptDebugger
{
public:
  void HandleBreakPoint(const TScriptBreak& where) override
  {
    std::lock_guard lock(FLock);
    FStops.push_back(where.Language + " " + where.ScriptName + ":" + std::to_string(where.Line));
  }
  std::vector<std::string> Stops()
  {
    std::lock_guard lock(FLock);
    return FStops;
  }

private:
  std::mutex FLock;
  std::vector<std::string> FStops;
};

} // namespace Kavlo::Testing
