/*
 * Provides the file system side of a file set search: splitting a pattern into directory and mask,
 * matching names against masks, listing directories and describing entries. A TFileSetDirectory
 * holds an open handle; ReadEntries lists its names and Stat looks one of them up relative to that
 * same handle. Both Stat and StatFileSetPath fill their record through StatInto, which also packs
 * the write time with PackFileDate. Failures to open or stat show up as a closed handle or a false
 * result, whereas an unclosed set in a mask throws.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"

#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kavlo {

TFileSetPatternParts SplitFileSetPattern(std::string_view text, std::string_view defaultMask)
{
  const std::string_view trimmed = Platform::Trim(text);
  TFileSetPatternParts parts;
  std::string_view directory;
  if (!trimmed.empty() && trimmed.back() == '/') {
    parts.Mask = defaultMask;
    directory = trimmed;
  } else if (const std::size_t slash = trimmed.rfind('/'); slash == std::string_view::npos) {
    parts.Mask = trimmed.empty() ? defaultMask : trimmed;
  } else {
    parts.Mask = trimmed.substr(slash + 1);
    directory = trimmed.substr(0, slash);
  }
  // Dropping the trailing slash keeps "src/" from becoming the fragment "/src//".
  if (!directory.empty() && directory.back() == '/')
    directory.remove_suffix(1);
  if (!directory.empty() && directory.front() == '/')
    parts.RootedDirectory = directory;
  else if (!directory.empty())
    parts.Fragment.append("/").append(directory).append("/");
  return parts;
}

namespace {

// The code point at pos, advancing pos past it.
char32_t NextCodePoint(std::string_view text, std::size_t& pos)
{
  return Platform::DecodeUtf8(text, pos);
}

// Matches the set starting after "[" at maskPos against c; maskPos ends
// after the closing "]".
bool MatchSet(std::string_view mask, std::size_t& maskPos, char32_t c)
{
  bool negate = false;
  if (maskPos < mask.size() && mask[maskPos] == '!') {
    negate = true;
    ++maskPos;
  }
  bool found = false;
  // The first "]" ends the set, so "[]" matches nothing and "[!]" matches any character.
  while (maskPos < mask.size() && mask[maskPos] != ']') {
    const char32_t low = NextCodePoint(mask, maskPos);
    char32_t high = low;
    // A "-" right before the "]" is a literal: "[a-f]" is a range, while "[a-]" takes "a" or "-".
    if (maskPos + 1 < mask.size() && mask[maskPos] == '-' && mask[maskPos + 1] != ']') {
      ++maskPos;
      high = NextCodePoint(mask, maskPos);
    }
    if (c >= low && c <= high)
      found = true;
  }
  ++maskPos; // the "]"
  return found != negate;
}

void CheckSets(std::string_view mask)
{
  // The search resumes after each closing bracket, so a "[" inside a set is an ordinary member.
  // MatchSet relies on this check having found a "]" for each set.
  for (std::size_t open = mask.find('['); open != std::string_view::npos; open = mask.find('[', open + 1)) {
    const std::size_t close = mask.find(']', open + 1);
    if (close == std::string_view::npos)
      throw EFileSetMaskError("Invalid mask \"" + std::string(mask) + "\": a \"[\" is not closed");
    open = close;
  }
}

} // namespace

bool MatchesFileMask(std::string_view name, std::string_view mask, bool withSets)
{
  if (withSets)
    CheckSets(mask);
  // "*.*" also takes names without a dot, such as "Makefile", which the loop below would refuse.
  if (mask == "*" || mask == "*.*")
    return true;
  std::size_t n = 0, m = 0;
  // Remembers the mask position after the last "*" and where in the name its remainder is being
  // tried. For "a.b.c" against "*.c" the first dot matches, "c" fails on "b", and the star grows
  // until the second dot fits. Going back to the last star is enough; earlier ones need no retry.
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
      continue;
    }
    if (m < mask.size()) {
      std::size_t nextN = n, nextM = m;
      bool matched;
      if (mask[m] == '?') {
        // Steps over a whole code point, so "?" takes "é" although it is two bytes long.
        NextCodePoint(name, nextN);
        ++nextM;
        matched = true;
      } else if (withSets && mask[m] == '[') {
        ++nextM;
        matched = MatchSet(mask, nextM, NextCodePoint(name, nextN));
      } else {
        // Literals compare byte by byte, with case significant.
        matched = mask[m] == name[n];
        ++nextN;
        ++nextM;
      }
      if (matched) {
        n = nextN;
        m = nextM;
        continue;
      }
    }
    if (starMask == std::string_view::npos)
      return false;
    // Let the last "*" take one more character.
    NextCodePoint(name, starName);
    n = starName;
    m = starMask;
  }
  // Stars left over match the empty rest, so "a*" accepts "a".
  while (m < mask.size() && mask[m] == '*')
    ++m;
  return m == mask.size();
}

std::int32_t PackFileDate(std::int64_t unixSeconds)
{
  const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
  if (!::localtime_r(&seconds, &local))
    return -1;
  // The year has seven bits counted from 1980, hence the limit of 2107.
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107)
    return -1;
  // Year, month and day take 7, 4 and 5 bits: 15 March 2024 gives 44 * 512 + 3 * 32 + 15 = 22639.
  const std::uint32_t date =
    static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // Seconds are halved to fit five bits, so 13:45:31 unpacks as 13:45:30.
  const std::uint32_t time =
    static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  // From 2044 on the top bit is set and the result is negative, so callers must test for -1 and
  // not for a value below zero.
  return static_cast<std::int32_t>((date << 16) | time);
}

Platform::TDateTime FileDateToDateTime(std::int32_t packed)
{
  // Unsigned, so that the shift brings in no sign bits for those later years.
  const auto bits = static_cast<std::uint32_t>(packed);
  const std::uint32_t date = bits >> 16, time = bits & 0xFFFF;
  Platform::TDateTime datePart, timePart;
  if (packed == -1 ||
      !Platform::TryEncodeDate(static_cast<int>(date >> 9) + 1980, static_cast<int>((date >> 5) & 15),
                               static_cast<int>(date & 31), datePart) ||
      !Platform::TryEncodeTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63),
                               static_cast<int>(time & 31) * 2, 0, timePart))
    return -1.0;
  return Platform::ComposeDateTime(datePart, timePart);
}

namespace {

constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

} // namespace

TFileSetDirectory::TFileSetDirectory(const std::string& path) : FHandle(::open(path.c_str(), OpenFlags)) {}

// Opens relative to the parent's handle and refuses a symbolic link as the last component, so
// descending does not leave the tree through links. A closed parent gives a closed child.
TFileSetDirectory::TFileSetDirectory(const TFileSetDirectory& parent, const std::string& name)
  : FHandle(parent.IsOpen() ? ::openat(parent.FHandle, name.c_str(), OpenFlags | O_NOFOLLOW) : -1)
{}

TFileSetDirectory::~TFileSetDirectory()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

bool TFileSetDirectory::ReadEntries(std::vector<TEntry>& entries)
{
  entries.clear();
  if (FHandle < 0)
    return false;
  // Aligned because the records are read in place.
  alignas(dirent64) char buffer[64 * 1024];
  for (;;) {
    // The handle keeps its read position, so a second ReadEntries on the same object would start
    // at the end and find nothing.
    const ssize_t length = ::getdents64(FHandle, buffer, sizeof buffer);
    // An error after some entries still returns the partial list as a success; false means that
    // none were read.
    if (length < 0)
      return !entries.empty();
    if (length == 0)
      return true;
    for (ssize_t offset = 0; offset < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      // Records vary in length, and the step comes before the skips below so that each continue
      // still advances.
      offset += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..")
        continue;
      unsigned char type = entry->d_type;
      // Some file systems leave the type out, so it is looked up here; an entry that vanished
      // meanwhile is skipped.
      if (type == DT_UNKNOWN) {
        struct stat info;
        if (::fstatat(FHandle, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
          continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
      }
      entries.push_back({std::string(name), type == DT_DIR, type == DT_LNK});
    }
  }
}

namespace {

// Read-only reflects the owner's write bit alone, not the access of the running user. A regular
// ".profile" with mode 0444 becomes archive, read-only and hidden.
std::uint32_t AttributesOf(const std::string& name, std::uint32_t mode)
{
  std::uint32_t attr = 0;
  if (S_ISDIR(mode))
    attr |= faDirectory;
  else if (S_ISREG(mode))
    attr |= faArchive;
  else
    attr |= faSysFile;
  if ((mode & S_IWUSR) == 0)
    attr |= faReadOnly;
  if (!name.empty() && name.front() == '.')
    attr |= faHidden;
  return attr;
}

} // namespace

namespace {

// Fills record for name inside the directory handle (or a path with
// AT_FDCWD); a possible link reports what it points to, or itself when
// dangling.
bool StatInto(int directory, const char* name, bool mayBeLink, const std::string& entryName, TFileSetSearchRec& record)
{
  struct statx info;
  constexpr unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME;
  if (::statx(directory, name, mayBeLink ? 0 : AT_SYMLINK_NOFOLLOW, mask, &info) != 0 &&
      (!mayBeLink || ::statx(directory, name, AT_SYMLINK_NOFOLLOW, mask, &info) != 0))
    return false;
  // Written only after a successful statx, so on false the record is unchanged.
  record.Name = entryName;
  record.Attr = AttributesOf(entryName, info.stx_mode);
  record.Size = S_ISDIR(info.stx_mode) ? 0 : static_cast<std::int64_t>(info.stx_size);
  record.LastWriteTime = info.stx_mtime.tv_sec;
  record.LastAccessTime = info.stx_atime.tv_sec;
  // Not each file system reports a creation time; the reset clears one left from an earlier use of
  // the record.
  if ((info.stx_mask & STATX_BTIME) != 0)
    record.CreationTime = info.stx_btime.tv_sec;
  else
    record.CreationTime.reset();
  record.Time = PackFileDate(record.LastWriteTime);
  return true;
}

} // namespace

bool TFileSetDirectory::Stat(const TEntry& entry, TFileSetSearchRec& record) const
{
  return StatInto(FHandle, entry.Name.c_str(), entry.IsLink, entry.Name, record);
}

bool StatFileSetPath(const std::string& path, TFileSetSearchRec& record)
{
  const std::size_t slash = path.find_last_of('/');
  // The kind of the path is not known yet, so it is treated as a possible link. The record gets
  // only the last component: "/src/a.txt" is named "a.txt".
  return StatInto(AT_FDCWD, path.c_str(), true, slash == std::string::npos ? path : path.substr(slash + 1), record);
}

} // namespace Kavlo
