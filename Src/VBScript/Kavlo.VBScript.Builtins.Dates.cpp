// The built-in functions over dates and times. A date is the OLE day count
// from 30 December 1899 with the time as its fraction; before that day the
// fraction still counts forward from midnight, so arithmetic runs on a
// linear form where every day is one unit.
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"

#include "Platform/Kavlo.Platform.DateTime.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.DateParts.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <cmath>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

using TArgs = TBuiltinArgs;

// Turns a linear date back into the OLE form and raises an invalid call when it falls outside the
// years a date can have. Functions that compute a date return through here.
Variant DateResult(double linear)
{
  const TDateTime date = FromLinearDate(linear);
  // The upper limit is open and one day past MaxDate, so times during the last day still pass. The
  // negated form refuses a NaN too.
  if (!(date >= MinDate && date < MaxDate + 1))
    RaiseRuntimeError(reInvalidCall);
  return Variant::FromDate(date);
}

// A date argument in linear form (13 where it is no date).
double LinearArg(const Variant& value)
{
  // The two forms differ only before day zero: the OLE value -1.25 is 06:00 on 29 December 1899
  // and becomes -0.75, that is day -1 plus a quarter.
  return ToLinearDate(ToDate(ValueArg(value)));
}

// Year, Month ... Second: Null gives Null.
template <int TDateFields::*Field>
Variant DateField(TRuntime&, TArgs a)
{
  if (a[0].IsNull())
    return a[0];
  // The template's member pointer picks the field, so one body serves all the single-part
  // functions.
  return Variant(static_cast<std::int16_t>(SplitDate(LinearArg(a[0])).*Field));
}

Variant FnNow(TRuntime&, TArgs)
{
  return Variant::FromDate(Platform::Now());
}
Variant FnDate(TRuntime&, TArgs)
{
  return Variant::FromDate(Platform::Date());
}
Variant FnTime(TRuntime&, TArgs)
{
  return Variant::FromDate(Platform::Time());
}

Variant FnTimer(TRuntime&, TArgs)
{
  // The time is a fraction of a day, so noon, 0.5, gives 43200 seconds.
  return Variant(static_cast<float>(Platform::Time() * 86400.0));
}

Variant FnDateSerial(TRuntime&, TArgs a)
{
  std::int32_t year = IntArg(a[0]);
  const std::int32_t month = IntArg(a[1]);
  const std::int32_t day = IntArg(a[2]);
  // Years of one or two digits are placed in a century: 29 becomes 2029 and 30 becomes 1930.
  // Negative years and those from 100 on stay as given.
  if (year >= 0 && year < 30)
    year += 2000;
  else if (year >= 30 && year < 100)
    year += 1900;
  // The day is added as an offset from the first of the month, so it may lie outside the month:
  // day 0 of March 2024 gives 29 February 2024.
  return DateResult(static_cast<double>(DayNumber(year, month, 1)) + (day - 1));
}

Variant FnTimeSerial(TRuntime&, TArgs a)
{
  // The sum is made in double, so large parts cannot overflow an integer. Parts may exceed their
  // usual range: 1 hour and 90 minutes make 9000 seconds, which is 02:30.
  const double seconds = IntArg(a[0]) * 3600.0 + IntArg(a[1]) * 60.0 + IntArg(a[2]);
  return DateResult(seconds / 86400.0);
}

// The text of DateValue and TimeValue: a text that reads as a date, or a date.
double DateOrTextArg(const Variant& value)
{
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  if (value.VarType() == varDate)
    return ToLinearDate(value.AsDouble());
  TDateTime date;
  const std::string* text = value.TextData();
  // A number is refused here as well, since it holds no text.
  if (!text || !TryTextToDate(*text, date))
    RaiseRuntimeError(reTypeMismatch);
  return ToLinearDate(date);
}

Variant FnDateValue(TRuntime&, TArgs a)
{
  // Rounding down on the linear form keeps the right day before day zero too: -0.75 gives -1,
  // where cutting off the fraction would give 0, the next day.
  return DateResult(std::floor(DateOrTextArg(a[0])));
}

Variant FnTimeValue(TRuntime&, TArgs a)
{
  const double linear = DateOrTextArg(a[0]);
  // What is left after rounding down is never negative: -0.75 - (-1) = 0.25, which is 06:00.
  return DateResult(linear - std::floor(linear));
}

