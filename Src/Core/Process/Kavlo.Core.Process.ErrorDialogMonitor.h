#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace Kavlo {

enum class TZBDialogState : std::uint8_t { dsNoDialog, dsDialogClosed, dsDialogKilled };

// What the watcher of a started program found. Under an X11 display
// (DISPLAY set and the X11 client library at hand) it polls the program's
// process tree every 5 seconds, each poll counted from the first. When one
// of the tree's windows (the X server's record of which process made it,
// else the window's _NET_WM_PID) is a shown dialog (typed dialog, modal or
// transient, by the window manager's hints) on two polls in a row and the
// tree has been idle in between (no processor time used, no I/O made or
// waited for), it reads the dialog's title and names, asks it to close
// (state dsDialogClosed) and, when it is still there after a second each
// for the window and its manager, ends the process tree (state
// dsDialogKilled; the program's exit code is then 995). A dialog of an idle
// program is thus closed within two polls and two seconds of showing, 12
// seconds. Without a display it only follows the process: the state stays
// dsNoDialog and the text empty. GetRunning is true until the process
// ends. No call waits for the display.
class KAVLO_API IZBDialogMonitor : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8763885F-60A8-4A41-B9E5-F5D2F8C2C7D1}");

  virtual bool GetRunning() = 0;
  virtual TZBDialogState GetDialogState() = 0;
  virtual std::string GetDialogText() = 0;
};

using IZBDialogMonitorPtr = std::shared_ptr<IZBDialogMonitor>;

// A monitor of the process with this identifier; one that cannot be
// watched (it has ended already) reports not running. Ending the tree ends
// the process, its descendants and the process group it leads.
KAVLO_API IZBDialogMonitorPtr CreateDialogMonitor(pid_t processID);

} // namespace Kavlo
