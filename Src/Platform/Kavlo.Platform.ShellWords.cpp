/*
 * Splits a command line in one pass from left to right, gathering characters into the current word
 * until an unquoted separator ends it. Quoted and unquoted pieces that touch join into one word,
 * so a"b c"'d' gives the single word ab cd. Whether a word is stored depends on inWord and not on
 * its length.
 */
#include "Platform/Kavlo.Platform.ShellWords.h"

#include "Platform/Kavlo.Platform.Exception.h"

namespace Kavlo::Platform {

namespace {

bool IsSeparator(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool EscapableInDoubleQuotes(char c)
{
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

[[noreturn]] void RaiseUnclosed(char quote, std::string_view text)
{
  throw EArgumentException(std::string("The command line has a ") + (quote == '\'' ? "single" : "double") +
                           " quote that is never closed: " + std::string(text));
}

} // namespace

std::vector<std::string> SplitShellWords(std::string_view text)
{
  std::vector<std::string> words;
  std::string word;
  bool inWord = false; // a word has begun, even an empty quoted one
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSeparator(c)) {
      if (inWord)
        words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word.
      word.clear();
      inWord = false;
    } else if (c == '\\') {
      // A backslash that ends the text has nothing to escape and stands for itself.
      if (i + 1 == text.size()) {
        word += c;
        inWord = true;
      } else if (text[++i] != '\n') {
        word += text[i];
        inWord = true;
      }
    } else if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string_view::npos)
        RaiseUnclosed(c, text);
      word.append(text.substr(i + 1, end - i - 1));
      inWord = true;
      // Stops on the closing quote; the loop's ++i steps past it.
      i = end;
    } else if (c == '"') {
      inWord = true;
      for (++i;; ++i) {
        if (i >= text.size())
          RaiseUnclosed(c, text);
        if (text[i] == '"')
          break;
        // Before any other character the backslash itself is kept, so "\d" gives both characters.
        if (text[i] == '\\' && i + 1 < text.size() && EscapableInDoubleQuotes(text[i + 1])) {
          if (text[++i] != '\n')
            word += text[i];
        } else {
          word += text[i];
        }
      }
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord)
    words.push_back(std::move(word));
  return words;
}

} // namespace Kavlo::Platform
