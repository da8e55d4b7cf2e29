#pragma once

#include "YAML/Kavlo.YAML.h"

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

// Decimal integers with an optional sign; surrounding blanks are refused.
bool TryYAMLStrToInt64(std::string_view text, std::int64_t& value);
bool TryYAMLStrToUInt64(std::string_view text, std::uint64_t& value);
bool TryYAMLStrToInt32(std::string_view text, std::int32_t& value);
std::int64_t YAMLStrToInt64(std::string_view text);

[[noreturn]] void RaiseInvalidInteger(std::string_view text);

} // namespace Kavlo::YAML
