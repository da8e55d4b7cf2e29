#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"

#include "Platform/Kavlo.Platform.ChildProcess.h"

#include <atomic>

namespace Kavlo {

namespace {

// Holds a handle on the process, so that a later process that takes over
// the identifier is never taken for it.
class TZBDialogMonitor : public IZBDialogMonitor
{
public:
  explicit TZBDialogMonitor(pid_t processID) : FProcess(processID), FTerminated(!FProcess.Valid()) {}

  bool GetRunning() override
  {
    if (!FTerminated && FProcess.WaitForEnd(0))
      FTerminated = true;
    return !FTerminated;
  }
  TZBDialogState GetDialogState() override { return TZBDialogState::dsNoDialog; }
  std::string GetDialogText() override { return {}; }

private:
  const Platform::TProcessHandle FProcess;
  std::atomic<bool> FTerminated;
};

} // namespace

IZBDialogMonitorPtr CreateDialogMonitor(pid_t processID)
{
  return std::make_shared<TZBDialogMonitor>(processID);
}

} // namespace Kavlo
