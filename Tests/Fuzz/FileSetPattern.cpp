// File-set pattern texts split into directory and mask, and masks (first
// line) matched against names (the rest), with and without sets. Nothing
// may crash or run away, and the results must hold together.
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"
#include "Fuzz/FuzzSupport.h"

#include <string>

using namespace Kavlo;

namespace {

void CheckSplit(std::string_view text, std::string_view defaultMask)
{
  const TFileSetPatternParts parts = SplitFileSetPattern(text, defaultMask);
  const std::string all = parts.Mask + "|" + parts.RootedDirectory + "|" + parts.Fragment;
  Fuzzing::Check(parts.Mask.find('/') == std::string::npos, "a mask holds a slash", all);
  Fuzzing::Check(parts.RootedDirectory.empty() || parts.RootedDirectory.front() == '/',
                 "a rooted directory does not begin with a slash", all);
  Fuzzing::Check(parts.Fragment.empty() ||
                   (parts.Fragment.size() >= 3 && parts.Fragment.front() == '/' && parts.Fragment.back() == '/'),
                 "a fragment is not a name between slashes", all);
  Fuzzing::Check(parts.RootedDirectory.empty() || parts.Fragment.empty(), "a pattern is rooted and a fragment", all);
}

// Whether the mask matches; a mask with an unclosed set matches nothing.
bool Matches(std::string_view name, std::string_view mask, bool withSets)
{
  try {
    return MatchesFileMask(name, mask, withSets);
  } catch (const EFileSetMaskError&) {
    return false;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Fuzzing::TInput input(data, size);
  const bool withSets = input.TakeByte() & 1;
  const std::string_view rest = input.Rest();
  CheckSplit(rest, "*.*");
  CheckSplit(rest, {});

  const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
  const std::string_view mask = rest.substr(0, lineEnd);
  const std::string_view name = rest.substr(std::min(lineEnd + 1, rest.size()));
  const bool matches = Matches(name, mask, withSets);
  const std::string both = std::string(mask) + "\n" + std::string(name);
  if (matches && mask != "*.*") // "*.*" alone matches every name
    Fuzzing::Check(Matches(name, "*" + std::string(mask), withSets), "a leading star loses a match", both);
  if (mask.find_first_of(withSets ? "*?[" : "*?") == std::string_view::npos)
    Fuzzing::Check(matches == (name == mask), "a mask without wildcards does not match exactly", both);
  Fuzzing::Check(Matches(name, name, false) || name.find_first_of("*?") != std::string_view::npos,
                 "a name does not match itself", both);
  Matches(name, SplitFileSetPattern(mask, "*.*").Mask, withSets);
  return 0;
}