Variant FnWeekday(TRuntime&, TArgs a)
{
  const int firstDay = FirstDayArg(a, 1);
  if (a[0].IsNull())
    return a[0];
  return Variant(static_cast<std::int16_t>(WeekdayOf(DayOf(LinearArg(a[0])), firstDay)));
}

Variant FnWeekdayName(TRuntime&, TArgs a)
{
  const std::int32_t day = IntArg(a[0]);
  const bool abbreviate = HasArg(a, 1) && ToBoolean(a[1]);
  const int firstDay = FirstDayArg(a, 2);
  if (day < 1 || day > 7)
    RaiseRuntimeError(reInvalidCall);
  // Shifts the position in the week to a day counted from Sunday as 1. With Monday (2) as first
  // day, day 1 gives 2, Monday, and day 7 wraps round to 1, Sunday.
  return Variant(DayName((day - 1 + firstDay - 1) % 7 + 1, abbreviate));
}

Variant FnMonthName(TRuntime&, TArgs a)
{
  const bool abbreviate = HasArg(a, 1) && ToBoolean(a[1]);
  const std::int32_t month = IntArg(a[0]);
  if (month < 1 || month > 12)
    RaiseRuntimeError(reInvalidCall);
  return Variant(MonthName(month, abbreviate));
}

Variant FnDateAdd(TRuntime&, TArgs a)
{
  const TDateInterval interval = IntervalArg(a[0]);
  // The fraction is dropped toward zero, so 1.9 adds 1 and -1.9 takes away 1.
  const double number = std::trunc(ToDouble(a[1]));
  // Any larger count leaves the years a date can have.
  if (!(std::fabs(number) <= 1e9))
    RaiseRuntimeError(reInvalidCall);
  // Tested after the count, so a count out of range raises its error even when the date is Null.
  if (a[2].IsNull())
    return a[2];
  return DateResult(AddInterval(LinearArg(a[2]), interval, number));
}

Variant FnDateDiff(TRuntime&, TArgs a)
{
  const TDateInterval interval = IntervalArg(a[0]);
  const int firstDay = FirstDayArg(a, 3);
  FirstWeekArg(a, 4);
  if (a[1].IsNull() || a[2].IsNull())
    return Variant::Null();
  const double difference = IntervalsBetween(LinearArg(a[1]), LinearArg(a[2]), interval, firstDay);
  // A difference too large for 32 bits stays a Double, as the cast below would be undefined for
  // it. Counted in seconds, this happens after about 68 years.
  if (std::fabs(difference) > 2147483647.0)
    return Variant(difference);
  return Variant(static_cast<std::int32_t>(difference));
}

Variant FnDatePart(TRuntime&, TArgs a)
{
  const TDateInterval interval = IntervalArg(a[0]);
  const int firstDay = FirstDayArg(a, 2);
  const int firstWeek = FirstWeekArg(a, 3);
  if (a[1].IsNull())
    return a[1];
  return Variant(static_cast<std::int16_t>(DatePartOf(LinearArg(a[1]), interval, firstDay, firstWeek)));
}

constexpr TBuiltin DateBuiltinTable[] = {
  {"date", 0, 0, FnDate},
  {"dateadd", 3, 3, FnDateAdd},
  {"datediff", 3, 5, FnDateDiff},
  {"datepart", 2, 4, FnDatePart},
  {"dateserial", 3, 3, FnDateSerial},
  {"datevalue", 1, 1, FnDateValue},
  {"day", 1, 1, DateField<&TDateFields::Day>},
  {"hour", 1, 1, DateField<&TDateFields::Hour>},
  {"minute", 1, 1, DateField<&TDateFields::Minute>},
  {"month", 1, 1, DateField<&TDateFields::Month>},
  {"monthname", 1, 2, FnMonthName},
  {"now", 0, 0, FnNow},
  {"second", 1, 1, DateField<&TDateFields::Second>},
  {"time", 0, 0, FnTime},
  {"timer", 0, 0, FnTimer},
  {"timeserial", 3, 3, FnTimeSerial},
  {"timevalue", 1, 1, FnTimeValue},
  {"weekday", 1, 2, FnWeekday},
  {"weekdayname", 1, 3, FnWeekdayName},
  {"year", 1, 1, DateField<&TDateFields::Year>},
};

} // namespace

std::span<const TBuiltin> DateBuiltins()
{
  return DateBuiltinTable;
}

} // namespace Kavlo::VBScript
