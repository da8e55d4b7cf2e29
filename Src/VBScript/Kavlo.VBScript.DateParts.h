#pragma once

#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <span>
#include <string>

// The calendar arithmetic of the date functions. They work on the linear
// form of a date: days since 30 December 1899 plus the time of day as a
// fraction that always counts forward, also before that day (where the
// OLE form counts the day backward but the time forward).
namespace Kavlo::VBScript {

inline constexpr double MinDate = -657434; // 1 January 100
inline constexpr double MaxDate = 2958465; // 31 December 9999

// Error 6 for a date outside the years 100 to 9999.
double ToLinearDate(Platform::TDateTime date);
Platform::TDateTime FromLinearDate(double linear);

struct TDateFields
{
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

// The fields of a linear date, its time rounded to the second.
TDateFields SplitDate(double linear);
// The day number of a date; months outside 1..12 carry into the year.
std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day);
// The whole day a linear date falls on.
std::int64_t DayOf(double linear);
// 1..7 counted from firstDay (1 = Sunday).
int WeekdayOf(std::int64_t day, int firstDay);

// The date functions' intervals: "yyyy", "q", "m", "y", "d", "w", "ww",
// "h", "n", "s" (any case).
enum class TDateInterval {
  diYear,
  diQuarter,
  diMonth,
  diDayOfYear,
  diDay,
  diWeekday,
  diWeek,
  diHour,
  diMinute,
  diSecond
};

// An interval argument (94 for Null, 5 for an unknown one).
TDateInterval IntervalArg(const Platform::Variant& value);
// The first day of the week argument at index (Sunday when absent or 0;
// 5 outside 0..7).
int FirstDayArg(std::span<Platform::Variant> args, std::size_t index);
// The first week of the year argument at index: 1 the week of 1 January,
// 2 the first with four days, 3 the first full week (1 when absent or 0).
int FirstWeekArg(std::span<Platform::Variant> args, std::size_t index);

double AddInterval(double linear, TDateInterval interval, double number);
// How many interval boundaries lie between two dates (negative backward).
double IntervalsBetween(double from, double to, TDateInterval interval, int firstDay);
int DatePartOf(double linear, TDateInterval interval, int firstDay, int firstWeek);

// FormatDateTime's forms: general ("3/15/2026 2:30:00 PM", without the
// part that is zero), "Sunday, March 15, 2026", "3/15/2026", "2:30:00 PM"
// and "14:30".
enum class TDateFormat { dfGeneral, dfLongDate, dfShortDate, dfLongTime, dfShortTime };

std::string DateText(Platform::TDateTime date, TDateFormat format);
// English day and month names, abbreviated to three letters on request.
std::string DayName(int weekday, bool abbreviate); // 1 = Sunday
std::string MonthName(int month, bool abbreviate);

} // namespace Kavlo::VBScript
