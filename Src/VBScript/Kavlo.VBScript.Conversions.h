#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <string>
#include <string_view>

// VBScript's conversions of variants: to numbers, texts, Booleans and dates,
// raising the language's runtime errors (13 type mismatch, 94 invalid use
// of Null, 6 overflow) where the value does not convert.
namespace Kavlo::VBScript {

// Reads a date or time written as m/d/yyyy, yyyy-mm-dd, with an optional
// h:mm[:ss] [AM|PM], or a time alone.
bool TryTextToDate(std::string_view text, Platform::TDateTime& date);
// Reads a number as VBScript does: blanks around, sign, decimals,
// exponent, &H and &O forms.
bool TryTextToNumber(std::string_view text, double& value);

// The value of an object's default member (objects only; others unchanged).
Platform::Variant DefaultValueOf(const Platform::Variant& value);

double ToDouble(const Platform::Variant& value);
// Rounded half to even into a 32-bit integer (error 6 outside).
std::int32_t ToLong(const Platform::Variant& value);
bool ToBoolean(const Platform::Variant& value);
std::string ToText(const Platform::Variant& value);
Platform::TDateTime ToDate(const Platform::Variant& value);
// A double as VBScript writes it: up to 15 significant digits, "1E+20".
std::string DoubleToText(double value);

// Whether the value is a number kind (Empty and Boolean included).
bool IsNumericKind(Platform::TVarType type);
// Whether the value holds an object (Nothing included).
inline bool IsObject(const Platform::Variant& value)
{
  return value.VarType() == Platform::varDispatch || value.VarType() == Platform::varUnknown;
}

} // namespace Kavlo::VBScript
