/*
 * Turns stored dates into a linear day count and back, and does the calendar arithmetic, week
 * numbering and English formatting on that count. A stored date comes in through ToLinearDate,
 * which checks its range, and goes back through FromLinearDate; the functions between them expect
 * the linear form. Fields and day numbers come from the same rounding to whole seconds, so they
 * agree for one value. No state is kept between calls.
 */
#include "VBScript/Kavlo.VBScript.DateParts.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <cmath>
#include <string>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
  // The year is counted from March, which puts the leap day last: January and February belong to
  // the year before.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Month lengths from March on follow a pattern of 153 days in five months: 1 March gives day 0,
  // 1 January (153 * 10 + 2) / 5 = 306.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era of 400 years has 146097 days; 719468 days lie between 1 March of year 0 and 1 January
  // 1970.
  return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, with the same years from March.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // Takes the leap days out before dividing by 365. The era's last day, 146096, gives (146096 -
  // 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

constexpr std::int64_t EpochOffset = 25569; // days from 30 December 1899 to 1 January 1970

// Rounds down where C++ division rounds toward zero: -1 by 7 gives -1, not 0. Days and seconds
// before day 0 need this to fall into the right unit.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Seconds of a linear date, rounded to the nearest.
std::int64_t SecondsOf(double linear)
{
  // Many times of day have no exact binary fraction, so cutting off instead of rounding could turn
  // 2:30:00 into 2:29:59.
  return std::llround(linear * 86400.0);
}

// The first day of week 1 of a year.
std::int64_t FirstWeekStart(int year, int firstDay, int firstWeek)
{
  const std::int64_t january1 = DayNumber(year, 1, 1);
  const int offset = WeekdayOf(january1, firstDay) - 1; // days of the week before 1 January
  const std::int64_t weekStart = january1 - offset;
  // 1 January 2026 is a Thursday. With weeks from Sunday, offset is 4 and only 3 days of that week
  // lie in the year, so rule 2 starts on 4 January; with weeks from Monday, offset is 3 and it
  // starts on 29 December.
  if ((firstWeek == 2 && 7 - offset < 4) || (firstWeek == 3 && offset != 0))
    return weekStart + 7;
  return weekStart;
}

} // namespace

double ToLinearDate(TDateTime date)
{
  // The negated test also catches NaN. The extra day at each end leaves room for the time: noon on
  // the first day is stored as -657434.5.
  if (!(date >= MinDate - 1 && date <= MaxDate + 1))
    RaiseRuntimeError(reOverflow);
  const double day = std::trunc(date);
  // A stored -1.25 is 6:00 on the day before day 0: day -1 plus 0.25 gives -0.75.
  return day + std::fabs(date - day);
}

TDateTime FromLinearDate(double linear)
{
  // floor, not trunc, keeps the time counting forward: -0.75 splits into day -1 and 0.25, stored
  // as -1.25.
  const double day = std::floor(linear);
  const double time = linear - day;
  return day < 0 ? day - time : day + time;
}

TDateFields SplitDate(double linear)
{
  // Rounding comes before the split, so a time just short of midnight moves to 0:00:00 of the next
  // day instead of showing an hour of 24.
  const std::int64_t seconds = SecondsOf(linear);
  const std::int64_t day = FloorDiv(seconds, 86400);
  const std::int64_t time = seconds - day * 86400;
  TDateFields fields;
  CivilFromDays(day - EpochOffset, fields.Year, fields.Month, fields.Day);
  fields.Hour = static_cast<int>(time / 3600);
  fields.Minute = static_cast<int>(time / 60 % 60);
  fields.Second = static_cast<int>(time % 60);
  return fields;
}

std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day)
{
  // Brings the month into the 1..12 that DaysFromCivil expects: month 14 of 2024 becomes February
  // 2025, month 0 becomes December of the year before.
  year += FloorDiv(month - 1, 12);
  month = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
  // The day is added to the first of the month, so it may lie outside the month: day 0 is the last
  // day of the month before.
  return DaysFromCivil(year, month, 1) + EpochOffset + day - 1;
}

std::int64_t DayOf(double linear)
{
  return FloorDiv(SecondsOf(linear), 86400);
}

int WeekdayOf(std::int64_t day, int firstDay)
{
  // Day 0 was a Saturday.
  const std::int64_t sundayBased = (day + 6) - FloorDiv(day + 6, 7) * 7; // 0 = Sunday
  // Adding 7 keeps the remainder from going negative: a Sunday with weeks from Saturday gives (0 -
  // 6 + 7) % 7 + 1 = 2.
  return static_cast<int>((sundayBased - (firstDay - 1) + 7) % 7) + 1;
}

