/*
 * Checks the small text and number helpers one call at a time, with no document involved. Escaping
 * is tried in its three forms: returning a string, appending to one, and sending to a writer. The
 * number tests pin the exact text given for floats and currency, and what the reverse conversions
 * refuse.
 */
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.StreamWriter.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kavlo::YAML;

TEST(YAMLUtils, EscapesTextForJSON)
{
  const std::string text = "a\tb\"c\x01/\xC3\xA4\\\n\xF0\x9F\x98\x80";
  const std::string expected = "a\\tb\\\"c\\u0001/\xC3\xA4\\\\\\n\\uD83D\\uDE00";
  EXPECT_EQ(TYAMLCharUtils::EscapeStringForJSON(text), expected);
  // The text already there shows that this form appends and does not overwrite.
  std::string builder = "x";
  TYAMLCharUtils::EscapeStringForJSON("\b\f\r", builder);
  EXPECT_EQ(builder, "x\\b\\f\\r");
  TYAMLStringWriter writer;
  TYAMLCharUtils::EscapeStringForJSONToWriter("\"", writer);
  // Only the escaped content is produced; the enclosing quotes are left to the caller.
  EXPECT_EQ(writer.ToString(), "\\\"");
}

TEST(YAMLUtils, CharacterClassesAndBlanks)
{
  EXPECT_TRUE(TCharClassHelper::IsHexDigit('f'));
  EXPECT_FALSE(TCharClassHelper::IsHexDigit('g'));
  EXPECT_TRUE(TCharClassHelper::IsIdentifierChar('-'));
  // U+00E4 is no identifier character, though IsAlpha below accepts it as a letter.
  EXPECT_FALSE(TCharClassHelper::IsIdentifierChar(U'\u00E4'));
  EXPECT_TRUE(TCharClassHelper::IsOctalDigit('7'));
  EXPECT_FALSE(TCharClassHelper::IsOctalDigit('8'));
  EXPECT_TRUE(TCharClassHelper::IsBinaryDigit('1'));
  EXPECT_FALSE(TCharClassHelper::IsBinaryDigit('2'));
  EXPECT_TRUE(TYAMLCharUtils::IsAlpha(U'\u00E4'));
  EXPECT_TRUE(TYAMLCharUtils::IsAlphaNumeric('_'));
  EXPECT_EQ(TYAMLCharUtils::SpaceStr(0), "");
  EXPECT_EQ(TYAMLCharUtils::SpaceStr(3), "   ");
  EXPECT_EQ(TYAMLCharUtils::SpaceStr(100).size(), 100u);
  // The count is in characters, not bytes: two of U+00E4 take four bytes in UTF-8.
  EXPECT_EQ(TYAMLCharUtils::StringOfChar(U'\u00E4', 2), "\xC3\xA4\xC3\xA4");
}

TEST(YAMLNumbers, FloatTextHasFifteenSignificantDigits)
{
  struct TCase
  {
    double Value;
    const char* Text;
  };
  // Rounding to 15 digits hides binary noise, so 0.1 + 0.2 gives "0.3", while the float 1.1 shows
  // its error once widened. The form changes with size: 15 integer digits are written out but 1e15
  // takes an exponent, and 0.00001 is written out but 1.5e-6 is not.
  const TCase cases[] = {
    {0, "0"},
    {1.5, "1.5"},
    {-2.25, "-2.25"},
    {100, "100"},
    {0.1 + 0.2, "0.3"},
    {1.5e-6, "1.5E-6"},
    {0.00001, "0.00001"},
    {1e20, "1E20"},
    {123456789012345.0, "123456789012345"},
    {1e15, "1E15"},
    {static_cast<double>(1.1f), "1.10000002384186"},
    {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FloatToYAMLStr(c.Value), c.Text) << c.Text;
}

TEST(YAMLNumbers, TextConversions)
{
  EXPECT_DOUBLE_EQ(YAMLStrToFloat("-1.5e3"), -1500);
  EXPECT_DOUBLE_EQ(YAMLStrToFloat("+2"), 2);
  EXPECT_THROW(YAMLStrToFloat("1,5"), Kavlo::Platform::EConvertError);
  EXPECT_THROW(YAMLStrToFloat("inf"), Kavlo::Platform::EConvertError);
  // The scaled number counts ten-thousandths, so 125000 is 12.5, and trailing zeros are dropped.
  EXPECT_EQ(CurrToYAMLStr(TCurrency::FromScaled(125000)), "12.5");
  EXPECT_EQ(CurrToYAMLStr(TCurrency::FromScaled(30000)), "3");
  EXPECT_EQ(CurrToYAMLStr(TCurrency::FromScaled(-1)), "-0.0001");
  EXPECT_EQ(YAMLStrToCurr("12.5").Scaled, 125000);
  // The lowest value has a magnitude one above the highest, so reading the digits as a positive
  // number and negating it would overflow. The next line shows the same digits refused without the
  // sign.
  EXPECT_EQ(YAMLStrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(YAMLStrToInt64("9223372036854775808"), Kavlo::Platform::EConvertError);
  EXPECT_THROW(YAMLStrToInt64(" 1"), Kavlo::Platform::EConvertError);
}
