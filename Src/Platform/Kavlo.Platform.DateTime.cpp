/*
 * Converts between calendar dates, clock times and the day-count double, and reads the system
 * clock in local time and UTC. Encoding runs through the validating Try functions, which the
 * raising versions wrap. Decoding goes through ToTimeStamp, which rounds once to whole
 * milliseconds, so the date, time and weekday taken from one value agree. Local clock readings
 * pass through a per-thread cache of the last converted second, while UTC readings are converted
 * each time. Zone offsets come from mktime and are looked up for a local date-time.
 */
#include "Platform/Kavlo.Platform.DateTime.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <cmath>
#include <ctime>

namespace Kavlo::Platform {

namespace {

// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t UnixDateDelta = -25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
  // The year is counted from March, so the leap day falls at its end and January and February
  // belong to the year before.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Days before the month in a March-based year: March gives 0, April (153 * 1 + 2) / 5 = 31, May
  // 61.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // A 400-year era has 146097 days; 719468 moves the zero from 0000-03-01 to 1970-01-01.
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Inverse of DaysFromCivil, by the same March-based eras; day 0 gives 1970-01-01.
constexpr void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
  days += 719468;
  // Subtracting 146096 first makes the truncating division round down for negative days, so
  // dayOfEra stays within 0..146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

// 0001-01-01 and 9999-12-31 relative to 1899-12-30.
constexpr std::int64_t MinDay = DaysFromCivil(1, 1, 1) - UnixDateDelta;
constexpr std::int64_t MaxDay = DaysFromCivil(9999, 12, 31) - UnixDateDelta;

// Whole days and milliseconds of the day, after rounding to the millisecond.
struct TTimeStamp
{
  std::int64_t Days;
  std::int64_t MSecs;
};

TTimeStamp ToTimeStamp(TDateTime value)
{
  // Works on the signed total, so the quotient keeps the sign and the remainder becomes a forward
  // time of day: -1.25 gives -108000000 ms, that is day -1 and 21600000 ms, 06:00.
  const std::int64_t total = std::llround(value * static_cast<double>(MSecsPerDay));
  return {total / MSecsPerDay, std::llabs(total % MSecsPerDay)};
}

// One clock second as a date and the milliseconds of its day up to that second.
struct TSecondParts
{
  TDateTime Date = 0;
  std::int64_t MSecsOfDay = 0;
};

TSecondParts SplitSecond(const std::tm& parts)
{
  // A leap second (tm_sec 60) counts as second 59, which keeps the milliseconds below a full day.
  const int second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  return {EncodeDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
          ((parts.tm_hour * 60LL + parts.tm_min) * 60 + second) * 1000};
}

TDateTime AtMillisecond(const TSecondParts& second, const timespec& now)
{
  return ComposeDateTime(second.Date, static_cast<double>(second.MSecsOfDay + now.tv_nsec / 1000000) / MSecsPerDay);
}

// The zone as the C library knows it since the last tzset.
struct TZoneKey
{
  const char* StandardName = nullptr;
  const char* DaylightName = nullptr;
  long SecondsWest = 0;
  int HasDaylight = 0;

