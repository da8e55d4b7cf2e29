#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Kavlo::Platform {

// One top-level window of a display and the process behind it: the local
// process of the client that made it, as the X server knows it (X Resource
// extension), else the process the window names (_NET_WM_PID); 0 when
// neither says.
struct TDisplayWindow
{
  std::uint32_t Id = 0;
  pid_t ProcessID = 0;
};

// The windows of an X11 display as the window manager's hints describe
// them, for the dialog monitor. One connection, used by one thread at a
// time; nothing here raises: a window that has gone answers as one that is
// no dialog and has no text, and a request to it is dropped. No call waits
// for the display for longer than 2 seconds: a display that keeps a reply
// back longer is taken as frozen, and from then on every call answers at
// once as though the display had no windows.
class KAVLO_API IDisplayWindows
{
public:
  virtual ~IDisplayWindows() = default;

  // The top-level client windows: those the window manager lists
  // (_NET_CLIENT_LIST), or the root's children when no manager lists any.
  virtual std::vector<TDisplayWindow> TopLevelWindows() = 0;
  // Shown (viewable) and a dialog: typed _NET_WM_WINDOW_TYPE_DIALOG, in
  // state _NET_WM_STATE_MODAL, or transient for another window.
  virtual bool IsDialog(std::uint32_t window) = 0;
  // The window's title (_NET_WM_NAME, else WM_NAME), then the names of its
  // descendants that have one, depth first; a window without a name adds
  // no line.
  virtual std::vector<std::string> Texts(std::uint32_t window) = 0;
  // Asks the window to close as its own close button would
  // (WM_DELETE_WINDOW); a window that does not take that request is
  // asked through the window manager instead.
  virtual void RequestClose(std::uint32_t window) = 0;
  // Asks the window manager to close the window (_NET_CLOSE_WINDOW).
  virtual void RequestCloseByManager(std::uint32_t window) = 0;
};

// The windows of the display DISPLAY names; nullptr when DISPLAY is not
// set, the X11 client library cannot be loaded or the display does not
// answer within 2 seconds.
KAVLO_API std::unique_ptr<IDisplayWindows> OpenDisplayWindows();

} // namespace Kavlo::Platform
