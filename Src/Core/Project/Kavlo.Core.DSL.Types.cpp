/*
 * Maps a word of the text format to its token kind, ignoring ASCII case. GetKeyword compares whole
 * words, so "begin" never matches the start of "beginscript"; other words, and "project" where it
 * is not allowed, are tkText.
 */
#include "Core/Project/Kavlo.Core.DSL.Types.h"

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

} // namespace

TDSLTokenKind GetKeyword(std::string_view text, bool allowProject)
{
  // The lengths of "end" and "beginscript", the shortest and longest keywords; a new keyword
  // outside this range needs the bounds changed too.
  if (text.size() < 3 || text.size() > 11)
    return TDSLTokenKind::tkText;
  for (const auto& [word, kind] : Keywords)
    if (SameAsciiWord(text, word))
      return kind == TDSLTokenKind::tkProject && !allowProject ? TDSLTokenKind::tkText : kind;
  return TDSLTokenKind::tkText;
}

} // namespace Kavlo
