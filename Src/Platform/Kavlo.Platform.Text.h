#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <string_view>

// Small byte-wise text helpers. Blanks are the space and the control
// characters below it.
namespace Kavlo::Platform {

// A blank or an ASCII control character.
constexpr bool IsBlankOrControl(char c)
{
  return static_cast<unsigned char>(c) <= ' ';
}

// One of the ASCII digits 0 to 9.
constexpr bool IsAsciiDigit(char c)
{
  return c >= '0' && c <= '9';
}

// The text without the blanks and control characters at its start, its
// end, or both. Never raise.
inline std::string_view TrimLeft(std::string_view text)
{
  while (!text.empty() && IsBlankOrControl(text.front()))
    text.remove_prefix(1);
  return text;
}

inline std::string_view TrimRight(std::string_view text)
{
  while (!text.empty() && IsBlankOrControl(text.back()))
    text.remove_suffix(1);
  return text;
}

inline std::string_view Trim(std::string_view text)
{
  return TrimRight(TrimLeft(text));
}

// "\xNN" for a byte.
KAVLO_API std::string EscapedByte(unsigned char byte);

// The text with what a terminal would act on or show as garbage (control
// characters but tab and line breaks, bytes of no UTF-8 character) as
// "\xNN", so that a text quoting a file or a message cannot drive the
// terminal or hide in a log. Never raises.
KAVLO_API std::string PrintableText(std::string_view text);

// The text between double quotes, as it is: for naming a value in a message.
KAVLO_API std::string Quoted(std::string_view text);

} // namespace Kavlo::Platform
