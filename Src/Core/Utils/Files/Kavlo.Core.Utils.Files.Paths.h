#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Special folders and path texts. Paths are POSIX paths: "/" is the only
// delimiter, rooted paths begin with "/" and names compare exactly. Every
// helper works on the text alone and never changes the current folder.
namespace Kavlo {

class TPathUtils
{
public:
  TPathUtils() = delete;

  // Special folders, from the one provider of XDG and TMPDIR folders. A
  // folder that cannot be determined raises the accessor's message.

  // The folders of the system's programs ("/usr/bin") and of the system
  // itself ("/usr"), without a trailing "/".
  static std::string GetSysDirectory();
  static std::string GetWinDirectory();
  // $TMPDIR (else /tmp) without a trailing "/" (except "/"); created (mode
  // 0700) when missing. Raises "Unable to find/create temporary path: ".
  static std::string GetTemporaryPath();
  // The user's config folder, without a trailing "/".
  static std::string GetUserAppDataFolder();
  // These four end in "/": the user's documents folder, the machine's
  // shared data folder, the machine's config folder, the shared folder of
  // the user directories.
  static std::string GetMyDocumentsFolder();
  static std::string GetCommonFilesFolder();
  static std::string GetCommonAppDataFolder();
  static std::string GetCommonDocumentsFolder();
  // The folder of the running executable, with a trailing "/".
  static std::string GetAppPath();
  // The folder the engine library was loaded from, with a trailing "/".
  static std::string GetModulePath();
  // The full path of the named program found along $PATH; "" when absent.
  static std::string GetAppPathForApplication(std::string_view exeName);
  // Linux has no short names: the path unchanged.
  static std::string GetShortPath(std::string_view path);

  // Searches an executable file: a name holding "/" is taken as it is,
  // others are looked up in each folder of the ":"-separated pathList ($PATH
  // when empty; empty entries are skipped). True and its full path when found.
  static bool SearchPath(std::string_view fileName, std::string_view pathList, std::string& fullPath);
  // The path names a folder (links followed).
  static bool DirectoryExists(const std::string& path);
  // The path names something that is no folder (links followed).
  static bool FileExists(const std::string& path);
  // Creates the folder and every missing folder above it with mode (less the
  // umask); true when the folder then exists.
  static bool ForceDirectories(const std::string& path, mode_t mode = 0777);

  static bool IsPathRooted(std::string_view path);
  static bool IsRelativePath(std::string_view path);
  // filePath relative to the folder basePath when it lies below it (with or
  // without a trailing "/" on basePath); otherwise filePath unchanged.
  static std::string ExtractRelativePath(std::string_view filePath, std::string_view basePath);
  // The absolute form of fileName taken relative to the folder relativeTo
  // (absolute names stay as they are), resolved by text alone.
  static std::string ExpandRelativePath(std::string_view fileName, std::string_view relativeTo);
  // A path written inside the file ownerFile, as the file system must see
  // it: a relative path counts from ownerFile's folder, resolved by text
  // alone. An absolute path, and any path when ownerFile names no folder
  // (a file never saved), comes back unchanged.
  static std::string ExpandPathRelativeToFile(std::string_view path, std::string_view ownerFile);
  // path (relative paths taken below basePath) with its "." and ".." parts
  // resolved. When the resolved path would leave basePath, the combined
  // path comes back unresolved; a rooted path outside basePath comes back
  // unchanged. Without a base, relative paths stay relative (leading ".."
  // kept). A trailing "/" of path is kept; an empty path gives "".
  static std::string CompressRelativePath(std::string_view basePath, std::string_view path);
  static std::string CompressRelativePath(std::string_view path);
  // The parent folder with a trailing "/" (one trailing "/" of path is
  // ignored); a path without "/" comes back unchanged.
  static std::string GetParentDir(std::string_view path);
};

} // namespace Kavlo