TDateInterval IntervalArg(const Variant& value)
{
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  const std::string name = FoldName(ToText(value));
  static constexpr std::pair<const char*, TDateInterval> Names[] = {
    {"yyyy", TDateInterval::diYear},   {"q", TDateInterval::diQuarter}, {"m", TDateInterval::diMonth},
    {"y", TDateInterval::diDayOfYear}, {"d", TDateInterval::diDay},     {"w", TDateInterval::diWeekday},
    {"ww", TDateInterval::diWeek},     {"h", TDateInterval::diHour},    {"n", TDateInterval::diMinute},
    {"s", TDateInterval::diSecond},
  };
  for (const auto& [text, interval] : Names)
    if (name == text)
      return interval;
  RaiseRuntimeError(reInvalidCall);
}

int FirstDayArg(std::span<Variant> args, std::size_t index)
{
  if (index >= args.size())
    return 1;
  // The conversion raises its own errors first, such as 94 for Null, and rounds half to even
  // before the range is checked.
  const std::int32_t day = ToLong(args[index]);
  if (day < 0 || day > 7)
    RaiseRuntimeError(reInvalidCall);
  return day == 0 ? 1 : day;
}

int FirstWeekArg(std::span<Variant> args, std::size_t index)
{
  if (index >= args.size())
    return 1;
  const std::int32_t week = ToLong(args[index]);
  if (week < 0 || week > 3)
    RaiseRuntimeError(reInvalidCall);
  return week == 0 ? 1 : week;
}

double AddInterval(double linear, TDateInterval interval, double number)
{
  switch (interval) {
  case TDateInterval::diYear:
  case TDateInterval::diQuarter:
  case TDateInterval::diMonth: {
    const double months = interval == TDateInterval::diYear ? number * 12
      : interval == TDateInterval::diQuarter                ? number * 3
                                                            : number;
    const TDateFields fields = SplitDate(linear);
    const auto month = static_cast<std::int64_t>(fields.Month + months);
    const std::int64_t first = DayNumber(fields.Year, month, 1);
    // DayNumber carries month 13 into the next January, so the difference gives the month's length
    // in December too.
    const std::int64_t next = DayNumber(fields.Year, month + 1, 1);
    // A day the target month lacks becomes its last day: 31 January 2024 plus one month is 29
    // February.
    const std::int64_t day = first + std::min<std::int64_t>(fields.Day, next - first) - 1;
    return static_cast<double>(day) + (linear - std::floor(linear));
  }
  // All three add plain days, although IntervalsBetween counts diWeekday in spans of seven days.
  case TDateInterval::diDayOfYear:
  case TDateInterval::diDay:
  case TDateInterval::diWeekday:
    return linear + number;
  case TDateInterval::diWeek:
    return linear + number * 7;
  // Fractions can be added directly because linear time counts forward on both sides of day 0.
  case TDateInterval::diHour:
    return linear + number / 24;
  case TDateInterval::diMinute:
    return linear + number / 1440;
  case TDateInterval::diSecond:
    return linear + number / 86400;
  }
  return linear;
}

// Counts calendar boundaries crossed, not elapsed time, except for diWeekday: 31 December to 1
// January is one year.
double IntervalsBetween(double from, double to, TDateInterval interval, int firstDay)
{
  const TDateFields a = SplitDate(from);
  const TDateFields b = SplitDate(to);
  switch (interval) {
  case TDateInterval::diYear:
    return b.Year - a.Year;
  case TDateInterval::diQuarter:
    return (b.Year * 4 + (b.Month - 1) / 3) - (a.Year * 4 + (a.Month - 1) / 3);
  case TDateInterval::diMonth:
    return (b.Year * 12 + b.Month) - (a.Year * 12 + a.Month);
  case TDateInterval::diDayOfYear:
  case TDateInterval::diDay:
    return static_cast<double>(DayOf(to) - DayOf(from));
  case TDateInterval::diWeekday:
    // Whole spans of seven days, cut toward zero: six days give 0 in either direction.
    return static_cast<double>((DayOf(to) - DayOf(from)) / 7);
  case TDateInterval::diWeek: {
    // Both dates move back to the start of their week, so the difference is a multiple of 7:
    // Saturday to the next day gives 1 with weeks from Sunday.
    const std::int64_t fromStart = DayOf(from) - (WeekdayOf(DayOf(from), firstDay) - 1);
    const std::int64_t toStart = DayOf(to) - (WeekdayOf(DayOf(to), firstDay) - 1);
    return static_cast<double>((toStart - fromStart) / 7);
  }
  case TDateInterval::diHour:
    return static_cast<double>(FloorDiv(SecondsOf(to), 3600) - FloorDiv(SecondsOf(from), 3600));
  case TDateInterval::diMinute:
    return static_cast<double>(FloorDiv(SecondsOf(to), 60) - FloorDiv(SecondsOf(from), 60));
  case TDateInterval::diSecond:
    return static_cast<double>(SecondsOf(to) - SecondsOf(from));
  }
  return 0;
}

