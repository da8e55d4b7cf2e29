#pragma once

#include "Core/Actions/Kavlo.Core.Actions.HostDisplay.h"

#include <functional>
#include <string>

// Hooks through which an interactive host gives scripts what needs a
// person or its window: message boxes, file and folder dialogs, the
// clipboard, its caption and status line, saving the project. Unset (a
// command-line host), the global script functions answer without them. The
// progress-total and extended status hooks are the run display's
// (HostDisplay). Each hook runs on the script's thread.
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

THostHook<TSetMainFormCaptionMethod>& SetCaptionMethod();
THostHook<TZBCopyToClipBoard>& ZBCopyToClipBoardMethod();
THostHook<TZBGetClipBoardText>& ZBGetClipBoardTextMethod();
THostHook<TSaveProjectFromScriptMethod>& SaveProjectFromScriptMethod();
THostHook<TSetBuildStatusMethod>& SetBuildStatusMethod();
THostHook<TMessageBoxMethod>& MessageBoxMethod();
THostHook<TBrowseForDirectoryMethod>& BrowseForDirectoryMethod();
THostHook<TBrowseForFileMethod>& BrowseForFileMethod();

} // namespace Kavlo
