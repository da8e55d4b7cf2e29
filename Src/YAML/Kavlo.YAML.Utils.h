#pragma once

#include "YAML/Kavlo.YAML.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Text services shared by the readers, the lexer, the parser, the writers and
// the document model: character classes, JSON escaping, blanks, and ISO 8601
// date conversion.
namespace Kavlo::YAML {

class TYAMLWriter;

// Character classes of ASCII characters, one table lookup each; every other
// character is in no class.
class TCharClassHelper
{
public:
  enum : std::uint16_t {
    ccBlank = 1,
    ccDigit = 2,
    ccHexDigit = 4,
    ccLetter = 8,
    ccAlphaNumeric = 16,
    ccLineBreak = 32,
    ccIdentifier = 64,
    ccOctalDigit = 128,
    ccBinaryDigit = 256
  };

  static bool Has(char32_t c, std::uint16_t flags) { return c < 128 && (Table[c] & flags) != 0; }
  static bool IsWhitespace(char32_t c) { return Has(c, ccBlank); }
  static bool IsDigit(char32_t c) { return Has(c, ccDigit); }
  static bool IsHexDigit(char32_t c) { return Has(c, ccHexDigit); }
  static bool IsAlpha(char32_t c) { return Has(c, ccLetter); }
  static bool IsAlphaNumeric(char32_t c) { return Has(c, ccAlphaNumeric); }
  static bool IsLineBreak(char32_t c) { return Has(c, ccLineBreak); }
  static bool IsIdentifierChar(char32_t c) { return Has(c, ccIdentifier); }
  static bool IsOctalDigit(char32_t c) { return Has(c, ccOctalDigit); }
  static bool IsBinaryDigit(char32_t c) { return Has(c, ccBinaryDigit); }
  static bool IsDigitOrUnderscore(char32_t c) { return c == '_' || IsDigit(c); }

private:
  static const std::array<std::uint16_t, 128> Table;
};

class TYAMLCharUtils
{
public:
  // Any Unicode letter.
  static bool IsAlpha(char32_t c);
  // Any Unicode letter or digit, or "_".
  static bool IsAlphaNumeric(char32_t c);
  static bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
  static bool IsDigitOrUnderScore(char32_t c) { return c == '_' || IsDigit(c); }
  static bool IsHexidecimal(char32_t c) { return TCharClassHelper::IsHexDigit(c); }

  // JSON string escaping: control characters, the quotation mark and the
  // backslash are escaped, characters beyond U+FFFF become two \u escapes;
  // everything else, "/" included, is copied.
  static std::string EscapeStringForJSON(std::string_view text);
  static void EscapeStringForJSON(std::string_view text, std::string& builder);
  static void EscapeStringForJSONToWriter(std::string_view text, TYAMLWriter& writer);

  // count spaces; empty for a count below 1.
  static std::string SpaceStr(int count);
  static std::string StringOfChar(char32_t c, int count);
};

class TYAMLDateUtils
{
public:
  // ISO 8601 text to a date-time: local time, or UTC. Empty text gives 0.
  static TDateTime ISO8601StrToLocalDateTime(std::string_view text);
  static TDateTime ISO8601StrToUTCDateTime(std::string_view text);
  // A local date-time with its zone offset ("+01:00"; nothing for UTC); 0 gives "".
  static std::string LocalDateToISO8601Str(TDateTime value);
  // A UTC date-time with "Z"; 0 gives "".
  static std::string UTCDateToISO8601Str(TDateTime value);
};

} // namespace Kavlo::YAML
