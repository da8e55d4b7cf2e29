#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <string_view>
#include <vector>

// File-name texts in the host runtime's manner, over POSIX paths: "/" is the
// only delimiter and names compare exactly. Nothing here touches the file
// system except reading the current folder.
namespace Kavlo::Platform {

inline constexpr char PathDelim = '/';

// The folder part with its trailing "/" ("" when there is none).
KAVLO_API std::string ExtractFilePath(std::string_view fileName);
// The name behind the last "/".
KAVLO_API std::string ExtractFileName(std::string_view fileName);
// The extension of the name, dot included ("" when the name has none).
KAVLO_API std::string ExtractFileExt(std::string_view fileName);
// The name with its extension replaced by extension (which brings its dot).
KAVLO_API std::string ChangeFileExt(std::string_view fileName, std::string_view extension);
// Adds a "/" unless the path ends with one.
KAVLO_API std::string IncludeTrailingPathDelimiter(std::string_view path);
// Removes one trailing "/", except from "/" itself.
KAVLO_API std::string ExcludeTrailingPathDelimiter(std::string_view path);

// The current folder of the process; raises EOSError when it cannot be read.
KAVLO_API std::string GetCurrentDir();
// The path's parts with "." and ".." resolved, without touching the file
// system. A ".." with nothing left to remove is dropped from a rooted path
// (the parent of "/" is "/") and kept at the front of a relative one.
KAVLO_API std::vector<std::string_view> ResolvedPathParts(std::string_view path);

// The absolute form of fileName taken relative to folder (relative folders
// count from the current folder), with ".", ".." and repeated "/" resolved
// by text alone: links are not followed and ".." of "/" is "/". A trailing
// "/" of fileName is kept. An empty fileName gives "".
// A relative folder raises EOSError when the current folder cannot be read.
KAVLO_API std::string ExpandFileNameRelativeTo(std::string_view fileName, std::string_view folder);
// The same relative to the current folder, raising as GetCurrentDir.
KAVLO_API std::string ExpandFileName(std::string_view fileName);
// The absolute name of the file the system opens for fileName. A ".." after
// a symbolic link to a folder goes up from the link's target, so the part
// of the name up to its last ".." is resolved by the file system (its links
// followed); the rest, and a name without "..", as ExpandFileName does, so
// the links there stay as written. When the part up to the last ".." does
// not exist, the name is only made absolute: it names nothing, as for the
// system. Raises as GetCurrentDir.
KAVLO_API std::string ExpandFileNameAsOpened(std::string_view fileName);

} // namespace Kavlo::Platform
