#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>

// The host runtime's date-time: a double counting days since 1899-12-30
// 00:00, local time; the fraction is the time of day. Before that day the
// integer part is negative and the fraction still counts forward from
// midnight in absolute value (-1.25 is 1899-12-29 06:00).
namespace Kavlo::Platform {

using TDateTime = double;

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = 24 * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr std::int64_t MSecsPerDay = std::int64_t{SecsPerDay} * 1000;

// By the Gregorian rules.
KAVLO_API bool IsLeapYear(int year);
// 28..31; 0 for a month outside 1..12.
KAVLO_API int DaysInAMonth(int year, int month);

// Year 1..9999, month 1..12, day 1..length of the month.
// False for parts outside these ranges; never raise.
KAVLO_API bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// Hour 0..23, minute and second 0..59, millisecond 0..999.
KAVLO_API bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time);
// Raise EConvertError "Invalid argument to date encode" / "... time encode".
KAVLO_API TDateTime EncodeDate(int year, int month, int day);
KAVLO_API TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
// Raises as EncodeDate and EncodeTime.
KAVLO_API TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);
// Date plus time, honouring the negative-date rule above.
KAVLO_API TDateTime ComposeDateTime(TDateTime date, TDateTime time);

struct KAVLO_API TDateTimeParts
{
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// The value is rounded to the nearest millisecond first, so 23:59:59.9996
// decodes as midnight of the next day. Values outside years 1..9999 decode
// to zeros.
KAVLO_API TDateTimeParts DecodeDateTime(TDateTime value);
// The date or time parts of DecodeDateTime.
KAVLO_API void DecodeDate(TDateTime value, int& year, int& month, int& day);
KAVLO_API void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// 1 = Sunday .. 7 = Saturday.
KAVLO_API int DayOfWeek(TDateTime value);
// The whole days of the value, and the time of day alone.
KAVLO_API TDateTime DateOf(TDateTime value);
KAVLO_API TDateTime TimeOf(TDateTime value);

// The machine's clock, local time, to the millisecond.
KAVLO_API TDateTime Now();
// The date and the time of day of Now.
KAVLO_API TDateTime Date();
KAVLO_API TDateTime Time();
// The same clock in UTC.
KAVLO_API TDateTime NowUTC();

// Minutes the local zone is ahead of UTC at that local date-time (120 for a
// zone two hours east, negative west of UTC).
KAVLO_API int LocalUtcOffsetMinutes(TDateTime localTime);
// By the local zone's offset at that moment.
KAVLO_API TDateTime LocalToUniversalTime(TDateTime localTime);
KAVLO_API TDateTime UniversalToLocalTime(TDateTime universalTime);

} // namespace Kavlo::Platform
