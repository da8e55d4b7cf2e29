/*
 * Reads and sets file times, tests for read-only files, computes checksums and creates temporary
 * files through Linux system calls. Queries go through StatFile, whose statx result is turned into
 * local date-times by ToLocalDateTime; setting a time takes the way back through ToTimespec and
 * SetTimes. A date-time of 0 stands for a time that is not known. The functions that make
 * temporary files create the file in the same step that claims its name, so two callers cannot get
 * the same one.
 */
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"

#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.FileNames.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace Kavlo {

namespace {

// 1970-01-01 as a date-time.
constexpr double UnixEpoch = 25569.0;

// Seconds since 1970 become days after UnixEpoch: 43200 seconds give 25569.5 before the shift to
// local time.
TDateTime ToLocalDateTime(const statx_timestamp& stamp)
{
  const double seconds = static_cast<double>(stamp.tv_sec) + stamp.tv_nsec / 1e9;
  return Platform::UniversalToLocalTime(UnixEpoch + seconds / Platform::SecsPerDay);
}

timespec ToTimespec(TDateTime local)
{
  // Rounding to whole milliseconds removes the noise of the floating-point day fraction, which
  // truncation could turn into a time one millisecond early.
  const std::int64_t msecs =
    std::llround((Platform::LocalToUniversalTime(local) - UnixEpoch) * static_cast<double>(Platform::MSecsPerDay));
  std::int64_t seconds = msecs / 1000;
  std::int64_t rest = msecs % 1000;
  // Division truncates toward zero, but the nanoseconds of a timespec must not be negative. For a
  // time before 1970 such as -1500 ms, -1 and -500 become -2 seconds and 500 ms.
  if (rest < 0) {
    --seconds;
    rest += 1000;
  }
  return {static_cast<time_t>(seconds), static_cast<long>(rest * 1000000)};
}

// The date-time at the even second at or below it, as the DOS date format
// keeps it.
TDateTime ToEvenSecond(TDateTime value)
{
  // Clearing the lowest bit makes the second even, so 37 becomes 36; the milliseconds are dropped.
  Platform::TDateTimeParts parts = Platform::DecodeDateTime(value);
  return Platform::EncodeDateTime(parts.Year, parts.Month, parts.Day, parts.Hour, parts.Minute, parts.Second & ~1, 0);
}

// With no flags statx follows symbolic links, so the facts are those of the target.
bool StatFile(const std::string& fileName, struct statx& info)
{
  return ::statx(AT_FDCWD, fileName.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
}

TDateTime CreationTime(const struct statx& info)
{
  // The file system may leave out the creation time even though it was requested; the returned
  // mask tells whether stx_btime was filled in.
  return (info.stx_mask & STATX_BTIME) != 0 ? ToLocalDateTime(info.stx_btime) : 0;
}

// A "/" in the prefix would move the new file into another folder than the intended one.
void CheckPrefix(std::string_view prefix)
{
  if (prefix.find(Platform::PathDelim) != std::string_view::npos)
    throw Platform::EArgumentException("The temporary file prefix \"" + std::string(prefix) + "\" holds a \"/\"");
}

[[noreturn]] void RaiseCreationTimeNotAvailable(const std::string& fileName)
{
  throw Platform::ENotAvailableOnPlatform("Setting the creation time of a file is not available on this platform (" +
                                          fileName + ")");
}

// The order is fixed by utimensat: times[0] is the last access, times[1] the last modification.
bool SetTimes(const std::string& fileName, const timespec (&times)[2])
{
  return ::utimensat(AT_FDCWD, fileName.c_str(), times, 0) == 0;
}

// UTIME_OMIT makes the kernel keep the time in that slot, so one time can be set without reading
// the other first.
constexpr timespec Unchanged{0, UTIME_OMIT};

} // namespace

TDateTime TFileInfo::GetFileDateTime(const std::string& fileName)
{
  struct statx info;
  if (!StatFile(fileName, info) || S_ISDIR(info.stx_mode))
    return 0;
  return ToLocalDateTime(info.stx_mtime);
}

bool TFileInfo::IsReadOnly(const std::string& fileName)
{
  struct statx info;
  // This looks at the mode bits and not at the rights of the current user: one write bit for
  // owner, group or others is enough to make the answer false.
  return StatFile(fileName, info) && !S_ISDIR(info.stx_mode) && (info.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void TFileInfo::RefuseReadOnly(const std::string& fileName)
{
  if (IsReadOnly(fileName))
    throw Exception("Cannot overwrite read only file!");
}

bool TFileInfo::GetFileInfo(const std::string& TheFile, TDateTime& ACreatedDate, TDateTime& AModifiedDate,
                            std::int64_t& ASize)
{
  struct statx info;
  if (!StatFile(TheFile, info) || S_ISDIR(info.stx_mode))
    return false;
  const TDateTime created = CreationTime(info);
  ACreatedDate = created == 0 ? 0 : ToEvenSecond(created);
  AModifiedDate = ToEvenSecond(ToLocalDateTime(info.stx_mtime));
  ASize = static_cast<std::int64_t>(info.stx_size);
  return true;
}

std::string TFileInfo::GetTemporaryFileName(std::string_view Prefix, std::string_view tempPath)
{
  // The file stays on disk after the close, which keeps its name taken.
  const TOpenTemporaryFile file = OpenTemporaryFile(Prefix, tempPath);
  ::close(file.Handle);
  return file.Name;
}

TFileInfo::TOpenTemporaryFile TFileInfo::OpenTemporaryFile(std::string_view Prefix, std::string_view tempPath)
{
  CheckPrefix(Prefix);
  constexpr std::string_view Suffix = ".tmp";
  // GetTemporaryPath creates its folder when needed; a folder given by the caller must already
  // exist.
  const std::string folder = tempPath.empty() ? TPathUtils::GetTemporaryPath() : std::string(tempPath);
  std::string name =
    Platform::IncludeTrailingPathDelimiter(folder) + std::string(Prefix) + "XXXXXX" + std::string(Suffix);
  // mkostemps overwrites the XXXXXX inside name, so name holds the real file name afterwards. It
  // needs the suffix length to find the X's in front of ".tmp".
  const int fd = ::mkostemps(name.data(), static_cast<int>(Suffix.size()), O_CLOEXEC);
  if (fd < 0)
    Platform::RaiseLastOSError("a temporary file in " + folder);
  return {std::move(name), fd};
}

std::string TFileInfo::GetUniqueTempFile(std::string_view Prefix, std::string_view Ext)
{
  CheckPrefix(Prefix);
  const std::string stem = TPathUtils::GetTemporaryPath() + Platform::PathDelim + std::string(Prefix);
  for (std::uint64_t n = 0;; ++n) {
    const std::string name = stem + (n == 0 ? std::string() : std::to_string(n)) + std::string(Ext);
    // O_EXCL makes the test for a free name and the creation one step. A taken name, even a
    // dangling symbolic link, fails with EEXIST and leads to the next number.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST)
      return {};
  }
}

bool TFileInfo::IsFileSameExceptExt(std::string_view file1, std::string_view file2)
{
  // "a.txt" and "a.dat" both become "a."; folders and letter case still count.
  return Platform::ChangeFileExt(file1, ".") == Platform::ChangeFileExt(file2, ".");
}

std::string TFileInfo::GetFileCRC(const std::string& filename)
{
  const int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    Platform::RaiseLastOSError("the file " + filename);
  // Called with a null buffer, crc32 returns the start value for the running checksum.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  std::vector<Bytef> block(65536);
  for (;;) {
    const ssize_t count = ::read(fd, block.data(), block.size());
    if (count == 0)
      break;
    if (count < 0) {
      if (errno == EINTR)
        continue;
      // errno is saved first because close may overwrite it.
      const int error = errno;
      ::close(fd);
      Platform::RaiseOSError(error, "the file " + filename);
    }
    crc = ::crc32(crc, block.data(), static_cast<uInt>(count));
  }
  ::close(fd);
  std::string text = "$";
  text += Platform::IntToHex(static_cast<std::int64_t>(crc), 8);
  return text;
}

bool GetFileTimes(const std::string& fileName, TDateTime& created, TDateTime& modified, TDateTime& accessed)
{
  struct statx info;
  if (!StatFile(fileName, info)) {
    created = modified = accessed = 0;
    return false;
  }
  created = CreationTime(info);
  modified = ToLocalDateTime(info.stx_mtime);
  accessed = ToLocalDateTime(info.stx_atime);
  return true;
}

bool GetFileTimes(const std::string& fileName, TDateTime& value, TFileTimes kind)
{
  // The array order must match the enumerators of TFileTimes, whose value is the index. After a
  // failed read all three are 0, and so is value.
  TDateTime times[3];
  const bool read = GetFileTimes(fileName, times[0], times[1], times[2]);
  value = times[static_cast<int>(kind)];
  return read;
}

bool SetFileTimes(const std::string& fileName, TDateTime, TDateTime, TDateTime)
{
  RaiseCreationTimeNotAvailable(fileName);
}

bool SetFileTimes(const std::string& fileName, TDateTime value, TFileTimes kind)
{
  switch (kind) {
  case TFileTimes::ftCreated:
    RaiseCreationTimeNotAvailable(fileName);
  case TFileTimes::ftModified:
    return SetTimes(fileName, {Unchanged, ToTimespec(value)});
  case TFileTimes::ftAccessed:
    return SetTimes(fileName, {ToTimespec(value), Unchanged});
  }
  return false;
}

} // namespace Kavlo
