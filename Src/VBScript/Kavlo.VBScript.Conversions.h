#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string>
#include <string_view>

// VBScript's conversions of variants: to numbers, texts, Booleans and dates,
// raising the language's runtime errors (13 type mismatch, 94 invalid use
// of Null, 6 overflow) where the value does not convert.
namespace Kavlo::VBScript {

// Reads a date or time written as m/d/yyyy, yyyy-mm-dd, with an English
// month name ("March 5, 2024", "Mar 5 2024", "5 March 2024", "5-Mar-2024",
// a weekday before it ignored), with an optional h:mm[:ss] [AM|PM], or a
// time alone. False for other text; never raises.
KAVLO_API bool TryTextToDate(std::string_view text, Platform::TDateTime& date);
// Reads a number as VBScript does: blanks around, sign, decimals,
// exponent, &H and &O forms. False for other text; never raises.
KAVLO_API bool TryTextToNumber(std::string_view text, double& value);

// The value of an object's default member (objects only; others unchanged).
// Raises EScriptError 91 for Nothing, 438 for an object without one, and
// the error the member's call reported.
KAVLO_API Platform::Variant DefaultValueOf(const Platform::Variant& value);

// The conversions of the language's CDbl, CLng, CBool, CStr and CDate. They
// raise EScriptError: 13 for a value of another kind, 94 for Null, 6 for a
// value out of range, and as DefaultValueOf for an object.
KAVLO_API double ToDouble(const Platform::Variant& value);
// Rounded half to even into a 32-bit integer (error 6 outside).
KAVLO_API std::int32_t ToLong(const Platform::Variant& value);
KAVLO_API bool ToBoolean(const Platform::Variant& value);
KAVLO_API std::string ToText(const Platform::Variant& value);
KAVLO_API Platform::TDateTime ToDate(const Platform::Variant& value);
// A double as VBScript writes it: up to 15 significant digits, "1E+20".
KAVLO_API std::string DoubleToText(double value);

// Whether the value is a number kind (Empty and Boolean included). Never raises.
KAVLO_API bool IsNumericKind(Platform::TVarType type);
// Whether the value holds an object (Nothing included).
inline bool IsObject(const Platform::Variant& value)
{
  return value.VarType() == Platform::varDispatch || value.VarType() == Platform::varUnknown;
}

} // namespace Kavlo::VBScript
