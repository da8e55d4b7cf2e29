#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <string_view>
#include <unistd.h>

// Whole-file reads and writes. Writes go to a temporary file beside the
// target that is flushed to disk and renamed over it, so a failed write never
// leaves a half-written file and the old file stays as it was.
namespace Kavlo::Platform {

// A file descriptor closed with the object; a negative one holds none.
class TOwnedDescriptor
{
public:
  explicit TOwnedDescriptor(int handle) : FHandle(handle) {}
  ~TOwnedDescriptor()
  {
    if (FHandle >= 0)
      ::close(FHandle);
  }
  TOwnedDescriptor(const TOwnedDescriptor&) = delete;
  TOwnedDescriptor& operator=(const TOwnedDescriptor&) = delete;

  int Get() const { return FHandle; }

private:
  int FHandle;
};

// Raises EFOpenError or EReadError naming the file.
KAVLO_API std::string ReadFileBytes(const std::string& fileName);

// Raises EFCreateError naming the file.
KAVLO_API void WriteFileAtomically(const std::string& fileName, std::string_view bytes);

// For writers that stream: a new empty file beside fileName, with a name of
// its own, to be written and then put in place by ReplaceWithTemporary. The
// name is hidden and holds the writing process's id: temporary files of
// fileName whose writer no longer runs (it died midway) are removed here.
// Raises EFCreateError naming fileName when none can be made.
KAVLO_API std::string CreateTemporaryFor(const std::string& fileName);
// Whether a process of that id runs (one this process may not signal counts).
KAVLO_API bool ProcessRuns(int processId);

// Flushes the temporary file to disk, gives it the permissions of an existing
// fileName and renames it over fileName (through a symbolic link, over the
// file the link names). On failure the temporary file is removed and
// EFCreateError raised.
KAVLO_API void ReplaceWithTemporary(const std::string& temporaryName, const std::string& fileName);

} // namespace Kavlo::Platform
