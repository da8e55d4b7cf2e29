/*
 * Shows file and folder dialogs through methods the host hooks in, so this code needs no user
 * interface of its own. A browse call expands the current path, fills a dialog record, hands it to
 * the hooked method and turns the result into the caller's output string. The action variants only
 * obtain the expander from the action and pass everything on. Without a hooked method each browse
 * call returns false, just as when the dialog is cancelled.
 */
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.DesignUtils.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.FileNames.h"

#include <filesystem>
#include <system_error>

namespace Kavlo {

namespace {

std::string Expanded(const IStringExpandPtr& expander, const std::string& text)
{
  // Without an expander the text is used as it stands.
  return expander ? expander->ExpandString(text, false) : text;
}

bool IsFolder(const std::string& path)
{
  // With the error code, a path that is missing or cannot be read counts as no folder instead of
  // raising.
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// The extension the first of the masks gives a name ("*.html": ".html");
// none for a mask that leaves the extension open ("*.*", "*").
std::string MaskExtension(const std::string& masks)
{
  // A single mask has no ";", and substr then takes the whole text. "*.htm;*.html" gives ".htm".
  const std::string extension = Platform::ExtractFileExt(masks.substr(0, masks.find(';')));
  return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

// The extension of the first mask of the filter's first entry.
std::string FirstMaskExtension(const std::string& filter)
{
  // A filter alternates descriptions and masks, as in "Web|*.html|All|*.*", so item 1 is the first
  // mask.
  const std::vector<std::string> items = SplitAt(filter, '|');
  return items.size() < 2 ? std::string() : MaskExtension(items[1]);
}

// A chosen name without an extension (a bare trailing "." counts as none)
// takes the one of the entry selected.
std::string WithFilterExtension(std::string name, const std::string& filter, int filterIndex)
{
  const std::string ownExtension = Platform::ExtractFileExt(name);
  // The filter index counts from 1; zero or less means no entry is selected.
  if (filter.empty() || (!ownExtension.empty() && ownExtension != ".") || filterIndex < 1)
    return name;
  const std::vector<std::string> items = SplitAt(filter, '|');
  // Entry n needs 2n items and has its mask at 2n - 1. With "Web|*.html|All|*.*", entry 1 reads
  // item 1 and turns "report" into "report.html"; entry 2 reads item 3, whose open mask leaves the
  // name alone.
  if (items.size() < 2 * static_cast<std::size_t>(filterIndex))
    return name;
  const std::string extension = MaskExtension(items[2 * filterIndex - 1]);
  if (extension.empty())
    return name;
  // The extension brings its own dot, so "report." would otherwise become "report..html".
  if (name.ends_with('.'))
    name.pop_back();
  return name + extension;
}

std::string OneALine(const std::vector<std::string>& files)
{
  // Each name ends with a line break, the last one too; no files give an empty text.
  std::string text;
  for (const std::string& file : files)
    text += file + "\r\n";
  return text;
}

} // namespace

THostHook<TFileDialogMethod>& FileDialogMethod()
{
  // Created at the first call and the same object ever after, so a method set through the returned
  // reference is the one ShowFileDialog finds.
  static THostHook<TFileDialogMethod> hook;
  return hook;
}

THostHook<TFolderDialogMethod>& FolderDialogMethod()
{
  static THostHook<TFolderDialogMethod> hook;
  return hook;
}

bool ShowFileDialog(TFileDialog& dialog)
{
  // The method is fetched once, so the test and the call use the same one even if the hook changes
  // in between.
  const TFileDialogMethod show = FileDialogMethod().Get();
  return show && show(dialog);
}

bool ShowFolderDialog(TFolderDialog& dialog)
{
  const TFolderDialogMethod show = FolderDialogMethod().Get();
  return show && show(dialog);
}

bool TUIFunctions::BrowseForFile(const IStringExpandPtr& expander, const std::string& currentFileName,
                                 std::string& newFileName, const std::string& filter, const std::string& title,
                                 const std::string& defaultExt, std::uint32_t options, std::uint32_t optionsEx,
                                 int helpContext)
{
  TFileDialog dialog;
  const std::string current = Expanded(expander, currentFileName);
  // A folder is opened with no name proposed. Split like a file path, its last part would end up
  // as the file name.
  if (IsFolder(current)) {
    dialog.InitialDir = current;
  } else {
    dialog.InitialDir = Platform::ExtractFilePath(current);
    dialog.FileName = Platform::ExtractFileName(current);
  }
  dialog.Title = title;
  dialog.Filter = filter;
  dialog.DefaultExt = defaultExt.empty() ? FirstMaskExtension(filter) : defaultExt;
  dialog.Options = options;
  dialog.OptionsEx = optionsEx;
  dialog.HelpContext = helpContext;
  // On false the caller's newFileName has not been touched.
  if (!ShowFileDialog(dialog))
    return false;
  // With multiple selection the names are returned as the dialog gave them; only a single name
  // gets an extension from the filter.
  newFileName = (options & ofAllowMultiSelect) != 0 ? OneALine(dialog.Files)
                                                    : WithFilterExtension(dialog.FileName, filter, dialog.FilterIndex);
  return true;
}

bool TUIFunctions::BrowseForDirectory(const IStringExpandPtr& expander, const std::string& currentDir,
                                      std::string& newDir, const std::string& title)
{
  TFolderDialog dialog{title, Expanded(expander, currentDir)};
  if (!ShowFolderDialog(dialog))
    return false;
  newDir = dialog.Folder;
  return true;
}

bool TUIFunctions::ActionBrowseForFile(const std::shared_ptr<IZBAction>& action, const std::string& currentFileName,
                                       std::string& newFileName, const std::string& filter, const std::string& title,
                                       const std::string& defaultExt, std::uint32_t options, std::uint32_t optionsEx,
                                       int helpContext)
{
  // The cast yields null for a null action or one that cannot expand strings, and the path is then
  // used unexpanded.
  return BrowseForFile(std::dynamic_pointer_cast<IStringExpand>(action), currentFileName, newFileName, filter, title,
                       defaultExt, options, optionsEx, helpContext);
}

bool TUIFunctions::ActionBrowseForDirectory(const std::shared_ptr<IZBAction>& action, const std::string& currentDir,
                                            std::string& newDir, const std::string& title)
{
  return BrowseForDirectory(std::dynamic_pointer_cast<IStringExpand>(action), currentDir, newDir, title);
}

} // namespace Kavlo
