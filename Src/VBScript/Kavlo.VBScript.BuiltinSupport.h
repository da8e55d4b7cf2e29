#pragma once

#include "VBScript/Kavlo.VBScript.Builtins.h"

#include <span>
#include <string>

// What the groups of built-in functions share: their tables, and the
// argument readers that raise the language's errors for values that do
// not fit.
namespace Kavlo::VBScript {

using TBuiltinArgs = std::span<Platform::Variant>;

// Each group's functions, in any order.
std::span<const TBuiltin> ConversionBuiltins();
std::span<const TBuiltin> StringBuiltins();
std::span<const TBuiltin> MathBuiltins();
std::span<const TBuiltin> DateBuiltins();
std::span<const TBuiltin> FormatBuiltins();

// Texts as the script counts their characters (UTF-16 code units).
std::u16string ToText16(const Platform::Variant& value);
Platform::Variant FromText16(std::u16string_view text);

// Whether an optional argument was given (an omitted one arrives as Empty).
bool HasArg(TBuiltinArgs args, std::size_t index);
// A number argument: texts must read as numbers (13), objects give their
// default value, Null is 94.
double NumberArg(const Platform::Variant& value);
// A whole number argument rounded half to even (13, 94, 6 where it does not fit).
std::int32_t IntArg(const Platform::Variant& value);
// A compare-mode argument: 0 binary, 1 text (5 for any other number).
bool TextCompareArg(TBuiltinArgs args, std::size_t index);
// An argument's value with objects replaced by their default value.
Platform::Variant ValueArg(const Platform::Variant& value);
// The letter case folding of text comparisons.
std::u16string FoldCase16(std::u16string_view text);

} // namespace Kavlo::VBScript
