#pragma once

#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The file and folder pickers of the designer's property editors: the
// dialogs are the host's, installed as callbacks; without them nothing is
// ever chosen.
namespace Kavlo {

// The open-dialog option that lets the person choose several files.
inline constexpr std::uint32_t ofAllowMultiSelect = 64;

enum class TFileDialogKind : std::uint8_t { fdOpen, fdSave };

// One file dialog: the engine fills the settings, the host shows it and, when
// the person confirms, fills the answer.
struct TFileDialog
{
  TFileDialogKind Kind = TFileDialogKind::fdOpen;
  std::string Title;
  // "description|mask;mask|description|mask..." as the dialog offers it.
  std::string Filter;
  std::string InitialDir;
  // The proposed name; the chosen one once confirmed.
  std::string FileName;
  std::string DefaultExt;
  std::uint32_t Options = 0;
  std::uint32_t OptionsEx = 0;
  int HelpContext = 0;
  // The answer: every chosen file when Options holds ofAllowMultiSelect, and
  // the filter entry selected (counted from 1).
  std::vector<std::string> Files;
  int FilterIndex = 1;
};

// One folder dialog: the folder proposed, and once confirmed the one chosen.
struct TFolderDialog
{
  std::string Title;
  std::string Folder;
};

// Each shows its dialog on the caller's thread and answers whether the person
// confirmed it.
using TFileDialogMethod = std::function<bool(TFileDialog& dialog)>;
using TFolderDialogMethod = std::function<bool(TFolderDialog& dialog)>;

// The host's dialogs; unset without a host.
KAVLO_API THostHook<TFileDialogMethod>& FileDialogMethod();
KAVLO_API THostHook<TFolderDialogMethod>& FolderDialogMethod();

// Shows the host's dialog; false, leaving the dialog as it was, without one.
KAVLO_API bool ShowFileDialog(TFileDialog& dialog);
KAVLO_API bool ShowFolderDialog(TFolderDialog& dialog);

// The pickers; each answers whether the person confirmed a choice and only
// then writes the new name. The expander (may be nullptr) expands the current
// name first, never raising for a reference it cannot expand.
class KAVLO_API TUIFunctions
{
public:
  TUIFunctions() = delete;

  // Opens in the folder of the current name, or in the current name itself
  // when that is a folder; a chosen name without an extension gets the one of
  // the filter entry selected (several files come back one a line).
  static bool BrowseForFile(const IStringExpandPtr& expander, const std::string& currentFileName,
                            std::string& newFileName, const std::string& filter, const std::string& title,
                            const std::string& defaultExt, std::uint32_t options = 0, std::uint32_t optionsEx = 0,
                            int helpContext = 0);
  static bool BrowseForDirectory(const IStringExpandPtr& expander, const std::string& currentDir, std::string& newDir,
                                 const std::string& title);
  // The same with the action as the expander.
  static bool ActionBrowseForFile(const std::shared_ptr<IZBAction>& action, const std::string& currentFileName,
                                  std::string& newFileName, const std::string& filter, const std::string& title,
                                  const std::string& defaultExt, std::uint32_t options = 0, std::uint32_t optionsEx = 0,
                                  int helpContext = 0);
  static bool ActionBrowseForDirectory(const std::shared_ptr<IZBAction>& action, const std::string& currentDir,
                                       std::string& newDir, const std::string& title);
};

} // namespace Kavlo