  static TZoneKey Current() { return {tzname[0], tzname[1], timezone, daylight}; }
  bool operator==(const TZoneKey&) const = default;
};

// The local date of the last second a thread asked for: the zone conversion
// runs once per clock second, or again when the zone changed.
struct TLocalSecondCache
{
  time_t Second = 0;
  TZoneKey Zone;
  TSecondParts Parts;
  // Needed because Second 0 is a real clock value and cannot mark an empty cache.
  bool Valid = false;
};

TDateTime LocalFromTimespec(const timespec& now)
{
  thread_local TLocalSecondCache cache;
  const TZoneKey zone = TZoneKey::Current();
  if (!cache.Valid || cache.Second != now.tv_sec || cache.Zone != zone) {
    std::tm parts{};
    localtime_r(&now.tv_sec, &parts);
    // SplitSecond can raise for a year outside 1..9999; the cache is filled only after it returns,
    // so a failed conversion leaves the old entry whole.
    cache.Parts = SplitSecond(parts);
    cache.Second = now.tv_sec;
    // The first conversion of the process reads the zone, so take its key after it.
    cache.Zone = TZoneKey::Current();
    cache.Valid = true;
  }
  return AtMillisecond(cache.Parts, now);
}

TDateTime UniversalFromTimespec(const timespec& now)
{
  std::tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  return AtMillisecond(SplitSecond(parts), now);
}

timespec ClockNow()
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

} // namespace

bool IsLeapYear(int year)
{
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month)
{
  static constexpr int Lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12)
    return 0;
  return month == 2 && IsLeapYear(year) ? 29 : Lengths[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date)
{
  // DaysInAMonth returns 0 for a bad month, so this also rejects months outside 1..12 before the
  // unsigned casts. On failure date stays untouched.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  date =
    static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - UnixDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& time)
{
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 || millisecond < 0 ||
      millisecond >= 1000)
    return false;
  // At most 86399999, so the fraction stays below 1; 06:00 gives 21600000 / 86400000 = 0.25.
  const std::int64_t msecs = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
  time = static_cast<double>(msecs) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date))
    throw EConvertError("Invalid argument to date encode");
  return date;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
  TDateTime time;
  if (!TryEncodeTime(hour, minute, second, millisecond, time))
    throw EConvertError("Invalid argument to time encode");
  return time;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, millisecond));
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
  // On negative dates the fraction grows away from zero: day -1 at 06:00 is -1 - 0.25 = -1.25.
  return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime value)
{
  TDateTimeParts parts;
  if (!std::isfinite(value))
    return parts;
  const TTimeStamp stamp = ToTimeStamp(value);
  // Outside years 1..9999 only the date fields stay zero; the time fields are still filled below.
  if (stamp.Days >= MinDay && stamp.Days <= MaxDay)
    CivilFromDays(stamp.Days + UnixDateDelta, parts.Year, parts.Month, parts.Day);
  const std::int64_t seconds = stamp.MSecs / 1000;
  parts.Hour = static_cast<int>(seconds / 3600);
  parts.Minute = static_cast<int>(seconds / 60 % 60);
  parts.Second = static_cast<int>(seconds % 60);
  parts.Millisecond = static_cast<int>(stamp.MSecs % 1000);
  return parts;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
  const TDateTimeParts parts = DecodeDateTime(value);
  year = parts.Year, month = parts.Month, day = parts.Day;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
  const TDateTimeParts parts = DecodeDateTime(value);
  hour = parts.Hour, minute = parts.Minute, second = parts.Second, millisecond = parts.Millisecond;
}

int DayOfWeek(TDateTime value)
{
  const std::int64_t days = ToTimeStamp(value).Days;
  // Day 0 is a Saturday: (0 + 6) % 7 + 1 = 7. Adding 7 and reducing again keeps earlier days from
  // giving a negative remainder.
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

TDateTime DateOf(TDateTime value)
{
  return static_cast<double>(ToTimeStamp(value).Days);
}

TDateTime TimeOf(TDateTime value)
{
  return static_cast<double>(ToTimeStamp(value).MSecs) / MSecsPerDay;
}

TDateTime Now()
{
  return LocalFromTimespec(ClockNow());
}

TDateTime Date()
{
  // Date and Time each read the clock anew; for a pair that matches across midnight, split one Now
  // result.
  return DateOf(Now());
}

TDateTime Time()
{
  return TimeOf(Now());
}

TDateTime NowUTC()
{
  return UniversalFromTimespec(ClockNow());
}

int LocalUtcOffsetMinutes(TDateTime localTime)
{
  const TDateTimeParts parts = DecodeDateTime(localTime);
  std::tm local{};
  local.tm_year = parts.Year - 1900;
  local.tm_mon = parts.Month - 1;
  local.tm_mday = parts.Day;
  local.tm_hour = parts.Hour;
  local.tm_min = parts.Minute;
  local.tm_sec = parts.Second;
  // -1 lets mktime decide from the zone rules whether daylight saving applies.
  local.tm_isdst = -1;
  mktime(&local); // fills in the offset; it stays 0 when the time cannot be represented
  return static_cast<int>(local.tm_gmtoff / 60);
}

TDateTime LocalToUniversalTime(TDateTime localTime)
{
  return localTime - LocalUtcOffsetMinutes(localTime) / static_cast<double>(MinsPerDay);
}

TDateTime UniversalToLocalTime(TDateTime universalTime)
{
  // The offset belongs to the local time, so look it up where the result lands.
  TDateTime local = universalTime + LocalUtcOffsetMinutes(universalTime) / static_cast<double>(MinsPerDay);
  // Adds the second offset to universalTime, not to local, because the first estimate serves only
  // to find which offset applies.
  return universalTime + LocalUtcOffsetMinutes(local) / static_cast<double>(MinsPerDay);
}

} // namespace Kavlo::Platform
