/*
 * Takes path names apart and makes them absolute, mostly by text alone. The expanding functions
 * put a base folder before a relative name, split the whole with ResolvedPathParts and join the
 * parts again behind "/". ExpandFileNameAsOpened alone has links followed, and only up to the last
 * "..", before the rest goes the textual way. The views ResolvedPathParts returns point into the
 * caller's text, which must outlive them.
 */
#include "Platform/Kavlo.Platform.FileNames.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace Kavlo::Platform {

namespace {

// Offset of the extension's dot in the name behind the last "/"; npos when
// the name has none.
std::size_t ExtensionDot(std::string_view fileName)
{
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind(PathDelim);
  // A dot before the last "/" belongs to a folder: "a.b/c" has no extension, while "a/.c" has
  // ".c".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string_view::npos;
  return dot;
}

// An absolute path with its parts resolved.
std::string Resolved(std::string_view absolutePath, bool keepTrailingDelimiter)
{
  std::string result;
  for (const std::string_view part : ResolvedPathParts(absolutePath))
    result.append(1, PathDelim).append(part);
  // No parts left means the root, so "/.." comes out as "/" and not as an empty text.
  if (result.empty() || keepTrailingDelimiter)
    result += PathDelim;
  return result;
}

// The length of the path up to the end of its last ".." part; 0 when it
// has none.
std::size_t EndOfLastParentPart(std::string_view path)
{
  std::size_t end = 0;
  // The last part runs to the end of the text, after which start exceeds the size and the loop
  // ends. "a/../b" gives 4, the length of "a/..".
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find(PathDelim, start), path.size());
    if (path.substr(start, slash - start) == "..")
      end = slash;
    start = slash + 1;
  }
  return end;
}

// The path with every link of it followed; "" when a part of it does not
// exist or cannot be read.
std::string RealPath(const std::string& path)
{
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

} // namespace

std::vector<std::string_view> ResolvedPathParts(std::string_view path)
{
  const bool rooted = !path.empty() && path.front() == PathDelim;
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t slash = rest.find(PathDelim);
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      // Only a real name can be cancelled: "a/../b" becomes "b", but in "../../a" the second ".."
      // must not remove the first.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted)
        continue;
    }
    parts.push_back(part);
  }
  return parts;
}

std::string ExtractFilePath(std::string_view fileName)
{
  const std::size_t slash = fileName.rfind(PathDelim);
  return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view fileName)
{
  const std::size_t slash = fileName.rfind(PathDelim);
  return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view fileName)
{
  const std::size_t dot = ExtensionDot(fileName);
  return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension)
{
  const std::size_t dot = ExtensionDot(fileName);
  // Without an extension dot is npos, so substr takes the whole name and the new extension is
  // appended.
  return std::string(fileName.substr(0, dot)) + std::string(extension);
}

std::string IncludeTrailingPathDelimiter(std::string_view path)
{
  std::string result(path);
  if (result.empty() || result.back() != PathDelim)
    result += PathDelim;
  return result;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path)
{
  if (path.size() > 1 && path.back() == PathDelim)
    path.remove_suffix(1);
  return std::string(path);
}

std::string GetCurrentDir()
{
  std::vector<char> buffer(256);
  while (!::getcwd(buffer.data(), buffer.size())) {
    // ERANGE says only that the buffer is too small, so it is doubled and the call repeated; other
    // errors end the search.
    if (errno != ERANGE)
      RaiseLastOSError("the current folder");
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string ExpandFileNameRelativeTo(std::string_view fileName, std::string_view folder)
{
  if (fileName.empty())
    return {};
  const bool keepTrailingDelimiter =
    fileName.back() == PathDelim && fileName.find_first_not_of(PathDelim) != std::string_view::npos;
  if (fileName.front() == PathDelim)
    return Resolved(fileName, keepTrailingDelimiter);
  // An empty folder therefore means the current one. The doubled "/" this leaves, as in "/cur//x",
  // disappears when the path is split.
  std::string path = !folder.empty() && folder.front() == PathDelim ? std::string(folder)
                                                                    : GetCurrentDir() + PathDelim + std::string(folder);
  path.append(1, PathDelim).append(fileName);
  return Resolved(path, keepTrailingDelimiter);
}

std::string ExpandFileName(std::string_view fileName)
{
  return ExpandFileNameRelativeTo(fileName, {});
}

std::string ExpandFileNameAsOpened(std::string_view fileName)
{
  const std::size_t parentEnd = EndOfLastParentPart(fileName);
  if (parentEnd == 0)
    return ExpandFileName(fileName);
  const std::string throughParent = RealPath(std::string(fileName.substr(0, parentEnd)));
  // The ".." stays in the name here, since removing it by text could turn a name that opens
  // nothing into that of an existing file. front() is valid because parentEnd is not 0.
  if (throughParent.empty()) {
    if (fileName.front() == PathDelim)
      return std::string(fileName);
    return IncludeTrailingPathDelimiter(GetCurrentDir()) + std::string(fileName);
  }
  // The rest is empty or starts with "/", so it can be joined on directly.
  return ExpandFileName(throughParent + std::string(fileName.substr(parentEnd)));
}

} // namespace Kavlo::Platform
