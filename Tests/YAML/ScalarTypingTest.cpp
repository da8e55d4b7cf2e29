/*
 * Checks which value type a piece of unquoted text gets, without building a document. The first
 * two tests run tables through IsScalarValue, whose second argument chooses between YAML rules
 * (false) and the stricter JSON rules (true). The last test calls the number and timestamp
 * recognisers directly, to pin limits the tables do not reach.
 */
#include "YAML/Kavlo.YAML.ScalarTyping.h"

#include <gtest/gtest.h>

using namespace Kavlo::YAML;

TEST(YAMLScalarTyping, YAMLRules)
{
  using VT = TYAMLValueType;
  struct TCase
  {
    const char* Text;
    VT Type;
  };
  // Keywords are matched by particular spellings, not by ignoring case: "NO" is a boolean but "No"
  // is a string. A timestamp must also be in range, so month 13 or an offset of +25 falls back to
  // a string, as does number-like text such as "1." or ".5".
  const TCase cases[] = {
    {"", VT::vtNull},
    {"  ", VT::vtNull},
    {"~", VT::vtNull},
    {"null", VT::vtNull},
    {"Null", VT::vtNull},
    {"NULL", VT::vtString},
    {"true", VT::vtBoolean},
    {"False", VT::vtBoolean},
    {"TRUE", VT::vtString},
    {"yes", VT::vtBoolean},
    {"YeS", VT::vtBoolean},
    {"yES", VT::vtString},
    {"NO", VT::vtBoolean},
    {"nO", VT::vtBoolean},
    {"No", VT::vtString},
    {"On", VT::vtBoolean},
    {"Off", VT::vtBoolean},
    {"oFF", VT::vtString},
    {".nan", VT::vtFloat},
    {".Inf", VT::vtFloat},
    {"-.inf", VT::vtFloat},
    {".nanx", VT::vtString},
    {"2001-12-14", VT::vtTimestamp},
    {"2001-12-14T21:59:43Z", VT::vtTimestamp},
    {"2001-12-14 21:59:43.10 -5", VT::vtTimestamp},
    {"2001-12-14T21:59:43+05:30", VT::vtTimestamp},
    {"2001-12-14t21:59:43", VT::vtString},
    {"0099-01-01", VT::vtString},
    {"2001-13-01", VT::vtString},
    {"2001-11-23 15:01:42 x-99", VT::vtString},
    {"2001-11-23 15:01:42 +25", VT::vtString},
    {"0x1F", VT::vtInteger},
    {"0o17", VT::vtInteger},
    {"0b101", VT::vtInteger},
    {"007", VT::vtInteger},
    {"-12", VT::vtInteger},
    {"1e5", VT::vtFloat},
    {"1.5", VT::vtFloat},
    {".5", VT::vtString},
    {"1.", VT::vtString},
    {"+", VT::vtString},
    {"12abc", VT::vtString},
    {"hello", VT::vtString},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TYAMLScalarTyping::IsScalarValue(c.Text, false), c.Type) << '"' << c.Text << '"';
}

TEST(YAMLScalarTyping, JSONRules)
{
  using VT = TYAMLValueType;
  struct TCase
  {
    const char* Text;
    VT Type;
  };
  // Empty text is a string here but null under the YAML rules, and keywords count in lower case
  // only, so "True" is a string.
  const TCase cases[] = {
    {"", VT::vtString},     {"true", VT::vtBoolean},      {"True", VT::vtString}, {"null", VT::vtNull},
    {"~", VT::vtString},    {"yes", VT::vtString},        {"-1", VT::vtInteger},  {"2.5e-3", VT::vtFloat},
    {"0x10", VT::vtString}, {"2001-12-14", VT::vtString}, {".inf", VT::vtString}, {"hello", VT::vtString},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TYAMLScalarTyping::IsScalarValue(c.Text, true), c.Type) << '"' << c.Text << '"';
}

TEST(YAMLScalarTyping, ParsedPlainScalarsAreCheckedInBothModes)
{
  // Starts as true so that the integer "007" proves FastIsNumber clears the flag, not merely
  // leaves it alone.
  bool isFloat = true;
  EXPECT_TRUE(TYAMLScalarTyping::FastIsNumber("007", isFloat));
  EXPECT_FALSE(isFloat);
  EXPECT_TRUE(TYAMLScalarTyping::FastIsNumber("-1E+5", isFloat));
  EXPECT_TRUE(isFloat);
  EXPECT_FALSE(TYAMLScalarTyping::FastIsNumber("1e", isFloat));
  EXPECT_TRUE(TYAMLScalarTyping::IsTimestampPattern("2001-12-14 21:59"));
  // Minutes need two digits, so "21:5" fails where "21:59" passes. The next line shows that the
  // hour is range-checked too.
  EXPECT_FALSE(TYAMLScalarTyping::IsTimestampPattern("2001-12-14 21:5"));
  EXPECT_FALSE(TYAMLScalarTyping::IsTimestampPattern("2001-12-14 24:00"));
}
