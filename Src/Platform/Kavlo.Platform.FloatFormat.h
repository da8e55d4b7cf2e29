#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.FormatSettings.h"

#include <string>

namespace Kavlo::Platform {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The host runtime's floating-point texts. Digits are rounded half away from
// zero on the decimal form of the value; NaN and infinities give "NAN",
// "INF" and "-INF".
//   ffGeneral: shortest form of at most precision significant digits; the
//     exponent form ("1.5E-10", digits = least exponent digits, no "+") when
//     the value needs more than precision integer digits or is below 1E-4.
//   ffExponent: "-d.dddE+ddd", precision digits, at least digits exponent digits.
//   ffFixed: digits decimals; ffNumber adds thousands separators; ffCurrency
//     also the currency string. Values with more than precision integer digits
//     fall back to ffGeneral.
KAVLO_API std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                                  const TFormatSettings& settings = FormatSettings());

// The shortest general form with 15 significant digits: 0.1 gives "0.1",
// 1E20 gives "1E20", 0.00001 gives "1E-5".
KAVLO_API std::string FloatToStr(double value, const TFormatSettings& settings = FormatSettings());

// The same forms appended to text, for callers that build longer texts.
KAVLO_API void AppendFloat(std::string& text, double value, TFloatFormat format, int precision, int digits,
                           const TFormatSettings& settings = FormatSettings());

} // namespace Kavlo::Platform
