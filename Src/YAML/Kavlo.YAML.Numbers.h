#pragma once

#include "YAML/Kavlo.YAML.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

// Conversions between numbers and text under the library's fixed, locale-free
// format: "." as decimal separator, no grouping. Failed conversions raise
// Platform::EConvertError.
namespace Kavlo::YAML {

// The platform's general float text of 15 significant digits, except that
// fixed notation reaches down to 0.00001 in magnitude ("0.000015", "1.5E-6",
// "1E20"); infinities and NaN give "INF", "-INF" and "NAN".
std::string FloatToYAMLStr(double value);
// The text of a float scalar that reads back as a float: a whole number
// gets a fraction ("1.0"), and infinities and NaN take YAML's own forms
// (".inf", "-.inf", ".nan").
std::string FloatToYAMLScalar(double value);
bool TryYAMLStrToFloat(std::string_view text, double& value);
double YAMLStrToFloat(std::string_view text);

// Up to four decimals, no trailing zeros ("12.5", "3").
std::string CurrToYAMLStr(TCurrency value);
TCurrency YAMLStrToCurr(std::string_view text);

// An integer as a document holds it: any signed or unsigned 64-bit value,
// so that a value read is never wrapped into another. Zero is never negative.
struct TYAMLInteger
{
  bool Negative = false;
  std::uint64_t Magnitude = 0;

  static TYAMLInteger Of(std::int64_t value);
  // The value as the requested type; a value outside its range raises a
  // conversion error naming the value.
  std::int32_t ToInt32() const;
  std::int64_t ToInt64() const;
  std::uint64_t ToUInt64() const;
  double ToDouble() const;
  // The decimal text ("-5", "18446744073709551615").
  std::string ToString() const;

  bool operator==(const TYAMLInteger&) const = default;
  std::strong_ordering operator<=>(const TYAMLInteger& other) const;
};

// Decimal integers with an optional sign; surrounding blanks are refused.
// The wide form takes every value a TYAMLInteger holds.
bool TryYAMLStrToInteger(std::string_view text, TYAMLInteger& value);
bool TryYAMLStrToInt64(std::string_view text, std::int64_t& value);
bool TryYAMLStrToUInt64(std::string_view text, std::uint64_t& value);
bool TryYAMLStrToInt32(std::string_view text, std::int32_t& value);
std::int64_t YAMLStrToInt64(std::string_view text);

[[noreturn]] void RaiseInvalidInteger(std::string_view text);

} // namespace Kavlo::YAML
