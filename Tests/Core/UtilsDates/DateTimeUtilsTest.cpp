/*
 * Pins down strict parsing of dates against a format, together with the format tokenizer, the
 * bounded digit reader, and the ISO 8601 and UTC functions. The parsing tests mostly pass a fixed
 * current year, so that the meaning of a two-digit year does not depend on the day of the run. The
 * output tests set a time zone for the length of a block, because the local offset they expect
 * comes from it.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.DateTime.h"

#include "Support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kavlo;
using Kavlo::Platform::EncodeDate;
using Kavlo::Platform::EncodeDateTime;
using Kavlo::Testing::TScopedTimeZone;

namespace {

// Two-digit years are resolved against this year. With a pivot of 50 the last year of the
// hundred-year window is 2026 + 50 = 2076, so 76 gives 2076 and 77 gives 1977. A pivot of 2010 is
// itself the last year, so 24 gives 1924.
constexpr int CurrentYear = 2026;

struct TExactCase
{
  const char* Text;
  const char* Format;
  int Pivot;
  TDateTime Expected; // -1: the parse fails
};

} // namespace

TEST(TryStrToDateExact, ParsesTextsThatMatchTheFormatExactly)
{
  // A lone M or d reads one digit or two, so yyyy-M-d takes both 2024-2-3 and 2024-12-31. Seconds
  // count only together with minutes: "14 09" read as hh ss gives 14:00:00. The failing rows cover
  // text left over, separators that differ, parts out of range, a missing year, and month names,
  // which are not read.
  const std::vector<TExactCase> cases = {
    {"2024-02-03", "yyyy-MM-dd", 50, EncodeDate(2024, 2, 3)},
    {"2024-2-3", "yyyy-M-d", 50, EncodeDate(2024, 2, 3)},
    {"2024-02-03", "yyyy-M-d", 50, EncodeDate(2024, 2, 3)},
    {"2024-12-31", "yyyy-M-d", 50, EncodeDate(2024, 12, 31)},
    {"20240203", "yyyyMMdd", 50, EncodeDate(2024, 2, 3)},
    {"2024-02-29", "yyyy-MM-dd", 50, EncodeDate(2024, 2, 29)},
    {"24-02-03", "yy-MM-dd", 50, EncodeDate(2024, 2, 3)},
    {"90-02-03", "yy-MM-dd", 50, EncodeDate(1990, 2, 3)},
    {"76-02-03", "yy-MM-dd", 50, EncodeDate(2076, 2, 3)},
    {"77-02-03", "yy-MM-dd", 50, EncodeDate(1977, 2, 3)},
    {"24-02-03", "yy-MM-dd", 2010, EncodeDate(1924, 2, 3)},
    {"4-02-03", "y-MM-dd", 50, EncodeDate(2024, 2, 3)},
    {"03.02.2024 14:05:09", "dd.MM.yyyy hh:nn:ss", 50, EncodeDateTime(2024, 2, 3, 14, 5, 9, 0)},
    {"03.02.2024 14:05", "dd.MM.yyyy hh:nn", 50, EncodeDateTime(2024, 2, 3, 14, 5, 0, 0)},
    {"03.02.2024 14", "dd.MM.yyyy hh", 50, EncodeDateTime(2024, 2, 3, 14, 0, 0, 0)},
    {"03.02.2024 14 09", "dd.MM.yyyy hh ss", 50, EncodeDateTime(2024, 2, 3, 14, 0, 0, 0)},
    {"29/2", "d/M", 50, -1}, // no year
    {"2024-02-30", "yyyy-MM-dd", 50, -1},
    {"2023-02-29", "yyyy-MM-dd", 50, -1},
    {"2024-02-03x", "yyyy-MM-dd", 50, -1},
    {"2024-02-0", "yyyy-MM-dd", 50, -1},
    {"2024-13-03", "yyyy-MM-dd", 50, -1},
    {"0000-01-01", "yyyy-MM-dd", 50, -1},
    {"2024/02/03", "yyyy-MM-dd", 50, -1},
    {"Feb 03 2024", "MMM dd yyyy", 50, -1},
    {"2024-02-03 24:00", "yyyy-MM-dd hh:nn", 50, -1},
    {"", "yyyy", 50, -1},
    {"2024", "", 50, -1},
  };
  for (const TExactCase& c : cases) {
    TDateTime value = -1;
    const bool parsed = TDateTimeUtils::TryStrToDateExact(c.Text, c.Format, c.Pivot, CurrentYear, value);
    // No case expects the date whose value is -1, so that number can stand for failure. After a
    // failed parse the value itself is not checked.
    EXPECT_EQ(parsed, c.Expected != -1) << c.Text << " / " << c.Format;
    if (parsed) {
      EXPECT_DOUBLE_EQ(value, c.Expected) << c.Text << " / " << c.Format;
    }
  }
}

TEST(TryStrToDateExact, DayLimitFollowsTheMonthReadBeforeIt)
{
  TDateTime value;
  // The day is read before the month: 30 is allowed until February is known.
  EXPECT_FALSE(TDateTimeUtils::TryStrToDateExact("30.02.2024", "dd.MM.yyyy", 50, CurrentYear, value));
  // Month known, year not yet: February has 29 days.
  EXPECT_TRUE(TDateTimeUtils::TryStrToDateExact("02-29-2024", "MM-dd-yyyy", 50, CurrentYear, value));
  // The day passes while the year is unknown, but the finished date is refused because 2023 is not
  // a leap year.
  EXPECT_FALSE(TDateTimeUtils::TryStrToDateExact("02-29-2023", "MM-dd-yyyy", 50, CurrentYear, value));
  // The overload without a year uses today's.
  EXPECT_TRUE(TDateTimeUtils::TryStrToDateExact("2024-02-03", "yyyy-MM-dd", 50, value));
}

TEST(TokenizeFormat, CutsRunsOfFormatLettersAndLiterals)
{
  using Tokens = std::vector<std::string>;
  // The quoted literal stays one token with its quotes on, so its T is kept apart from the format
  // letters around it. Joined together, the tokens give the format back.
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat("yyyy-MM-dd'T'hh:nn"),
            (Tokens{"yyyy", "-", "MM", "-", "dd", "'T'", "hh", ":", "nn"}));
  // A change of letter ends a run even where no separator stands between.
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat("MMddyy"), (Tokens{"MM", "dd", "yy"}));
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat("Md ss"), (Tokens{"M", "d", " ", "ss"}));
  // Neither lower-case m nor upper-case D is a format letter, so the whole text is a single
  // literal.
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat("mmDD"), (Tokens{"mmDD"})); // case matters
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat("d"), (Tokens{"d"}));
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat("-"), (Tokens{"-"}));
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat(""), Tokens{});
}

TEST(ReadDigitString, KeepsTheLongestRunWithinTheLimits)
{
  // Positions count from 1. The arguments after the position are the fewest and most digits to
  // take, then the least and greatest value. Success moves the position past the digits taken, and
  // failure leaves it where it was.
  std::size_t position = 1;
  int value = 0;
  EXPECT_TRUE(TDateTimeUtils::ReadDigitString("123", position, 1, 2, 1, 12, value));
  EXPECT_EQ(value, 12);
  EXPECT_EQ(position, 3u);
  position = 1;
  EXPECT_TRUE(TDateTimeUtils::ReadDigitString("19", position, 1, 2, 1, 12, value)); // 19 is too big
  EXPECT_EQ(value, 1);
  EXPECT_EQ(position, 2u);
  // The digit 0 lies below the least value 1 and there is no other run to try.
  position = 2;
  EXPECT_FALSE(TDateTimeUtils::ReadDigitString("x0", position, 1, 2, 1, 12, value));
  EXPECT_EQ(position, 2u);
  EXPECT_FALSE(TDateTimeUtils::ReadDigitString("1", position, 2, 2, 0, 99, value));
  position = 1;
  // A sign is refused, although common integer parsers accept one.
  EXPECT_FALSE(TDateTimeUtils::ReadDigitString("+1", position, 1, 2, 0, 99, value));
}

TEST(DateToISO8601, WritesUtcAndLocalOffsets)
{
  const TDateTime value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  {
    // POSIX zone texts count hours west of Greenwich, so the signs are reversed: EET-2 is written
    // as +02:00 and NST+3:30 as -03:30.
    TScopedTimeZone zone("EET-2");
    EXPECT_EQ(TDateTimeUtils::DateToISO8601(value, true), "2024-03-05T07:08:09.045Z");
    EXPECT_EQ(TDateTimeUtils::DateToISO8601(value, false), "2024-03-05T07:08:09.045+02:00");
  }
  {
    TScopedTimeZone zone("NST+3:30");
    EXPECT_EQ(TDateTimeUtils::DateToISO8601(value, false), "2024-03-05T07:08:09.045-03:30");
  }
  {
    // A local offset of zero is written as Z, not as +00:00.
    TScopedTimeZone zone("UTC0");
    EXPECT_EQ(TDateTimeUtils::DateToISO8601(value, false), "2024-03-05T07:08:09.045Z");
  }
}

TEST(DateTimeUtils, UtcClockHasNoTimeZone)
{
  TScopedTimeZone zone("EET-2");
  // Dates count in days, so two hours are 2.0 / 24. The tolerance of one minute covers the time
  // between the two clock readings.
  EXPECT_NEAR(Platform::Now() - TDateTimeUtils::UtcNow(), 2.0 / 24, 1.0 / Platform::MinsPerDay);
  EXPECT_EQ(TDateTimeUtils::UtcToday(), Platform::DateOf(TDateTimeUtils::UtcNow()));
}
