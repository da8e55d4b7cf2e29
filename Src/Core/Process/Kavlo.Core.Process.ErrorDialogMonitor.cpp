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
// the display and the fingerprints. FFieldLock (the monitor's only lock) guards the state, the
// text and the terminated mark; a close in progress holds it until its
// outcome is known.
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
  // The thread's loop: a poll at once, then one per interval, until the
  // process ends (which also ends the wait between polls).
  void Watch()
  {
    const std::unique_ptr<Platform::IDisplayWindows> display = FSettings.OpenDisplay();
    if (!display)
      return;
    while (Poll(*display) && !FProcess.WaitForEnd(FSettings.PollIntervalMs)) {
    }
    std::lock_guard lock(FFieldLock);
    FTerminated = true;
  }

  // False once the process has ended; otherwise looks for a dialog of the
  // process tree when the tree is idle.
  bool Poll(Platform::IDisplayWindows& display)
  {
    if (FProcess.WaitForEnd(0))
      return false;
    const std::vector<pid_t> tree = ProcessTree(FProcessID);
    if (IsIdle(tree))
      LookForDialog(display, tree);
    return true;
  }

  // Busy when the tree used processor time or made I/O operations since
  // the last poll, or when one of its threads waits for I/O; the later
  // tests are not made (nor their fingerprints refreshed) once one shows
  // activity. What cannot be read shows none.
  bool IsIdle(const std::vector<pid_t>& tree)
  {
    return !Changed(tree, GetProcessTimes, FLastRuntime) && !Changed(tree, GetProcessIoCounters, FLastCounters) &&
      !IOPending(tree);
  }

  // Whether the sum of the readable counts of the tree differs from the
  // last, which it replaces; false when none can be read.
  static bool Changed(const std::vector<pid_t>& tree, bool (*read)(pid_t, std::uint64_t&), std::uint64_t& last)
  {
    std::uint64_t fingerprint = 0;
    bool readable = false;
    for (const pid_t process : tree) {
      std::uint64_t count = 0;
      if (read(process, count)) {
        fingerprint += count;
        readable = true;
      }
    }
    if (!readable)
      return false;
    const bool changed = fingerprint != last;
    last = fingerprint;
    return changed;
  }

  static bool IOPending(const std::vector<pid_t>& tree)
  {
    for (const pid_t process : tree) {
      for (const pid_t thread : ProcessThreads(process)) {
        bool pending = false;
        if (GetThreadIOPendingFlag(process, thread, pending) && pending)
          return true;
      }
    }
    return false;
  }

  // A dialog of the tree seen on two polls in a row is read and closed.
  void LookForDialog(Platform::IDisplayWindows& display, const std::vector<pid_t>& tree)
  {
    const std::vector<Platform::TDisplayWindow> windows = display.TopLevelWindows();
    const auto dialog = std::find_if(windows.begin(), windows.end(), [&](const Platform::TDisplayWindow& window) {
      return window.ProcessID != 0 && std::find(tree.begin(), tree.end(), window.ProcessID) != tree.end() &&
        display.IsDialog(window.Id);
    });
    if (dialog == windows.end()) {
      FWasShowingDialog = false;
    } else if (!FWasShowingDialog) {
      FWasShowingDialog = true;
    } else {
      std::string text;
      for (const std::string& line : display.Texts(dialog->Id))
        text += line + "\r\n";
      Close(display, dialog->Id, std::move(text));
    }
  }

  // Asks the dialog to close, then its window manager; a dialog that is
  // still there after both gets its process tree ended.
  void Close(Platform::IDisplayWindows& display, std::uint32_t dialog, std::string text)
  {
    std::lock_guard lock(FFieldLock);
    FDialogText = std::move(text);
    FDialogState = TZBDialogState::dsDialogClosed;
    for (auto request : {&Platform::IDisplayWindows::RequestClose, &Platform::IDisplayWindows::RequestCloseByManager}) {
      (display.*request)(dialog);
      std::this_thread::sleep_for(std::chrono::milliseconds(FSettings.CloseWaitMs));
      if (!display.IsDialog(dialog))
        return;
    }
    FDialogState = TZBDialogState::dsDialogKilled;
    if (FProcess.WaitForEnd(0))
      return;
    // The group the process leads, and what left it (read first: the
    // orphans of an ended process are no longer its descendants).
    const std::vector<pid_t> tree = ProcessTree(FProcessID);
    ::kill(-FProcessID, SIGKILL);
    for (const pid_t process : tree)
      ::kill(process, SIGKILL);
  }

  const pid_t FProcessID;
  const Platform::TProcessHandle FProcess;
  const TDialogMonitorSettings FSettings;
  std::mutex FFieldLock;
  bool FTerminated;
  TZBDialogState FDialogState = TZBDialogState::dsNoDialog;
  std::string FDialogText;
  // The polling thread's own.
  std::uint64_t FLastRuntime = 0;
  std::uint64_t FLastCounters = 0;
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
