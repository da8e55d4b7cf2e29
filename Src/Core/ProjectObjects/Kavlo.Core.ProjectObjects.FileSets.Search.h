#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The pieces of a file set's search: pattern texts split into directory and
// mask, wildcard masks, packed file dates and the walk of one directory.
namespace Kavlo {

// A pattern text split: "*.txt" is a mask alone, "/src/*.txt" a rooted
// directory "/src" (searched only from there), "src/*.txt" a fragment "/src/"
// (directories named src anywhere below), "src/" a fragment with the default
// mask.
struct TFileSetPatternParts
{
  std::string Mask;
  std::string RootedDirectory; // begins with "/"; empty when the pattern is not rooted
  std::string Fragment;        // "/" + directory + "/"; empty when there is none
};

TFileSetPatternParts SplitFileSetPattern(std::string_view text, std::string_view defaultMask);

// Raised for a mask with an unclosed "[".
class EFileSetMaskError : public Exception
{
public:
  using Exception::Exception;
};

// Whether name matches mask as a whole, characters compared exactly: "*"
// matches any run of characters, "?" one character, and "*.*" every name.
// With sets, "[abc]", "[a-c]" and "[!a-c]" match one character in or out of
// the set; without, "[" is an ordinary character.
bool MatchesFileMask(std::string_view name, std::string_view mask, bool withSets);

// A time (seconds since 1970-01-01 UTC) as a local packed date-time: the date
// in the upper 16 bits, the time to two seconds in the lower 16; -1 for a
// time outside the years 1980 to 2107.
std::int32_t PackFileDate(std::int64_t unixSeconds);
// A packed date-time as a date-time; -1.0 for -1 or a value that holds no date.
Platform::TDateTime FileDateToDateTime(std::int32_t packed);

// One directory being searched. A path given whole may lead through
// symbolic links; a directory opened inside another never is one. Entries
// come as the file system lists them, "." and ".." left out.
class TFileSetDirectory
{
public:
  struct TEntry
  {
    std::string Name;
    bool IsDirectory; // a real directory, never a link to one
    bool IsLink;
  };

  // Opens path, or name inside parent; IsOpen() is false when it cannot be.
  explicit TFileSetDirectory(const std::string& path);
  TFileSetDirectory(const TFileSetDirectory& parent, const std::string& name);
  ~TFileSetDirectory();
  TFileSetDirectory(const TFileSetDirectory&) = delete;
  TFileSetDirectory& operator=(const TFileSetDirectory&) = delete;

  bool IsOpen() const { return FHandle >= 0; }
  // Reads every entry; false when none can be read.
  bool ReadEntries(std::vector<TEntry>& entries);
  // Fills the search record of an entry (a link reports what it points to,
  // or itself when dangling); false when the entry is gone.
  bool Stat(const TEntry& entry, TFileSetSearchRec& record) const;

private:
  int FHandle = -1;
};

// Fills the search record of the file or directory at path, as
// TFileSetDirectory::Stat does for an entry that may be a link; false when
// it is gone.
bool StatFileSetPath(const std::string& path, TFileSetSearchRec& record);

} // namespace Kavlo
