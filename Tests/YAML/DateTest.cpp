/*
 * Checks the conversion between ISO 8601 text and TDateTime in both directions, for UTC and for
 * local time. Expected moments are built by At and compared through ExpectSameMoment, while error
 * texts and written strings are compared exactly. Results that depend on the local zone are
 * computed while a TScopedTimeZone is alive, so the scope has to be declared before the
 * conversions it governs.
 */
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Utils.h"

#include "Support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;
using Kavlo::Testing::TScopedTimeZone;

namespace {

// A TDateTime counts days, so the time of day is a fraction added to the date: 12:00 adds 0.5.
TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
  return Kavlo::Platform::EncodeDate(year, month, day) + Kavlo::Platform::EncodeTime(hour, minute, second, ms);
}

void ExpectSameMoment(TDateTime actual, TDateTime expected, const char* text)
{
  // A day has 86400000 milliseconds, so the tolerance is half a millisecond. Rounding in the day
  // fractions passes, while a result one millisecond off fails.
  EXPECT_NEAR(actual, expected, 0.5 / 86400000.0) << text;
}

// Central European time: UTC+1 in winter, UTC+2 in summer; needs no zone files.
constexpr const char* CentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace

TEST(YAMLDates, ISO8601TextToUTC)
{
  for (const char* zone : {"UTC", CentralEurope}) {
    const TScopedTimeZone scope(zone);
    struct TCase
    {
      const char* Text;
      TDateTime Expected;
    };
    // Offsets are subtracted to reach UTC: 10:20:30-05:00 becomes 15:20:30, and 21:59:43.10 -5
    // passes midnight to 02:59:43.100 on the 15th. A text without an offset is local, so
    // "20240115" means 23:00 UTC on the 14th in the Central European zone and midnight in UTC.
    const TCase cases[] = {
      {"2024-01-15T10:20:30Z", At(2024, 1, 15, 10, 20, 30)},
      {"2024-01-15T10:20:30.5Z", At(2024, 1, 15, 10, 20, 30, 500)},
      {"2024-01-15T10:20:30-05:00", At(2024, 1, 15, 15, 20, 30)},
      {"2024-01-15t10:20:30+0130", At(2024, 1, 15, 8, 50, 30)},
      {"20240115", At(2024, 1, 15) - Kavlo::Platform::LocalUtcOffsetMinutes(At(2024, 1, 15)) / 1440.0},
      {"2001-12-14 21:59:43.10 -5", At(2001, 12, 15, 2, 59, 43, 100)},
    };
    for (const TCase& c : cases)
      ExpectSameMoment(TYAMLDateUtils::ISO8601StrToUTCDateTime(c.Text), c.Expected, c.Text);
    EXPECT_EQ(TYAMLDateUtils::ISO8601StrToUTCDateTime(""), 0);
  }
}

TEST(YAMLDates, ISO8601TextToLocalTime)
{
  {
    const TScopedTimeZone scope("UTC");
    ExpectSameMoment(TYAMLDateUtils::ISO8601StrToLocalDateTime("2024-07-01T12:00:00Z"), At(2024, 7, 1, 12), "UTC");
  }
  const TScopedTimeZone scope(CentralEurope);
  ExpectSameMoment(TYAMLDateUtils::ISO8601StrToLocalDateTime("2024-07-01T12:00:00Z"), At(2024, 7, 1, 14), "summer");
  // 12:00+02:00 is 10:00 UTC, which is 11:00 in winter.
  ExpectSameMoment(TYAMLDateUtils::ISO8601StrToLocalDateTime("2024-01-01T12:00:00+02:00"), At(2024, 1, 1, 11),
                   "winter");
  ExpectSameMoment(TYAMLDateUtils::ISO8601StrToLocalDateTime("2024-01-01T12:00:00"), At(2024, 1, 1, 12), "none");
  ExpectSameMoment(TYAMLDateUtils::ISO8601StrToUTCDateTime("2024-07-01T12:00:00"), At(2024, 7, 1, 10), "local");
}

TEST(YAMLDates, InvalidTextsRaiseTheirMessages)
{
  struct TCase
  {
    const char* Text;
    const char* Message;
  };
  // Month 13 and hour 25 fail the range check, but 30 February passes it and fails when the date
  // is encoded, hence its different message.
  const TCase cases[] = {
    {"2024-02-30", "Error creating datetime from ISO 8601 string \"2024-02-30\": Invalid argument to date encode"},
    {"2024-13-01", "Invalid date/time values in ISO 8601 string: 2024-13-01"},
    {"2024-01-01T25:00:00Z", "Invalid date/time values in ISO 8601 string: 2024-01-01T25:00:00Z"},
    {"202401", "Invalid ISO 8601 date format: 202401"},
    // Long digit runs and large zone offsets are refused, never overflowed.
    {"2024-01-01T10:00:00+99999999999:00",
     "Invalid date/time values in ISO 8601 string: 2024-01-01T10:00:00+99999999999:00"},
    {"2024-01-01T10:00:00-25:00", "Invalid date/time values in ISO 8601 string: 2024-01-01T10:00:00-25:00"},
    {"99999999999-01-01", "Invalid date/time values in ISO 8601 string: 99999999999-01-01"},
  };
  for (const TCase& c : cases) {
    try {
      TYAMLDateUtils::ISO8601StrToUTCDateTime(c.Text);
      ADD_FAILURE() << c.Text;
    } catch (const Kavlo::Exception& error) {
      EXPECT_EQ(error.Message(), c.Message);
    }
  }
}

TEST(YAMLDates, DateTimeToISO8601Text)
{
  EXPECT_EQ(TYAMLDateUtils::UTCDateToISO8601Str(At(2024, 1, 15, 10, 20, 30)), "2024-01-15T10:20:30Z");
  // Milliseconds are padded to three digits and left out when zero.
  EXPECT_EQ(TYAMLDateUtils::UTCDateToISO8601Str(At(2024, 1, 15, 10, 20, 30, 7)), "2024-01-15T10:20:30.007Z");
  EXPECT_EQ(TYAMLDateUtils::UTCDateToISO8601Str(0), "");
  {
    const TScopedTimeZone scope("UTC");
    // With a zero offset, local text carries neither "Z" nor "+00:00".
    EXPECT_EQ(TYAMLDateUtils::LocalDateToISO8601Str(At(2024, 7, 1, 12)), "2024-07-01T12:00:00");
  }
  const TScopedTimeZone scope(CentralEurope);
  EXPECT_EQ(TYAMLDateUtils::LocalDateToISO8601Str(At(2024, 7, 1, 12)), "2024-07-01T12:00:00+02:00");
  EXPECT_EQ(TYAMLDateUtils::LocalDateToISO8601Str(At(2024, 1, 1, 12)), "2024-01-01T12:00:00+01:00");
  const TDateTime local = At(2024, 3, 9, 8, 5, 1, 250);
  ExpectSameMoment(TYAMLDateUtils::ISO8601StrToLocalDateTime(TYAMLDateUtils::LocalDateToISO8601Str(local)), local,
                   "round trip");
}
