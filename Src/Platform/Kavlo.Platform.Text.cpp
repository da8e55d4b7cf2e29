/*
 * Makes text fit for messages and logs: PrintableText decodes one code point at a time and either
 * copies its source bytes or spells each of them out through EscapedByte.
 */
#include "Platform/Kavlo.Platform.Text.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <cstdio>

namespace Kavlo::Platform {

std::string EscapedByte(unsigned char byte)
{
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

std::string PrintableText(std::string_view text)
{
  std::string printable;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t codePoint = DecodeUtf8(text, pos);
    // A U+FFFD that really stands in the text has the bytes EF BF BD and is kept; other bytes that
    // decode to it were invalid.
    const bool invalid = codePoint == ReplacementCharacter && text.substr(start, pos - start) != "\xEF\xBF\xBD";
    const bool control = (codePoint < 0x20 && codePoint != '\t' && codePoint != '\n' && codePoint != '\r') ||
      (codePoint >= 0x7F && codePoint <= 0x9F);
    if (!invalid && !control)
      printable.append(text.substr(start, pos - start));
    else
      for (std::size_t at = start; at < pos; ++at)
        printable += EscapedByte(static_cast<unsigned char>(text[at]));
  }
  return printable;
}

std::string Quoted(std::string_view text)
{
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

} // namespace Kavlo::Platform
