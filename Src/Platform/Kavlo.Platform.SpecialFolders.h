#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>

// The one provider of the user's and the machine's special folders: the XDG
// base directories, the XDG user directories and TMPDIR. The environment is
// read on every call, so a changed variable counts at once. Relative values
// are ignored, as the XDG rules ask. Results are absolute paths without a
// trailing "/" (except "/" itself); nothing is created.
namespace Kavlo::Platform {

class KAVLO_API TSpecialFolders
{
public:
  TSpecialFolders() = delete;

  // $HOME, else the home folder of the user's account; raises Exception when
  // neither is known. The folders below ~ raise as it does.
  static std::string Home();
  // $XDG_CONFIG_HOME, else ~/.config.
  static std::string UserConfig();
  // $XDG_DATA_HOME, else ~/.local/share.
  static std::string UserData();
  // $XDG_STATE_HOME, else ~/.local/state.
  static std::string UserState();
  // $XDG_RUNTIME_DIR; empty when it is not set.
  static std::string Runtime();
  // $TMPDIR, else /tmp.
  static std::string Temporary();
  // The first folder of $XDG_CONFIG_DIRS, else /etc/xdg.
  static std::string MachineConfig();
  // The first folder of $XDG_DATA_DIRS, else /usr/local/share.
  static std::string MachineData();
  // The user directories: $XDG_DOCUMENTS_DIR / $XDG_PUBLICSHARE_DIR, else
  // their entries in user-dirs.dirs of the user's config folder, else
  // ~/Documents / ~/Public.
  static std::string Documents();
  static std::string PublicShare();
};

} // namespace Kavlo::Platform
