#pragma once

#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <string>

// Hooks through which an interactive host gives scripts what needs a
// person or its window: message boxes, file and folder dialogs, the
// clipboard, its caption and status line, saving the project. A host sets
// a hook (Set) before runs and puts back what was there (Set) before what
// it calls goes. Unset (a command-line host), the global script functions
// answer without them: a message box logs its text for the running action
// and answers OK (1), a dialog answers cancelled (empty text), the caption
// and status line stay as they are, and the clipboard and SaveProject raise
// "This function is not available when running from the command line.".
// InitCore sets the dialog hooks to the designer's pickers
// (Kavlo.Core.DesignSupport.DesignUtils), which show the file and folder
// dialogs the host installed there. The progress-total and extended status
// hooks are the run display's (Kavlo.Core.Actions.HostDisplay). Each hook
// runs on the script's thread: a host whose window belongs to another
// thread brings the call there.
namespace Kavlo {

using TSetMainFormCaptionMethod = std::function<void(const std::string& value)>;
using TZBCopyToClipBoard = std::function<void(const std::string& value)>;
using TZBGetClipBoardText = std::function<std::string()>;
using TSaveProjectFromScriptMethod = std::function<void()>;
using TSetBuildStatusMethod = std::function<void(const std::string& value)>;
// Shows a message box; answers the button pressed (1 OK .. 9 Help).
using TMessageBoxMethod =
  std::function<std::int32_t(const std::string& text, const std::string& title, std::int32_t style)>;
// The folder or file the person chose; empty when cancelled.
using TBrowseForDirectoryMethod = std::function<std::string(const std::string& currentDir, const std::string& title)>;
using TBrowseForFileMethod = std::function<std::string(const std::string& initialFile, const std::string& filter,
                                                       const std::string& title, const std::string& defaultExt)>;

KAVLO_API THostHook<TSetMainFormCaptionMethod>& SetCaptionMethod();
KAVLO_API THostHook<TZBCopyToClipBoard>& ZBCopyToClipBoardMethod();
KAVLO_API THostHook<TZBGetClipBoardText>& ZBGetClipBoardTextMethod();
KAVLO_API THostHook<TSaveProjectFromScriptMethod>& SaveProjectFromScriptMethod();
KAVLO_API THostHook<TSetBuildStatusMethod>& SetBuildStatusMethod();
KAVLO_API THostHook<TMessageBoxMethod>& MessageBoxMethod();
KAVLO_API THostHook<TBrowseForDirectoryMethod>& BrowseForDirectoryMethod();
KAVLO_API THostHook<TBrowseForFileMethod>& BrowseForFileMethod();

} // namespace Kavlo
