/*
 * Checks the date-time value, a count of days with the time as its fraction, from encoding and
 * decoding through to its text forms. Expected values are mostly built with EncodeDate and
 * EncodeDateTime, so the first test anchors those to plain numbers that the later ones rest on.
 * Tests that depend on the local zone set it through a scoped object, and those that depend on
 * today's date read it first.
 */
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include "Support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kavlo::Platform;
using Kavlo::Testing::TScopedTimeZone;

namespace {

// Returns the message a parser raises, or "no error" if it accepts the text. The settings are
// passed explicitly because a call through a function pointer cannot use default arguments. An
// exception of another type is not caught and fails the test.
std::string ErrorOf(TDateTime (*parse)(std::string_view, const TFormatSettings&), std::string_view text)
{
  try {
    parse(text, FormatSettings());
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "no error";
}

} // namespace

TEST(DateTime, EncodesDaysSinceTheEpoch)
{
  // Day 0 is 1899-12-30, so 1900-01-01 is day 2; 18:00 adds 18 / 24 = 0.75.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 18, 0, 0, 0), 36526.75);
  // Before the epoch the time still counts forward from midnight.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  // A century year is a leap year only if 400 divides it: 2000 is, 1900 is not.
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(1900, 2), 28);
  EXPECT_EQ(DaysInAMonth(2000, 2), 29);
}

