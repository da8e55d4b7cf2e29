#pragma once

#include "Platform/Kavlo.Platform.DateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

// Facts about single files: their times, sizes and checksums, and new
// temporary files. Date-times are local time.
namespace Kavlo {

using Platform::TDateTime;

enum class TFileTimes { ftCreated, ftModified, ftAccessed };

class TFileInfo
{
public:
  TFileInfo() = delete;

  // The last-write time; 0 when the file does not exist or is a folder.
  static TDateTime GetFileDateTime(const std::string& fileName);
  // An existing file that carries no write permission at all (the read-only
  // attribute of other systems).
  static bool IsReadOnly(const std::string& fileName);
  // Raises when fileName is such a file: a save must not replace it.
  static void RefuseReadOnly(const std::string& fileName);
  // False for a missing path or a folder; otherwise the creation time (0
  // when the file system keeps none) and the last-write time, both to the
  // even second below, and the size.
  static bool GetFileInfo(const std::string& TheFile, TDateTime& ACreatedDate, TDateTime& AModifiedDate,
                          std::int64_t& ASize);
  // A new empty file (mode 0600) "<Prefix>XXXXXX.tmp" with a unique XXXXXX
  // in tempPath (the temporary path when empty); its full name. Raises
  // EOSError when it cannot be made, EArgumentException for a prefix that
  // holds "/".
  static std::string GetTemporaryFileName(std::string_view Prefix, std::string_view tempPath = {});
  // The same, left open for writing (close-on-exec) for a caller that must
  // not open it again by name; the caller closes Handle.
  struct TOpenTemporaryFile
  {
    std::string Name;
    int Handle;
  };
  static TOpenTemporaryFile OpenTemporaryFile(std::string_view Prefix, std::string_view tempPath = {});
  // A new empty file (mode 0600) in the temporary path named Prefix + Ext,
  // else Prefix + n + Ext for n = 1, 2, ...: the first name not taken. ""
  // when a file cannot be made for another reason.
  static std::string GetUniqueTempFile(std::string_view Prefix, std::string_view Ext);
  // The two names are equal once their extensions are replaced by ".".
  static bool IsFileSameExceptExt(std::string_view file1, std::string_view file2);
  // "$" and the 8 upper-case hexadecimal digits of the CRC-32 of the file's
  // bytes. Raises EOSError naming the file when it cannot be read.
  static std::string GetFileCRC(const std::string& filename);
};

// The three times of a file; false (and all three 0) when it cannot be
// read. A file system that keeps no creation time gives 0 for it.
bool GetFileTimes(const std::string& fileName, TDateTime& created, TDateTime& modified, TDateTime& accessed);
bool GetFileTimes(const std::string& fileName, TDateTime& value, TFileTimes kind);
// Sets the last-write or last-access time; false when the system refuses.
// Linux cannot set a creation time: asking for one raises
// ENotAvailableOnPlatform and changes nothing.
bool SetFileTimes(const std::string& fileName, TDateTime created, TDateTime modified, TDateTime accessed);
bool SetFileTimes(const std::string& fileName, TDateTime value, TFileTimes kind);

} // namespace Kavlo
