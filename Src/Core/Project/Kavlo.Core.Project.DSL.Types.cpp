#include "Core/Project/Kavlo.Core.Project.DSL.Types.h"

#include <array>
#include <utility>

namespace Kavlo {

namespace {

// Keywords are ASCII, so they compare with ASCII letters folded.
bool SameAsciiWord(std::string_view text, std::string_view keyword)
{
  if (text.size() != keyword.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + ('a' - 'A'));
    if (c != keyword[i])
      return false;
  }
  return true;
}

constexpr std::array<std::pair<std::string_view, TDSLTokenKind>, 5> Keywords{{
  {"project", TDSLTokenKind::tkProject},
  {"begin", TDSLTokenKind::tkBegin},
  {"beginscript", TDSLTokenKind::tkBeginScript},
  {"end", TDSLTokenKind::tkEnd},
  {"endscript", TDSLTokenKind::tkEndScript},
}};

// The first letters of the keywords in both cases, which turn most other
// texts away before any comparison.
constexpr std::array<bool, 256> KeywordStarts = [] {
  std::array<bool, 256> starts{};
  for (const auto& [word, kind] : Keywords) {
    starts[static_cast<unsigned char>(word[0])] = true;
    starts[static_cast<unsigned char>(word[0] - ('a' - 'A'))] = true;
  }
  return starts;
}();

} // namespace

TDSLTokenKind GetKeyword(std::string_view text, bool allowProject)
{
  if (text.size() < 3 || text.size() > 11 || !KeywordStarts[static_cast<unsigned char>(text[0])])
    return TDSLTokenKind::tkText;
  for (const auto& [word, kind] : Keywords)
    if (SameAsciiWord(text, word))
      return kind == TDSLTokenKind::tkProject && !allowProject ? TDSLTokenKind::tkText : kind;
  return TDSLTokenKind::tkText;
}

} // namespace Kavlo