TEST(DateTime, RejectsInvalidParts)
{
  TDateTime value;
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, value));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, value));
  EXPECT_FALSE(TryEncodeDate(2023, 13, 1, value));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, value));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, value));
  try {
    EncodeDate(2023, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
}

TEST(DateTime, DecodesWithMillisecondRounding)
{
  const TDateTimeParts parts = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
  EXPECT_EQ(parts.Year, 2024);
  EXPECT_EQ(parts.Month, 2);
  EXPECT_EQ(parts.Day, 29);
  EXPECT_EQ(parts.Hour, 23);
  EXPECT_EQ(parts.Minute, 59);
  EXPECT_EQ(parts.Second, 58);
  EXPECT_EQ(parts.Millisecond, 999);

  // The fraction lies about 9 microseconds before midnight, so rounding to milliseconds must carry
  // through the day, month and year to 2025-01-01.
  const TDateTimeParts nextDay = DecodeDateTime(EncodeDate(2024, 12, 31) + 0.9999999999);
  EXPECT_EQ(nextDay.Year, 2025);
  EXPECT_EQ(nextDay.Day, 1);
  EXPECT_EQ(nextDay.Hour, 0);

  // The whole part -1 selects 1899-12-29, and the fraction 0.25 counts forward to 06:00 despite
  // the minus sign.
  const TDateTimeParts beforeEpoch = DecodeDateTime(-1.25);
  EXPECT_EQ(beforeEpoch.Day, 29);
  EXPECT_EQ(beforeEpoch.Hour, 6);
  EXPECT_EQ(DayOfWeek(0), 7); // a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 4)), 1);
}

TEST(DateTime, LocalTimeFollowsTheZone)
{
  // In this POSIX notation the sign is reversed: "EET-2" is two hours ahead of UTC, and "EST5"
  // five behind.
  TScopedTimeZone zone("EET-2");
  const TDateTime local = EncodeDateTime(2024, 6, 1, 12, 0, 0, 0);
  EXPECT_EQ(LocalUtcOffsetMinutes(local), 120);
  EXPECT_DOUBLE_EQ(LocalToUniversalTime(local), EncodeDateTime(2024, 6, 1, 10, 0, 0, 0));
  EXPECT_DOUBLE_EQ(UniversalToLocalTime(EncodeDateTime(2024, 6, 1, 10, 0, 0, 0)), local);
  // The two clocks are read one after the other, so a minute of difference is tolerated.
  EXPECT_NEAR(Now() - NowUTC(), 2.0 / 24, 1.0 / MinsPerDay);
}

// The clock remembers its last local second; a zone changed within that
// second must still show at once.
TEST(DateTime, NowFollowsAZoneChangeAtOnce)
{
  // The first zone comes back at the end, so a return to an earlier zone is covered too.
  const struct
  {
    const char* Zone;
    double HoursAhead;
  } zones[] = {{"EET-2", 2}, {"UTC0", 0}, {"EST5", -5}, {"EET-2", 2}};
  for (const auto& [name, hoursAhead] : zones) {
    TScopedTimeZone zone(name);
    // Checked twice, so that both the first reading after the change and a repeated one, likely
    // within the same second, show the new zone.
    EXPECT_NEAR(Now() - NowUTC(), hoursAhead / 24, 1.0 / MinsPerDay) << name;
    EXPECT_NEAR(Now() - NowUTC(), hoursAhead / 24, 1.0 / MinsPerDay) << name;
  }
}

TEST(FormatDateTime, FormatsTheRuntimesLetters)
{
  const TDateTime meeting = EncodeDateTime(1995, 2, 15, 10, 30, 0, 0);
  const TDateTime afternoon = EncodeDateTime(2005, 7, 4, 14, 5, 9, 45);
  const TDateTime midnight = EncodeDate(2005, 7, 4);
  // "mm" means minutes right after an hour and the month elsewhere: "hh mm" gives "14 05", but in
  // "mm 'hh' mm" the quoted hh is plain text and both give 07. An empty format acts as "c", which
  // leaves out the time at midnight. An am/pm marker switches the hour before it to the 12-hour
  // clock, an unclosed quote runs to the end, and unknown letters are copied.
  const std::vector<std::tuple<const char*, TDateTime, const char*>> cases = {
    {"\"The meeting is on \"dddd, mmmm d, yyyy\" at \"hh:mm AM/PM", meeting,
     "The meeting is on Wednesday, February 15, 1995 at 10:30 AM"},
    {"", afternoon, "2005-07-04 14:05:09"},
    {"c", midnight, "2005-07-04"},
    {"c", 0.5, "1899-12-30 12:00:00"},
    {"yyyy-mm-dd hh:nn:ss.zzz", afternoon, "2005-07-04 14:05:09.045"},
    {"YY/M/D h:n:s z", afternoon, "05-7-4 14:5:9 45"},
    {"ddd mmm dddddd", afternoon, "Mon Jul Monday, July 4, 2005"},
    {"ddddd t tt", afternoon, "2005-07-04 14:05 14:05:09"},
    {"h:nn am/pm|hh A/P|h ampm", afternoon, "2:05 pm|02 P|2 PM"},
    {"h am/pm", midnight, "12 am"},
    {"hh mm", afternoon, "14 05"},
    {"mm 'hh' mm", afternoon, "07 hh 07"},
    {"'yyyy' \"mm", afternoon, "yyyy mm"},
    {"q ax", afternoon, "q ax"},
  };
  for (const auto& [format, value, expected] : cases)
    EXPECT_EQ(FormatDateTime(format, value), expected) << format;
  EXPECT_EQ(DateTimeToStr(afternoon), "2005-07-04 14:05:09");
  EXPECT_EQ(DateToStr(afternoon), "2005-07-04");
  EXPECT_EQ(TimeToStr(afternoon), "14:05:09");
}

TEST(StrToDateTime, ReadsTheFixedDateAndTimeForms)
{
  // Digits after the seconds are a decimal fraction, cut rather than rounded to milliseconds: ".5"
  // is 500 and ".1239" is 123. A time alone falls on day 0, and the four-digit year "0001" is
  // taken literally, not moved into a nearby century.
  const std::vector<std::pair<const char*, TDateTime>> cases = {
    {"2024-02-03", EncodeDate(2024, 2, 3)},
    {"2024-2-3 4:05", EncodeDateTime(2024, 2, 3, 4, 5, 0, 0)},
    {" 2024-02-03  04:05:06 ", EncodeDateTime(2024, 2, 3, 4, 5, 6, 0)},
    {"2024-02-03 04:05:06.5", EncodeDateTime(2024, 2, 3, 4, 5, 6, 500)},
    {"2024-02-03 04:05:06.1239", EncodeDateTime(2024, 2, 3, 4, 5, 6, 123)},
    {"2024-02-03 10:30 PM", EncodeDateTime(2024, 2, 3, 22, 30, 0, 0)},
    {"2024-02-03 12:00am", EncodeDate(2024, 2, 3)},
    {"04:05", EncodeTime(4, 5, 0, 0)},
    {"0001-01-01", EncodeDate(1, 1, 1)},
  };
  for (const auto& [text, expected] : cases) {
    TDateTime value = -1;
    EXPECT_TRUE(TryStrToDateTime(text, value)) << text;
    EXPECT_DOUBLE_EQ(value, expected) << text;
  }
  for (const char* text : {"", "abc", "2024-02-30", "2024-13-01", "2024-02-03x", "2024-02-03 25:00",
                           "2024-02-03 13:00 PM", "2024/02/03", "2024-02-03 04:05:"}) {
    TDateTime value;
    EXPECT_FALSE(TryStrToDateTime(text, value)) << text;
  }
  // Each parser names its own kind of value in the message, and the date and time parsers refuse
  // text holding only the other part.
  EXPECT_EQ(ErrorOf(StrToDateTime, "abc"), "'abc' is not a valid date and time");
  EXPECT_EQ(ErrorOf(StrToDate, "04:05"), "'04:05' is not a valid date");
  EXPECT_EQ(ErrorOf(StrToTime, "2024-01-01"), "'2024-01-01' is not a valid time");
}

TEST(StrToDateTime, TwoDigitYearsFallInTheCenturyWindow)
{
  // The window runs from 50 years before the current year to 49 after it, so the test computes its
  // bounds from today instead of expecting 2024. In 2030 it would span 1980 to 2079 and give 2024;
  // in 2080 it would span 2030 to 2129 and give 2124.
  int currentYear, month, day;
  DecodeDate(Date(), currentYear, month, day);
  int year;
  DecodeDate(StrToDate("24-02-03"), year, month, day);
  EXPECT_GE(year, currentYear - 50);
  EXPECT_LT(year, currentYear + 50);
  EXPECT_EQ(year % 100, 24);
  // Two numbers are month and day of the current year.
  DecodeDate(StrToDate("2-3"), year, month, day);
  EXPECT_EQ(year, currentYear);
  EXPECT_EQ(month, 2);
  EXPECT_EQ(day, 3);
}