int DatePartOf(double linear, TDateInterval interval, int firstDay, int firstWeek)
{
  const TDateFields fields = SplitDate(linear);
  const std::int64_t day = DayOf(linear);
  switch (interval) {
  case TDateInterval::diYear:
    return fields.Year;
  case TDateInterval::diQuarter:
    return (fields.Month - 1) / 3 + 1;
  case TDateInterval::diMonth:
    return fields.Month;
  case TDateInterval::diDayOfYear:
    return static_cast<int>(day - DayNumber(fields.Year, 1, 1) + 1);
  case TDateInterval::diDay:
    return fields.Day;
  case TDateInterval::diWeekday:
    return WeekdayOf(day, firstDay);
  case TDateInterval::diWeek: {
    int year = fields.Year;
    std::int64_t start = FirstWeekStart(year, firstDay, firstWeek);
    // Days before week 1 continue the previous year's count. With weeks from Sunday and rule 2, 1
    // January 2027 comes before 3 January, so it counts from 4 January 2026: 362 / 7 + 1 = 52.
    if (day < start)
      start = FirstWeekStart(--year, firstDay, firstWeek);
    return static_cast<int>((day - start) / 7 + 1);
  }
  case TDateInterval::diHour:
    return fields.Hour;
  case TDateInterval::diMinute:
    return fields.Minute;
  case TDateInterval::diSecond:
    return fields.Second;
  }
  return 0;
}

namespace {

// Sunday comes first to match weekday 1; DayName and MonthName index these tables without a check,
// so their numbers must be in range.
constexpr const char* DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};

std::string ShortDate(const TDateFields& fields)
{
  return std::to_string(fields.Month) + "/" + std::to_string(fields.Day) + "/" + std::to_string(fields.Year);
}

std::string TwoDigits(int value)
{
  return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string LongTime(const TDateFields& fields)
{
  // Hours 0 and 12 both show as 12; the AM or PM tells them apart.
  const int hour = fields.Hour % 12 == 0 ? 12 : fields.Hour % 12;
  return std::to_string(hour) + ":" + TwoDigits(fields.Minute) + ":" + TwoDigits(fields.Second) +
    (fields.Hour < 12 ? " AM" : " PM");
}

} // namespace

std::string DayName(int weekday, bool abbreviate)
{
  const std::string name = DayNames[weekday - 1];
  return abbreviate ? name.substr(0, 3) : name;
}

std::string MonthName(int month, bool abbreviate)
{
  const std::string name = MonthNames[month - 1];
  return abbreviate ? name.substr(0, 3) : name;
}

std::string DateText(TDateTime date, TDateFormat format)
{
  const double linear = ToLinearDate(date);
  const TDateFields fields = SplitDate(linear);
  switch (format) {
  case TDateFormat::dfGeneral: {
    // Day 0 stands for a time without a date, so 0.5 shows only "12:00:00 PM". A value of 0 has
    // neither part and shows as "12:00:00 AM".
    const bool hasDay = DayOf(linear) != 0;
    const bool hasTime = fields.Hour != 0 || fields.Minute != 0 || fields.Second != 0;
    if (hasDay && hasTime)
      return ShortDate(fields) + " " + LongTime(fields);
    return hasDay ? ShortDate(fields) : LongTime(fields);
  }
  case TDateFormat::dfLongDate:
    return DayName(WeekdayOf(DayOf(linear), 1), false) + ", " + MonthName(fields.Month, false) + " " +
      std::to_string(fields.Day) + ", " + std::to_string(fields.Year);
  case TDateFormat::dfShortDate:
    return ShortDate(fields);
  case TDateFormat::dfLongTime:
    return LongTime(fields);
  case TDateFormat::dfShortTime:
    return TwoDigits(fields.Hour) + ":" + TwoDigits(fields.Minute);
  }
  return {};
}

} // namespace Kavlo::VBScript
