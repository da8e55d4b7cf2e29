#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"

#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.Utils.h"
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Services/Kavlo.Platform.Services.DisplayWindows.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

namespace Kavlo {

namespace {

// Watches one process. Holds a handle on it, so that a later process that
// takes over the identifier is never taken for it. A thread of its own
// opens the display and, when one answers, polls the process tree until
// the process ends; that thread holds a reference, so the monitor lives
// until both its owner and the thread have let it go, and it alone uses
// the display and the activity readings. FFieldLock (the monitor's only
// lock) guards the state, the text and the terminated mark; it is held
// while they change and while the tree is ended, never across a request to
// the display, so that no reader waits for a display that has stopped
// answering.
class TZBDialogMonitor : public IZBDialogMonitor, public std::enable_shared_from_this<TZBDialogMonitor>
{
public:
  TZBDialogMonitor(pid_t processID, TDialogMonitorSettings settings)
    : FProcessID(processID), FProcess(processID), FSettings(std::move(settings)), FTerminated(!FProcess.Valid())
  {}

  // Starts the polling thread when the process runs; it opens the display
  // (which may take long to answer) and ends at once when none answers.
  void Start()
  {
    if (!FTerminated && FSettings.OpenDisplay)
      std::thread([self = shared_from_this()] { self->Watch(); }).detach();
  }

  bool GetRunning() override
  {
    std::lock_guard lock(FFieldLock);
    if (!FTerminated && FProcess.WaitForEnd(0))
      FTerminated = true;
    return !FTerminated;
  }
  TZBDialogState GetDialogState() override
  {
    std::lock_guard lock(FFieldLock);
    return FDialogState;
  }
  std::string GetDialogText() override
  {
    std::lock_guard lock(FFieldLock);
    return FDialogText;
  }

private:
  // The thread's loop: a poll at once, then one per interval, counted
  // from the first so that the time polls take does not add up, until the
  // process ends (which also ends the wait between polls) or the monitor
  // has ended its tree.
  void Watch()
  {
    const std::unique_ptr<Platform::IDisplayWindows> display = FSettings.OpenDisplay();
    if (!display)
      return;
    const auto interval = std::chrono::milliseconds(FSettings.PollIntervalMs);
    auto next = std::chrono::steady_clock::now();
    while (Poll(*display)) {
      next = std::max(next + interval, std::chrono::steady_clock::now());
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now());
      if (FProcess.WaitForEnd(static_cast<int>(std::max<std::int64_t>(wait.count(), 0))))
        break;
    }
    std::lock_guard lock(FFieldLock);
    FTerminated = true;
  }

  // False once the process has ended, or the monitor has ended its tree;
  // otherwise looks for a dialog of the process tree, and closes one seen
  // at the last poll too when the tree has been idle since.
  bool Poll(Platform::IDisplayWindows& display)
  {
    if (FProcess.WaitForEnd(0))
      return false;
    const std::vector<pid_t> tree = ProcessTree(FProcessID);
    const bool idle = !FActivity.Changed(tree);
    return !LookForDialog(display, tree, idle);
  }

  // A dialog of the tree seen on two polls in a row, with the tree idle in
  // between, is read and closed. The poll that first sees a dialog counts
  // however busy the tree was before it: drawing the dialog is work. True
  // when the dialog stayed and the tree has been ended.
  bool LookForDialog(Platform::IDisplayWindows& display, const std::vector<pid_t>& tree, bool idle)
  {
    const std::vector<Platform::TDisplayWindow> windows = display.TopLevelWindows();
    const auto dialog = std::find_if(windows.begin(), windows.end(), [&](const Platform::TDisplayWindow& window) {
      return window.ProcessID != 0 && std::find(tree.begin(), tree.end(), window.ProcessID) != tree.end() &&
        display.IsDialog(window.Id);
    });
    const bool seenBefore = FWasShowingDialog;
    FWasShowingDialog = dialog != windows.end();
    if (!FWasShowingDialog || !seenBefore || !idle)
      return false;
    std::string text;
    for (const std::string& line : display.Texts(dialog->Id))
      text += line + "\r\n";
    return Close(display, dialog->Id, std::move(text));
  }

  // Asks the dialog to close, then its window manager; a dialog that is
  // still there after both gets its process tree ended, unless the process
  // has ended meanwhile. True when it ended the tree.
  bool Close(Platform::IDisplayWindows& display, std::uint32_t dialog, std::string text)
  {
    {
      std::lock_guard lock(FFieldLock);
      FDialogText = std::move(text);
      FDialogState = TZBDialogState::dsDialogClosed;
    }
    for (auto request : {&Platform::IDisplayWindows::RequestClose, &Platform::IDisplayWindows::RequestCloseByManager}) {
      (display.*request)(dialog);
      std::this_thread::sleep_for(std::chrono::milliseconds(FSettings.CloseWaitMs));
      if (!display.IsDialog(dialog))
        return false;
    }
    std::lock_guard lock(FFieldLock);
    if (FProcess.WaitForEnd(0))
      return false;
    FDialogState = TZBDialogState::dsDialogKilled;
    // The group the process leads, and what left it (read first: the
    // orphans of an ended process are no longer its descendants).
    const std::vector<pid_t> tree = ProcessTree(FProcessID);
    ::kill(-FProcessID, SIGKILL);
    for (const pid_t process : tree)
      ::kill(process, SIGKILL);
    return true;
  }

  const pid_t FProcessID;
  const Platform::TProcessHandle FProcess;
  const TDialogMonitorSettings FSettings;
  std::mutex FFieldLock;
  bool FTerminated;
  TZBDialogState FDialogState = TZBDialogState::dsNoDialog;
  std::string FDialogText;
  // The polling thread's own.
  TTreeActivity FActivity;
  bool FWasShowingDialog = false;
};

} // namespace

IZBDialogMonitorPtr CreateDialogMonitor(pid_t processID, TDialogMonitorSettings settings)
{
  const auto monitor = std::make_shared<TZBDialogMonitor>(processID, std::move(settings));
  monitor->Start();
  return monitor;
}

IZBDialogMonitorPtr CreateDialogMonitor(pid_t processID)
{
  return CreateDialogMonitor(processID, {.OpenDisplay = Platform::OpenDisplayWindows});
}

} // namespace Kavlo
