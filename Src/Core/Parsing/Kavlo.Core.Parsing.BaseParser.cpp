/*
 * Builds the message of a parse error, quoting a window of source text around the caret between
 * the previous and the current token.
 */
#include "Core/Parsing/Kavlo.Core.Parsing.BaseParser.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>

namespace Kavlo {

namespace {

constexpr int ContextWindowWidth = 50;
constexpr const char* CaretMark = "\u2038";

int CharacterCount(const std::string& text)
{
  // Capping before the cast keeps the int small: two huge tokens give a side of (50 - 50 - 50) / 2
  // = -25, so no surrounding text.
  return static_cast<int>(std::min<std::size_t>(Platform::Utf8Length(text), ContextWindowWidth));
}

} // namespace

std::string FormatParseError(const std::string& errorText, const TParseErrorContext& context,
                             const std::function<std::string(int, int)>& subString)
{
  const int side =
    (ContextWindowWidth - CharacterCount(context.PrevTokenText) - CharacterCount(context.CurrentTokenText)) / 2;
  std::string before;
  std::string after;
  if (side > 0) {
    // With tokens of 3 and 5 characters, side is 21; a previous token at offset 10 then gets only
    // the 9 characters before it.
    before = subString(std::max(1, context.PrevTokenStart - side), std::min(context.PrevTokenStart - 1, side));
    after = subString(std::max(1, context.CurrentTokenEnd), side);
  }
  return "[Expression Error]: " + errorText + " [" + before + context.PrevTokenText + CaretMark +
    context.CurrentTokenText + after + "]";
}

void RaiseNoParseInProgress()
{
  throw Exception("A parse error was reported while no parse is running.");
}

} // namespace Kavlo
