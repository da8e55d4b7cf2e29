#pragma once

#include "YAML/Kavlo.YAML.h"

#include <string_view>

// The type of a plain (unquoted) scalar, decided from its text alone.
namespace Kavlo::YAML {

class TYAMLScalarTyping
{
public:
  // The text is trimmed first; an empty text is a string in JSON mode and
  // null in YAML mode.
  static TYAMLValueType IsScalarValue(std::string_view text, bool jsonMode);
  static TYAMLValueType IsScalarValueYAML(std::string_view text);
  static TYAMLValueType IsScalarValueJSON(std::string_view text);
  // True when the whole text is a decimal number; isFloat when it has a
  // fraction or an exponent.
  static bool FastIsNumber(std::string_view text, bool& isFloat);
  // The shape of an ISO 8601 date or date-time.
  static bool IsTimestampPattern(std::string_view text);
  // "0x", "0o" or "0b" (either case) followed by at least one character.
  static bool HasRadixPrefix(std::string_view text);
  // A radix prefix followed by digits of that radix whose value an integer
  // holds (hexadecimal up to 32 bits).
  static bool IsRadixInteger(std::string_view text);
  // "1_000", "-1_000.5": underscores grouping the digits of a decimal
  // number; the lexer reads them without the underscores.
  static bool IsUnderscoredNumber(std::string_view text);
  // A plain text of three or more characters of which more than 40 % are
  // among #$%&()*<>\^| is refused by the parser; such text must be quoted.
  static bool HasTooManySpecialChars(std::string_view text);

private:
  static TYAMLValueType NumberType(std::string_view text);
};

} // namespace Kavlo::YAML
