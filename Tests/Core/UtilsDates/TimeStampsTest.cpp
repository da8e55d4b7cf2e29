#include "Core/Utils/Kavlo.Core.Utils.TimeStamps.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kavlo;
using Kavlo::Platform::EncodeDateTime;

TEST(StrUTCDateToDateTime, ReadsTheFirstTimeStamp)
{
  const std::vector<std::pair<const char*, TDateTime>> cases = {
    {"2024-01-02T03:04:05.123+00:00", EncodeDateTime(2024, 1, 2, 3, 4, 5, 123)},
    {"2024-01-02T03:04:05.5Z", EncodeDateTime(2024, 1, 2, 3, 4, 5, 500)},
    {"2024-01-02T03:04:05.123456Z", EncodeDateTime(2024, 1, 2, 3, 4, 5, 123)},
    {"2024-01-02T03:04:05.000+02:00", EncodeDateTime(2024, 1, 2, 1, 4, 5, 0)},
    {"2024-01-02T03:04:05.000-05:30", EncodeDateTime(2024, 1, 2, 8, 34, 5, 0)},
    {"2024-01-02T00:30:00.0+01:00", EncodeDateTime(2024, 1, 1, 23, 30, 0, 0)},
    {"2024-01-02T00:00:00.0+1000000000:00", EncodeDateTime(2024, 1, 2, 0, 0, 0, 0) - 1000000000.0 / 24},
    {"2024-01-02T00:00:00.0-99999999999:00", EncodeDateTime(2024, 1, 2, 0, 0, 0, 0) + (1 << 30) / 24.0},
    {"created 12024-01-02T03:04:05.1Z and 2025-01-01T00:00:00.0Z", EncodeDateTime(2024, 1, 2, 3, 4, 5, 100)},
    {"2024-01-02T03:04:05Z", 0},
    {"2024-01-02T03:04:05.1", 0},
    {"2024-01-02 03:04:05.1Z", 0},
    {"", 0},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_DOUBLE_EQ(StrUTCDateToDateTime(text), expected) << text;
}

TEST(StrUTCDateToDateTime, RejectsImpossibleParts)
{
  try {
    StrUTCDateToDateTime("at 2024-02-30T03:04:05.1Z");
    FAIL();
  } catch (const Platform::EConvertError& e) {
    EXPECT_STREQ(e.what(), "'2024-02-30T03:04:05.1Z' is not a valid time stamp");
  }
}

TEST(StrUTCTimeToTime, CountsMilliseconds)
{
  EXPECT_EQ(StrUTCTimeToTime("01:02:03.4"), 3723400);
  EXPECT_EQ(StrUTCTimeToTime("took 00:00:01.0625 s"), 1062);
  EXPECT_EQ(StrUTCTimeToTime("2024-01-02T10:00:00.25Z"), 36000250);
  EXPECT_EQ(StrUTCTimeToTime("01:02:03"), 0);
  EXPECT_EQ(StrUTCTimeToTime("1:02:03.4"), 0);
}
