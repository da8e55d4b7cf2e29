/*
 * Checks the conversion of values to text: Format with its specifiers and arguments, and
 * FloatToStr and FloatToStrF for floating-point numbers. Most cases sit in tables that pair an
 * input with the exact text expected, so a new rule is added as a row. Failures are compared by
 * message, which quotes the whole format string.
 */
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Kavlo::Platform;

namespace {

struct TFormatCase
{
  const char* Format;
  std::vector<TVarRec> Args;
  const char* Expected;
};

// Gives the message of the conversion error, or "no error" when Format succeeds, so a missing
// error shows up as a plain text difference.
std::string ErrorOf(std::string_view format, std::vector<TVarRec> args)
{
  try {
    Format(format, std::span<const TVarRec>(args));
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "no error";
}

} // namespace

// Rounding works on the exact binary value, with halves going away from zero: 0.125 is exact and
// gives 0.13, while the double for 2.675 lies just below it and gives 2.67. A result that rounds
// to zero loses its minus sign.
TEST(Format, ConvertsEachSpecifierAsTheRuntimeDoes)
{
  // An index moves the position for later specifiers: in "%1:s %0:s %s" the last one follows index
  // 0 and takes "b" again. Each "*" uses up an argument before the value, so 6, 3, 7 mean width 6,
  // precision 3, value 7. Width and precision of strings count characters, not bytes: two two-byte
  // letters in "%4s" get two spaces.
  const std::vector<TFormatCase> cases = {
    {"%d", {123}, "123"},
    {"%d", {-123}, "-123"},
    {"%.5d", {-12}, "-00012"},
    {"%5d|%-5d|", {123, 123}, "  123|123  |"},
    {"%d", {std::int64_t{-9223372036854775807LL - 1}}, "-9223372036854775808"},
    {"%u", {-1}, "4294967295"},
    {"%x", {255}, "FF"},
    {"%.4x", {255}, "00FF"},
    {"%x", {-1}, "FFFFFFFF"},
    {"%x", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
    {"%X", {std::uint64_t{0xABCDEF0123}}, "ABCDEF0123"},
    {"%e", {1234.5}, "1.23450000000000E+003"},
    {"%.3e", {1234.5}, "1.23E+003"},
    {"%e", {-0.00012}, "-1.20000000000000E-004"},
    {"%f", {1234.5}, "1234.50"},
    {"%.0f", {2.5}, "3"},
    {"%.2f", {0.125}, "0.13"},
    {"%.2f", {2.675}, "2.67"},
    {"%.3f", {-0.0001}, "0.000"},
    {"%g", {1234.5}, "1234.5"},
    {"%g", {0.1 + 0.2}, "0.3"},
    {"%g", {1e20}, "1E020"},
    {"%.3g", {1234.5}, "1.23E003"},
    {"%n", {1234567.891}, "1,234,567.89"},
    {"%.0n", {-999.5}, "-1,000"},
    {"%m", {1234.5}, "$1,234.50"},
    {"%m", {-1234.5}, "($1,234.50)"},
    {"%s", {"abc"}, "abc"},
    {"%.2s|%5s|%-5s|", {"abc", "abc", "abc"}, "ab|  abc|abc  |"},
    {"%4s|%.1s", {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"}, "  \xC3\xA4\xC3\xB6|\xC3\xA4"},
    {"%s", {'x'}, "x"},
    {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
    {"%*d|%-*.*d|", {5, 42, 6, 3, 7}, "   42|007   |"},
    {"100%% %s", {"done"}, "100% done"},
    {"%f %g", {std::nan(""), -std::numeric_limits<double>::infinity()}, "NAN -INF"},
  };
  for (const TFormatCase& c : cases)
    EXPECT_EQ(Format(c.Format, std::span<const TVarRec>(c.Args)), c.Expected) << c.Format;
}

TEST(Format, RejectsArgumentsThatDoNotFit)
{
  EXPECT_EQ(ErrorOf("%s %s", {"a"}), "No argument for format '%s %s'");
  // "%2:s" takes "c", so the next "%s" looks for a fourth argument.
  EXPECT_EQ(ErrorOf("%2:s %s", {"a", "b", "c"}), "No argument for format '%2:s %s'");
  EXPECT_EQ(ErrorOf("%d", {"a"}), "Format '%d' invalid or incompatible with argument");
  // An integer is not turned into a floating-point value for "%f", nor a number into text for
  // "%s".
  EXPECT_EQ(ErrorOf("%f", {1}), "Format '%f' invalid or incompatible with argument");
  EXPECT_EQ(ErrorOf("%s", {1.5}), "Format '%s' invalid or incompatible with argument");
  EXPECT_EQ(ErrorOf("%*d", {"x", 1}), "Format '%*d' invalid or incompatible with argument");
  EXPECT_EQ(ErrorOf("%k", {1}), "Format '%k' invalid or incompatible with argument");
  EXPECT_EQ(ErrorOf("abc %", {}), "Format 'abc %' invalid or incompatible with argument");
}

TEST(FloatToStr, WritesFifteenSignificantDigitsInTheShortestForm)
{
  // Fifteen digits hide the error of 0.1 + 0.2. 999999999999999.9 rounds up to a sixteen-digit
  // whole number and so changes to the exponent form, as do values below 0.0001.
  const std::vector<std::pair<double, const char*>> cases = {
    {0.0, "0"},
    {-0.0, "0"},
    {1.5, "1.5"},
    {-1.5, "-1.5"},
    {100, "100"},
    {0.1, "0.1"},
    {0.1 + 0.2, "0.3"},
    {1.0 / 3, "0.333333333333333"},
    {2.0 / 3, "0.666666666666667"},
    {1234567.125, "1234567.125"},
    {123456789012345.0, "123456789012345"},
    {1234567890123455.0, "1.23456789012346E15"},
    {999999999999999.9, "1E15"},
    {1e15, "1E15"},
    {1e100, "1E100"},
    {0.0001, "0.0001"},
    {0.00001, "1E-5"},
    {1.5e-10, "1.5E-10"},
    {-2.5e-300, "-2.5E-300"},
    {5e-324, "4.94065645841247E-324"},
    {std::numeric_limits<double>::max(), "1.79769313486232E308"},
    {std::numeric_limits<double>::infinity(), "INF"},
    {std::nan(""), "NAN"},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(FloatToStr(value), expected) << value;
}

TEST(FloatToStrF, FixedFormsFallBackToGeneralWhenTooWide)
{
  // 1e20 has 21 digits before the point, more than the precision of 15.
  EXPECT_EQ(FloatToStrF(1e20, TFloatFormat::ffFixed, 15, 2), "1E20");
  // For the exponent form, 4 is the number of significant digits and 2 the least number of
  // exponent digits.
  EXPECT_EQ(FloatToStrF(0.5, TFloatFormat::ffExponent, 4, 2), "5.000E-01");
  EXPECT_EQ(FloatToStrF(0, TFloatFormat::ffExponent, 3, 3), "0.00E+000");
  TFormatSettings german;
  german.DecimalSeparator = ',';
  german.ThousandSeparator = '.';
  german.CurrencyString = "EUR";
  german.CurrencyFormat = 3;
  // The amount below is negative, so this pattern decides its layout: minus, number, space,
  // currency.
  german.NegCurrFormat = 8;
  EXPECT_EQ(FloatToStrF(-1234.5, TFloatFormat::ffCurrency, 18, 2, german), "-1.234,50 EUR");
  EXPECT_EQ(FloatToStr(1.25, german), "1,25");
}
