// The built-in functions that write numbers and dates as texts. They follow
// the engine's fixed settings (English, United States) whatever the
// machine's locale: "." decimals, "," groups, "$" and month/day/year.
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.DateParts.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <cmath>
#include <cstdio>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

using TArgs = TBuiltinArgs;

// The tristate arguments: -1 true, 0 false, -2 the default.
bool TristateArg(TArgs a, std::size_t index, bool fallback)
{
  if (!HasArg(a, index))
    return fallback;
  // A value other than 0 and -2 counts as true, so 1 works like -1.
  const std::int32_t value = IntArg(a[index]);
  return value == -2 ? fallback : value != 0;
}

struct TNumberFormat
{
  int Decimals = 2;
  bool LeadingZero = true;
  bool Parentheses = false;
  bool Grouping = true;
};

// Reads arguments 1 to 4, which sit at the same places in the number, currency and percent
// functions. What differs is the default for parentheses, so the caller passes it in.
TNumberFormat FormatArgs(TArgs a, bool parenthesesByDefault)
{
  TNumberFormat format;
  if (HasArg(a, 1)) {
    const std::int32_t decimals = IntArg(a[1]);
    if (decimals < -1 || decimals > 255)
      RaiseRuntimeError(reInvalidCall);
    // -1 passes the range check but leaves the default of 2 decimals in place.
    if (decimals >= 0)
      format.Decimals = decimals;
  }
  format.LeadingZero = TristateArg(a, 2, true);
  format.Parentheses = TristateArg(a, 3, parenthesesByDefault);
  format.Grouping = TristateArg(a, 4, true);
  return format;
}

// The number a format function writes: Null and texts that are no
// numbers are type mismatches.
double FormatNumberArg(const Variant& argument)
{
  const Variant value = ValueArg(argument);
  if (value.IsNull())
    RaiseRuntimeError(reTypeMismatch);
  return ToDouble(value);
}

// Formats the absolute value and adds the sign last, so that it stands outside prefix and suffix:
// -1234.5 with "$" gives "($1,234.50)" or "-$1,234.50".
std::string WriteNumber(double number, const TNumberFormat& format, std::string_view prefix, std::string_view suffix)
{
  // The first call only measures the text. The second writes it, and its extra byte is for the
  // terminator, which lands on the string's own.
  std::string digits(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", format.Decimals, std::fabs(number))),
                     '\0');
  std::snprintf(digits.data(), digits.size() + 1, "%.*f", format.Decimals, std::fabs(number));
  // A negative number whose written digits are all zero loses its sign: -0.001 with 2 decimals is
  // "0.00".
  const bool negative = number < 0 && digits.find_first_not_of("0.") != std::string::npos;
  std::size_t point = digits.find('.');
  if (point == std::string::npos)
    point = digits.size();
  // Goes from the decimal point to the left, so earlier insertions don't move later ones:
  // "1234567.00" has its point at 7 and gets commas at 4 and then at 1.
  if (format.Grouping)
    for (std::size_t pos = point; pos > 3; pos -= 3)
      digits.insert(pos - 3, ",");
  // Without decimals there is no "0." to match, so a plain "0" keeps its digit.
  if (!format.LeadingZero && digits.starts_with("0."))
    digits.erase(0, 1);
  std::string text = std::string(prefix) + digits + std::string(suffix);
  if (!negative)
    return text;
  return format.Parentheses ? "(" + text + ")" : "-" + text;
}

Variant FnFormatNumber(TRuntime&, TArgs a)
{
  const double number = FormatNumberArg(a[0]);
  return Variant(WriteNumber(number, FormatArgs(a, false), "", ""));
}

Variant FnFormatCurrency(TRuntime&, TArgs a)
{
  const double number = FormatNumberArg(a[0]);
  return Variant(WriteNumber(number, FormatArgs(a, true), "$", ""));
}

Variant FnFormatPercent(TRuntime&, TArgs a)
{
  const double number = FormatNumberArg(a[0]);
  // Scaled before rounding, so the decimals apply to the percentage: 0.12345 is rounded as 12.345.
  return Variant(WriteNumber(number * 100, FormatArgs(a, false), "", "%"));
}

Variant FnFormatDateTime(TRuntime&, TArgs a)
{
  const Variant value = ValueArg(a[0]);
  if (value.IsNull())
    RaiseRuntimeError(reTypeMismatch);
  const TDateTime date = ToDate(value);
  const std::int32_t format = HasArg(a, 1) ? IntArg(a[1]) : 0;
  // The range must be checked before the number is cast to TDateFormat.
  if (format < 0 || format > 4)
    RaiseRuntimeError(reInvalidCall);
  return Variant(DateText(date, static_cast<TDateFormat>(format)));
}

constexpr TBuiltin FormatBuiltinTable[] = {
  {"formatcurrency", 1, 5, FnFormatCurrency},
  {"formatdatetime", 1, 2, FnFormatDateTime},
  {"formatnumber", 1, 5, FnFormatNumber},
  {"formatpercent", 1, 5, FnFormatPercent},
};

} // namespace

std::span<const TBuiltin> FormatBuiltins()
{
  return FormatBuiltinTable;
}

} // namespace Kavlo::VBScript
