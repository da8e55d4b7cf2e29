#pragma once

#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Kavlo::Platform {
class IDisplayWindows;
}

// What the dialog monitor reads of a process tree (from /proc) to tell
// whether it is idle, and the monitor's settings. A process or thread that
// has ended, or cannot be read, answers as "cannot be read"; nothing here
// raises.
namespace Kavlo {

// The process and every process descended from it, the process first;
// just the process when /proc cannot be walked.
std::vector<pid_t> ProcessTree(pid_t processID);
// The threads of the process; empty when it cannot be read.
std::vector<pid_t> ProcessThreads(pid_t processID);
// The processor time the process has used (user and kernel), in clock
// ticks; false when it cannot be read.
bool GetProcessTimes(pid_t processID, std::uint64_t& ticks);
// The read and write operations the process has made; false when they
// cannot be read (another user's process).
bool GetProcessIoCounters(pid_t processID, std::uint64_t& operations);

// The fields of the text of a stat file of /proc after the command name,
// which the process chooses and may hold spaces and parentheses: the state
// first, then the parent, and so on; false when the text has no command name.
bool ParseStatFields(std::string_view text, std::vector<std::string_view>& fields);
// The read and write operations (syscr and syscw) of the text of an io file
// of /proc; false unless it holds both.
bool ParseIoOperations(std::string_view text, std::uint64_t& operations);

// Whether the thread of the process waits for I/O to complete (it sleeps
// uninterruptibly); false (failure) when its state cannot be read.
bool GetThreadIOPendingFlag(pid_t processID, pid_t threadID, bool& pending);

// The activity of a process tree from one look to the next, for the
// dialog monitor's polling thread, which owns it.
class TTreeActivity
{
public:
  // Whether the tree has used processor time or made I/O operations since
  // the last call, or one of its threads waits for I/O now; what cannot be
  // read shows none. Every reading is taken and kept at each call, so
  // activity before the last call never shows again. The first call
  // compares with nothing used and nothing made.
  bool Changed(const std::vector<pid_t>& tree);

private:
  std::uint64_t FLastRuntime = 0;
  std::uint64_t FLastCounters = 0;
};

// How a dialog monitor watches: the time between polls, the time a
// dialog is given to close after each request, and where it finds the
// display (nullptr: no display, so the monitor only follows the process).
struct TDialogMonitorSettings
{
  int PollIntervalMs = 5000;
  int CloseWaitMs = 1000;
  std::function<std::unique_ptr<Platform::IDisplayWindows>()> OpenDisplay;
};

// A monitor of the process with these settings (CreateDialogMonitor's
// are the defaults with the display DISPLAY names).
IZBDialogMonitorPtr CreateDialogMonitor(pid_t processID, TDialogMonitorSettings settings);

} // namespace Kavlo
