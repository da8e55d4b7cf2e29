/*
 * Gathers names in one left-to-right pass without parsing: each step jumps over a comment or
 * string, takes a whole identifier, or moves on one character. Keywords and names the text itself
 * declares are therefore in the set too.
 */
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.BareNames.h"

#include <algorithm>
#include <cstddef>

namespace Kavlo::JavaScript {

namespace {

bool IsIdentifierStart(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool IsIdentifierPart(char c)
{
  return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

// Where the comment or string literal starting at i ends (i itself when
// none starts there); an unterminated one runs to the end of the text.
std::size_t SkipCommentOrString(const std::string& text, std::size_t i)
{
  const char c = text[i];
  const char next = i + 1 < text.size() ? text[i + 1] : '\0';
  if (c == '/' && next == '/')
    return std::min(text.find('\n', i), text.size());
  if (c == '/' && next == '*') {
    const std::size_t end = text.find("*/", i + 2);
    return end == std::string::npos ? text.size() : end + 2;
  }
  if (c != '"' && c != '\'')
    return i;
  for (std::size_t end = i + 1; end < text.size(); ++end) {
    // The escaped character is skipped, so \" does not end the literal; an unescaped line feed
    // does.
    if (text[end] == '\\')
      ++end;
    else if (text[end] == c || text[end] == '\n')
      return end + 1;
  }
  return text.size();
}

} // namespace

std::set<std::string> BareNamesOf(const std::string& text)
{
  std::set<std::string> names;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t end = SkipCommentOrString(text, i); end != i) {
      i = end;
      continue;
    }
    // Looking back keeps letters inside numbers out: in 0xff, x follows 0.
    if (!IsIdentifierStart(text[i]) || (i > 0 && IsIdentifierPart(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsIdentifierPart(text[end]))
      ++end;
    // Only the adjacent character counts: "a.b" yields a, "a. b" yields both.
    if (i == 0 || text[i - 1] != '.')
      names.insert(text.substr(i, end - i));
    i = end;
  }
  return names;
}

} // namespace Kavlo::JavaScript
