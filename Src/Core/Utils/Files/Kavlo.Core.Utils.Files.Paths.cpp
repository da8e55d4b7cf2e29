/*
 * Supplies the standard folders, finds executables and converts between absolute and relative
 * paths. The folder getters build on TSpecialFolders, and some add a trailing delimiter while
 * others do not, so callers must not assume one. Relative path work rests on LiesWithin, which
 * compares text and therefore needs a folder without a trailing delimiter; Resolved supplies that
 * form. SearchPath and ForceDirectories expand their paths first, then let the file system decide.
 */
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"

#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.SpecialFolders.h"

#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Kavlo {

using Platform::ExcludeTrailingPathDelimiter;
using Platform::ExpandFileName;
using Platform::IncludeTrailingPathDelimiter;
using Platform::PathDelim;
using Platform::TSpecialFolders;

namespace {

// A rooted path without parts gives "/", a relative one gives an empty text.
std::string Joined(const std::vector<std::string_view>& parts, bool rooted)
{
  std::string result = rooted ? std::string(1, PathDelim) : std::string();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      result += PathDelim;
    result.append(parts[i]);
  }
  return result;
}

std::string Resolved(std::string_view path)
{
  return Joined(Platform::ResolvedPathParts(path), !path.empty() && path.front() == PathDelim);
}

// The path is the folder or lies below it.
bool LiesWithin(std::string_view path, std::string_view folder)
{
  // A relative path stays below the current folder unless its resolved form starts by climbing out
  // with "..".
  if (folder.empty()) { // a relative base that resolves to nothing: the current folder
    if (!path.empty() && path.front() == PathDelim)
      return false;
    const std::vector<std::string_view> parts = Platform::ResolvedPathParts(path);
    return parts.empty() || parts.front() != "..";
  }
  // The root already ends in the delimiter, so the general test below would look for a second one
  // and reject "/a".
  if (folder == std::string_view(&PathDelim, 1))
    return !path.empty() && path.front() == PathDelim;
  // The character after the folder must be a delimiter, or "/a/bc" would count as lying in "/a/b".
  // The index is in range because the prefix matched and the lengths differ.
  return path.substr(0, folder.size()) == folder && (path.size() == folder.size() || path[folder.size()] == PathDelim);
}

bool IsExecutableFile(const std::string& path)
{
  struct stat info;
  // The test for a regular file is needed because folders usually carry the execute permission
  // too.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The folder from the provider; its failure raises the accessor's message.
std::string Folder(const std::function<std::string()>& provider, const std::string& failure)
{
  try {
    return provider();
  } catch (const Exception& error) {
    throw Exception(failure + error.Message());
  }
}

} // namespace

std::string TPathUtils::GetSysDirectory()
{
  return "/usr/bin";
}

std::string TPathUtils::GetWinDirectory()
{
  return "/usr";
}

std::string TPathUtils::GetTemporaryPath()
{
  const std::string path = TSpecialFolders::Temporary();
  // Mode 0700 keeps folders made here private to the user; a folder that already exists keeps its
  // mode.
  if (!ForceDirectories(path, 0700))
    throw Exception("Unable to find/create temporary path: " + path);
  return path;
}

std::string TPathUtils::GetUserAppDataFolder()
{
  return Folder(TSpecialFolders::UserConfig, "Unable to get Application Data folder path for user : ");
}

std::string TPathUtils::GetMyDocumentsFolder()
{
  return IncludeTrailingPathDelimiter(Folder(TSpecialFolders::Documents, "Error getting My Documents folder : "));
}

std::string TPathUtils::GetCommonFilesFolder()
{
  return IncludeTrailingPathDelimiter(TSpecialFolders::MachineData());
}

std::string TPathUtils::GetCommonAppDataFolder()
{
  return IncludeTrailingPathDelimiter(TSpecialFolders::MachineConfig());
}

std::string TPathUtils::GetCommonDocumentsFolder()
{
  return IncludeTrailingPathDelimiter(
    Folder(TSpecialFolders::PublicShare, "Error getting All Users\\Documents folder : "));
}

std::string TPathUtils::GetAppPath()
{
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0)
      Platform::RaiseLastOSError("the path of the running executable");
    // readlink cuts a long path without an error and adds no terminating zero. A length equal to
    // the buffer size may thus be a cut path, so the buffer is doubled and the call repeated.
    if (static_cast<std::size_t>(length) < buffer.size())
      return Platform::ExtractFilePath(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    buffer.resize(buffer.size() * 2);
  }
}

std::string TPathUtils::GetModulePath()
{
  Dl_info info{};
  // dladdr names the module that contains the given address. Passing a function of this library
  // finds the library's own file, where GetAppPath finds the executable.
  if (::dladdr(reinterpret_cast<void*>(&TPathUtils::GetModulePath), &info) == 0 || !info.dli_fname)
    throw Exception("Unable to find the folder of the engine library");
  return Platform::ExtractFilePath(info.dli_fname);
}

std::string TPathUtils::GetAppPathForApplication(std::string_view exeName)
{
  std::string fullPath;
  // Names with a delimiter are refused here because SearchPath would accept them as a path without
  // searching.
  return exeName.find(PathDelim) == std::string_view::npos && SearchPath(exeName, {}, fullPath) ? fullPath
                                                                                                : std::string();
}

std::string TPathUtils::GetShortPath(std::string_view path)
{
  return std::string(path);
}

