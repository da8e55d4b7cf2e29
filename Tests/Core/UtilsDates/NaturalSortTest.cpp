/*
 * Fixes the order of the natural string comparison: runs of digits compare by value and letters
 * without regard to case.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.NaturalSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using Kavlo::XPSortCompareStrings;

TEST(NaturalSort, OrdersPairs)
{
  struct TCase
  {
    const char* Lhs;
    const char* Rhs;
    int Expected;
  };
  // With equal values, more leading zeros come first: 007, 07, 7. A prefix is not simply first: ab
  // precedes abc, yet a1b precedes a1. The last rows exceed a signed 64-bit integer.
  const std::vector<TCase> cases = {
    {"file2", "file10", -1},
    {"File1", "file1", 0},
    {"007", "07", -1},
    {"07", "7", -1},
    {"a1b", "a1", -1},
    {"x", "", -1},
    {"", "", 0},
    {"1a", "a1", -1}, // digits before other characters
    {"abc", "abd", -1},
    {"ab", "abc", -1},
    {"a10b2", "a10b10", -1},
    {"a_1", "a-1", 1}, // plain character order outside letters
    {"12345678901234567890", "12345678901234567891", -1},
    {"99999999999999999999", "100000000000000000000", -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(XPSortCompareStrings(c.Lhs, c.Rhs), c.Expected) << c.Lhs << " vs " << c.Rhs;
    // Swapping the arguments must negate the result, or std::sort would get an inconsistent
    // predicate.
    EXPECT_EQ(XPSortCompareStrings(c.Rhs, c.Lhs), -c.Expected) << c.Rhs << " vs " << c.Lhs;
  }
}

TEST(NaturalSort, SortsFileNames)
{
  std::vector<std::string> names = {"img12.png", "img10.png", "IMG2.png", "img1.png", "img01.png", "img.png"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return XPSortCompareStrings(a, b) < 0; });
  // The name without a number comes last because digits sort before the dot.
  EXPECT_EQ(names,
            (std::vector<std::string>{"img01.png", "img1.png", "IMG2.png", "img10.png", "img12.png", "img.png"}));
}
