#pragma once

#include "Core/Kavlo.Core.Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Kavlo::Platform {
class TStream;
}

// The compressed project container: a zip archive holding the project's
// bytes as one deflated entry.
namespace Kavlo {

// The archive work of the container. Entry names are compared, never used
// as paths; archives larger than the size limit, entries that claim or give
// more, and archives with more entries than the entry limit are refused.
class TZBProjectZipToStream final
{
public:
  // Writes the whole of source as the archive's one entry "project.zbp8",
  // encrypted under the archive password when usePassword. The archive is
  // built in memory, then written beside fileName and renamed over it.
  static bool ZipStreamToFile(const std::string& fileName, Platform::TStream& source, bool usePassword);
  // Extracts the entry of the generation, else the archive's first entry,
  // into target from its start; false when the archive has no entry.
  static bool UnzipFileToStream(const std::string& fileName, TProjectFileVersion version, Platform::TStream& target);

  // The archive's bytes holding content as "project.zbp8".
  static std::string ZipBytes(std::string_view content, bool usePassword);
  // The content of the generation's entry, else of the first entry; false
  // when the archive has no entry. Bad archives raise naming the fault.
  static bool UnzipBytes(std::string_view archive, TProjectFileVersion version, std::string& content);

  // The entry name a generation's container holds its project under.
  static std::string EntryName(TProjectFileVersion version);

  // The archive password: a setting, only obscuring the entry (anyone with
  // the program can open it). Protected containers open only under the
  // password they were written with.
  static std::string ArchivePassword();
  static void SetArchivePassword(const std::string& password);

  static constexpr std::uint64_t MaxEntrySize = 256ull * 1024 * 1024;
  static constexpr std::uint64_t MaxEntryCount = 1024;
};

} // namespace Kavlo