bool TPathUtils::SearchPath(std::string_view fileName, std::string_view pathList, std::string& fullPath)
{
  if (fileName.empty())
    return false;
  // A name with a delimiter is taken as a path, relative to the current folder if not rooted, and
  // pathList is not used.
  if (fileName.find(PathDelim) != std::string_view::npos) {
    const std::string candidate = ExpandFileName(fileName);
    if (!IsExecutableFile(candidate))
      return false;
    fullPath = candidate;
    return true;
  }
  std::string searchPath;
  if (pathList.empty()) {
    if (!Platform::TEnvironment::TryGetVariable("PATH", searchPath))
      searchPath = "/usr/local/bin:/usr/bin:/bin";
    // pathList becomes a view into searchPath, which must therefore outlive the loop.
    pathList = searchPath;
  }
  while (!pathList.empty()) {
    const std::size_t colon = pathList.find(':');
    const std::string_view folder = pathList.substr(0, colon);
    pathList = colon == std::string_view::npos ? std::string_view() : pathList.substr(colon + 1);
    // Empty entries, as in "/bin::/usr/bin", are skipped and do not stand for the current folder.
    if (folder.empty())
      continue;
    const std::string candidate = ExpandFileName(IncludeTrailingPathDelimiter(folder) + std::string(fileName));
    if (IsExecutableFile(candidate)) {
      fullPath = candidate;
      return true;
    }
  }
  return false;
}

bool TPathUtils::DirectoryExists(const std::string& path)
{
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool TPathUtils::FileExists(const std::string& path)
{
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool TPathUtils::ForceDirectories(const std::string& path, mode_t mode)
{
  if (path.empty())
    return false;
  const std::string full = ExpandFileName(path);
  // Creates each parent in turn: "/a", "/a/b", then "/a/b/c" after the loop. The search starts at
  // 1 to pass over the root. The results of mkdir are ignored because it also fails for folders
  // that exist; the final DirectoryExists gives the answer.
  for (std::size_t slash = full.find(PathDelim, 1); slash != std::string::npos; slash = full.find(PathDelim, slash + 1))
    ::mkdir(full.substr(0, slash).c_str(), mode);
  ::mkdir(full.c_str(), mode);
  return DirectoryExists(full);
}

bool TPathUtils::IsPathRooted(std::string_view path)
{
  return !path.empty() && path.front() == PathDelim;
}

bool TPathUtils::IsRelativePath(std::string_view path)
{
  return !IsPathRooted(path);
}

std::string TPathUtils::ExtractRelativePath(std::string_view filePath, std::string_view basePath)
{
  if (basePath.empty())
    return std::string(filePath);
  const std::string folder = ExcludeTrailingPathDelimiter(basePath);
  if (filePath == folder)
    return {};
  // The comparison is on the text as given, without resolving "..", and a path outside the folder
  // is returned unchanged.
  if (!LiesWithin(filePath, folder))
    return std::string(filePath);
  // For "/a/b/c" and the folder "/a/b" this skips 5 characters and leaves "c". For the root the
  // delimiter is the folder itself, so 1 is enough.
  return std::string(filePath.substr(folder == "/" ? 1 : folder.size() + 1));
}

std::string TPathUtils::ExpandRelativePath(std::string_view fileName, std::string_view relativeTo)
{
  return Platform::ExpandFileNameRelativeTo(fileName, relativeTo);
}

std::string TPathUtils::ExpandPathRelativeToFile(std::string_view path, std::string_view ownerFile)
{
  const std::string folder = Platform::ExtractFilePath(ownerFile);
  // An owner file without a folder part gives nothing to expand against, so the path is returned
  // as it stands.
  if (path.empty() || IsPathRooted(path) || folder.empty())
    return std::string(path);
  return ExpandRelativePath(path, folder);
}

// Resolves a path against a base, but keeps the unresolved form when the result would leave that
// base. An absolute path is not joined to the base, just checked against it.
std::string TPathUtils::CompressRelativePath(std::string_view basePath, std::string_view path)
{
  if (path.empty())
    return {};
  const std::string base = Resolved(basePath);
  std::string combined;
  if (basePath.empty())
    combined = path;
  else if (IsPathRooted(path)) {
    if (!LiesWithin(path, base))
      return std::string(path);
    combined = path;
  } else
    combined = IncludeTrailingPathDelimiter(basePath) + std::string(path);

  const bool rooted = IsPathRooted(combined);
  const std::vector<std::string_view> parts = Platform::ResolvedPathParts(combined);
  // A relative path that resolves to nothing would become an empty text, so the unresolved form is
  // returned.
  if (parts.empty() && !rooted)
    return combined;
  std::string result = Joined(parts, rooted);
  // Joined drops a trailing delimiter, so the one the caller gave is put back; the root already
  // has it.
  if (path.back() == PathDelim && result.back() != PathDelim)
    result += PathDelim;
  // The second check is needed because ".." can climb out after the first one passed: "/a/b/../c"
  // starts with the base "/a/b" but resolves to "/a/c", so it is returned unresolved.
  if (!basePath.empty() && !LiesWithin(result, base))
    return combined;
  return result;
}

std::string TPathUtils::CompressRelativePath(std::string_view path)
{
  return CompressRelativePath({}, path);
}

std::string TPathUtils::GetParentDir(std::string_view path)
{
  std::string_view folder = path;
  // One trailing delimiter is ignored, so "/a/b/" and "/a/b" both give "/a/". For "/" nothing is
  // left to search, and the path itself is returned, as it is for a bare name.
  if (!folder.empty() && folder.back() == PathDelim)
    folder.remove_suffix(1);
  const std::size_t slash = folder.rfind(PathDelim);
  if (slash == std::string_view::npos)
    return std::string(path);
  return std::string(folder.substr(0, slash + 1));
}

} // namespace Kavlo
