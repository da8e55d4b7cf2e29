#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

// Scripting.FileSystemObject over the POSIX file system: path texts, files,
// folders, text streams and the one drive, the root file system (a drive
// letter such as "C:" names it too).
namespace Kavlo {

Platform::IDispatchPtr NewVBScriptFileSystemObject();

} // namespace Kavlo
