#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <string>
#include <vector>

// The items FileSystemObject hands out: File, Folder and Drive objects and
// their collections, each over a POSIX path. The one drive is the root file
// system. Item members raise the language's file errors (53 file not
// found, 58 file exists, 70 permission denied, 76 path not found).
namespace Kavlo {

Platform::IDispatchPtr NewVBScriptFile(const std::string& path);
Platform::IDispatchPtr NewVBScriptFolder(const std::string& path);
Platform::IDispatchPtr NewVBScriptDrive();

// The file operations shared by FileSystemObject and the items. Sources
// may hold * and ? in their last part; a destination ending in "/" is a
// folder to copy or move into.
void CopyFileItems(const std::string& source, const std::string& destination, bool overwrite);
void CopyFolderItems(const std::string& source, const std::string& destination, bool overwrite);
void MoveItems(const std::string& source, const std::string& destination, bool folders);
void DeleteItems(const std::string& spec, bool folders);

} // namespace Kavlo
