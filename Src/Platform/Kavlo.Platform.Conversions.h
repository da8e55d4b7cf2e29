#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.FormatSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

// The host runtime's conversions between texts and numbers or Booleans.
namespace Kavlo::Platform {

// The decimal form. Never raises.
KAVLO_API std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal with at least digits digits; negative values show
// their two's complement in the argument's width ("FFFFFFFF" for -1).
KAVLO_API std::string IntToHex(std::int32_t value, int digits);
KAVLO_API std::string IntToHex(std::int64_t value, int digits);

// "True"/"False" with useBoolStrs, else "-1"/"0".
KAVLO_API std::string BoolToStr(bool value, bool useBoolStrs = false);
// "True"/"False" in any case, or a number (true when not zero).
KAVLO_API bool TryStrToBool(std::string_view text, bool& value);
// Raises EConvertError "'<text>' is not a valid boolean value".
KAVLO_API bool StrToBool(std::string_view text);

// Integers: leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x" or "0x". Nothing may follow. Decimal
// values must fit the type; hexadecimal ones may use every bit of it
// ("$FFFFFFFF" is -1).
KAVLO_API bool TryStrToInt(std::string_view text, std::int32_t& value);
KAVLO_API bool TryStrToInt64(std::string_view text, std::int64_t& value);
// Raise EConvertError "'<text>' is not a valid integer value".
KAVLO_API std::int32_t StrToInt(std::string_view text);
KAVLO_API std::int64_t StrToInt64(std::string_view text);
// defaultValue for a text that is no valid number; never raise.
KAVLO_API std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);
KAVLO_API std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue);

// Floating point: blanks around, an optional sign, digits with at most one
// decimal separator, an optional exponent ("E", optional sign, digits);
// "INF", "-INF" and "NAN" in any case. No thousands separators.
KAVLO_API bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings = FormatSettings());
// Raises EConvertError "'<text>' is not a valid floating point value".
KAVLO_API double StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());
// defaultValue for a text that is no valid number; never raises.
KAVLO_API double StrToFloatDef(std::string_view text, double defaultValue,
                               const TFormatSettings& settings = FormatSettings());

} // namespace Kavlo::Platform
