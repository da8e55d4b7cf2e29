/*
 * Pins down two readers that look for a time stamp anywhere in a text. One gives the moment in UTC
 * as a date, the other the time of day in milliseconds. Both give 0 when nothing matches, but the
 * date reader raises when a stamp matches and its moment is impossible.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.TimeStamps.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kavlo;
using Kavlo::Platform::EncodeDateTime;

TEST(StrUTCDateToDateTime, ReadsTheFirstTimeStamp)
{
  // The offset is subtracted to reach UTC: 03:04:05+02:00 is 01:04:05. Fraction digits after the
  // third are dropped, and .5 means 500 ms. A stamp needs its T, a fraction and a zone to match,
  // and in 12024-01-02 the match starts at the second digit.
  const std::vector<std::pair<const char*, TDateTime>> cases = {
    {"2024-01-02T03:04:05.123+00:00", EncodeDateTime(2024, 1, 2, 3, 4, 5, 123)},
    {"2024-01-02T03:04:05.5Z", EncodeDateTime(2024, 1, 2, 3, 4, 5, 500)},
    {"2024-01-02T03:04:05.123456Z", EncodeDateTime(2024, 1, 2, 3, 4, 5, 123)},
    {"2024-01-02T03:04:05.000+02:00", EncodeDateTime(2024, 1, 2, 1, 4, 5, 0)},
    {"2024-01-02T03:04:05.000-05:30", EncodeDateTime(2024, 1, 2, 8, 34, 5, 0)},
    {"2024-01-02T00:30:00.0+01:00", EncodeDateTime(2024, 1, 1, 23, 30, 0, 0)},
    {"2024-01-02T00:00:00.0+30:00", EncodeDateTime(2023, 12, 31, 18, 0, 0, 0)},
    {"0001-01-01T00:30:00.0+00:30", EncodeDateTime(1, 1, 1, 0, 0, 0, 0)},
    {"1850-06-01T10:00:00.0+02:00", EncodeDateTime(1850, 6, 1, 8, 0, 0, 0)},
    {"1899-12-30T01:00:00.0+02:00", EncodeDateTime(1899, 12, 29, 23, 0, 0, 0)},
    {"1899-12-29T23:00:00.0-02:00", EncodeDateTime(1899, 12, 30, 1, 0, 0, 0)},
    {"created 12024-01-02T03:04:05.1Z and 2025-01-01T00:00:00.0Z", EncodeDateTime(2024, 1, 2, 3, 4, 5, 100)},
    {"2024-01-02T03:04:05Z", 0},
    {"2024-01-02T03:04:05.1", 0},
    {"2024-01-02 03:04:05.1Z", 0},
    {"", 0},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_DOUBLE_EQ(StrUTCDateToDateTime(text), expected) << text;
}

// Impossible parts, and offsets that move the moment out of the years a
// date can hold (they used to give dates that could not be written).
TEST(StrUTCDateToDateTime, RejectsImpossiblePartsAndMomentsOutOfRange)
{
  // The message quotes the matched stamp alone, without the "at " before it. Offsets of any length
  // match and are then refused by range; two rows miss years 1 and 9999 by a single minute.
  const std::pair<const char*, const char*> cases[] = {
    {"at 2024-02-30T03:04:05.1Z", "'2024-02-30T03:04:05.1Z' is not a valid time stamp"},
    {"2024-01-02T00:00:00.0+1000000000:00", "'2024-01-02T00:00:00.0+1000000000:00' is not a valid time stamp"},
    {"2024-01-02T00:00:00.0-99999999999:00", "'2024-01-02T00:00:00.0-99999999999:00' is not a valid time stamp"},
    {"0001-01-01T00:00:00.0+00:01", "'0001-01-01T00:00:00.0+00:01' is not a valid time stamp"},
    {"9999-12-31T23:59:59.999-00:01", "'9999-12-31T23:59:59.999-00:01' is not a valid time stamp"},
    {"0444-01-15T10:20:30.125+02:0222222222220",
     "'0444-01-15T10:20:30.125+02:0222222222220' is not a valid time stamp"},
  };
  for (const auto& [text, message] : cases) {
    try {
      StrUTCDateToDateTime(text);
      ADD_FAILURE() << text;
    } catch (const Platform::EConvertError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(StrUTCTimeToTime, CountsMilliseconds)
{
  // 1 h 2 min 3 s is 3723000 ms and .4 adds 400. The fraction .0625 is cut to 62 ms. A missing
  // fraction or a one-digit hour means no match.
  EXPECT_EQ(StrUTCTimeToTime("01:02:03.4"), 3723400);
  EXPECT_EQ(StrUTCTimeToTime("took 00:00:01.0625 s"), 1062);
  EXPECT_EQ(StrUTCTimeToTime("2024-01-02T10:00:00.25Z"), 36000250);
  EXPECT_EQ(StrUTCTimeToTime("01:02:03"), 0);
  EXPECT_EQ(StrUTCTimeToTime("1:02:03.4"), 0);
}
