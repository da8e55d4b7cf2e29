/*
 * Pins down which texts the integer, float and boolean conversions accept, what they give back and
 * how they fail. The Try forms report failure through their result, while the plain forms raise
 * EConvertError with a message quoting the text. Most checks run through tables of accepted and
 * rejected texts, and each check prints the text it failed on.
 */
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Kavlo::Platform;

TEST(StrToInt, ReadsDecimalAndHexadecimalTexts)
{
  // Hexadecimal digits fill the 32-bit pattern, so "$FFFFFFFF" reads as -1 although decimal
  // 2147483648 is rejected. The minimum is written as -2147483647 - 1 because 2147483648 does not
  // fit an int before the minus applies.
  const std::vector<std::pair<const char*, std::int32_t>> valid = {
    {"123", 123},
    {"  12", 12},
    {"-12", -12},
    {"+7", 7},
    {"$FF", 255},
    {"0x1f", 31},
    {"X10", 16},
    {"-$10", -16},
    {"$FFFFFFFF", -1},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
  };
  for (const auto& [text, expected] : valid) {
    std::int32_t value = 0;
    EXPECT_TRUE(TryStrToInt(text, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  // Leading spaces are accepted but a trailing one is not, so "  12" reads and "12 " fails.
  for (const char* text :
       {"", " ", "12 ", "abc", "1.5", "1e3", "2147483648", "-2147483649", "$100000000", "0x", "$", "-", "1 2", "$G"}) {
    // Starting from 99 shows that a failed read leaves the caller's value alone.
    std::int32_t value = 99;
    EXPECT_FALSE(TryStrToInt(text, value)) << text;
    EXPECT_EQ(value, 99) << text;
  }
}

TEST(StrToInt, RaisesTheRuntimeMessage)
{
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToInt64("9223372036854775807"), 9223372036854775807LL);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), -9223372036854775807LL - 1);
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  // Eight hexadecimal digits do not reach the sign bit of 64 bits, so the text that gives -1 as a
  // 32-bit integer is 4294967295 here.
  EXPECT_EQ(StrToInt64("$FFFFFFFF"), 4294967295LL);
  EXPECT_EQ(StrToIntDef("x", 5), 5);
}

TEST(StrToFloat, ReadsPlainAndExponentForms)
{
  // Unlike integers, floats may have spaces on both sides. Underflow is accepted as 0, as "1e-400"
  // shows, whereas the overflowing "1e400" is among the rejected texts below.
  const std::vector<std::pair<const char*, double>> valid = {
    {"1.5", 1.5},    {" 1.5 ", 1.5},
    {"-1e3", -1000}, {"1E+3", 1000},
    {".5", 0.5},     {"5.", 5},
    {"+2", 2},       {"1e-400", 0},
    {"0.1", 0.1},    {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& [text, expected] : valid) {
    double value = -1;
    EXPECT_TRUE(TryStrToFloat(text, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
  for (const char* text : {"", " ", ".", "1,5", "1,000", "1e", "1e+", "abc", "1.2.3", "1e400", "$10", "- 1"}) {
    double value = -1;
    EXPECT_FALSE(TryStrToFloat(text, value)) << text;
  }
  EXPECT_TRUE(std::isinf(StrToFloat("-INF")));
  EXPECT_TRUE(std::isnan(StrToFloat("nan")));
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'1,5' is not a valid floating point value");
  }
}

TEST(Conversions, IntegersAndBooleansToText)
{
  EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit count is a minimum, never a cut: -1 with 2 digits still shows all eight of its
  // 32-bit type, and sixteen as a 64-bit integer.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(std::int64_t{-1}, 0), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0x1234ABCD, 2), "1234ABCD");
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  EXPECT_TRUE(StrToBool("true"));
  EXPECT_TRUE(StrToBool("-1"));
  EXPECT_FALSE(StrToBool("FALSE"));
  EXPECT_FALSE(StrToBool("0"));
  try {
    StrToBool("yes");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'yes' is not a valid boolean value");
  }
}
