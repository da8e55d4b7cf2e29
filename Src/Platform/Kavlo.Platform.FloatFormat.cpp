/*
 * Turns a double into text in two stages. FloatToDecimal writes it as decimal digits and rounds
 * those to the precision and decimals asked for; the Append helpers then lay the digits out as
 * general, exponent, fixed or currency text without rounding again. AppendFloat handles NaN and
 * infinity itself, clamps the limits and picks the layout, so the helpers get finite values and
 * limits in range. Output is added behind whatever text already holds.
 */
#include "Platform/Kavlo.Platform.FloatFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace Kavlo::Platform {

namespace {

// Most significant digits a value is first written with; rounding to fewer
// digits then happens on this decimal form.
constexpr int MaxDigits = 18;

// A value as 0.Digits * 10^Exponent, trailing zeros removed; zero has no digits.
struct TFloatDecimal
{
  bool Negative = false;
  // The point stands before the first digit: 123.45 is "12345" with Exponent 3, and 0.05 is "5"
  // with Exponent -1.
  int Exponent = 0;
  int Count = 0;
  char Digits[MaxDigits + 1]{};
};

// Rounds half away from zero to at most precision significant digits and at
// most decimals digits behind the decimal point.
TFloatDecimal FloatToDecimal(double value, int precision, int decimals)
{
  TFloatDecimal result;
  // Negative zero also compares equal to 0 and so loses its sign.
  if (value == 0)
    return result;
  char buffer[40];
  const auto end =
    std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, MaxDigits - 1).ptr;
  const char* p = buffer;
  result.Negative = *p == '-';
  p += result.Negative;
  char digits[MaxDigits];
  int count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.')
      digits[count++] = *p;
  int exponent = 0;
  // from_chars accepts "-" but not "+", so a plus is stepped over.
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
  // Scientific form has one digit before the point and this form none: 1.2345e+02 becomes 0.12345
  // * 10^3.
  result.Exponent = exponent + 1;

  // The digits wanted are those before the point plus the decimals, within the precision. For
  // 123.45 with precision 15 and 1 decimal that is min(15, 3 + 1, 18) = 4; the fifth digit, 5,
  // rounds "1234" up to "1235", or 123.5.
  const int keep = std::min({precision, result.Exponent + decimals, MaxDigits});
  // The value rounds to nothing and becomes an unsigned zero. With 1 decimal, 0.04 has keep 0 and
  // first digit 4, so it ends here; 0.07 goes on to be rounded up to 0.1.
  if (keep < 0 || (keep == 0 && digits[0] < '5')) {
    result.Negative = false;
    result.Exponent = 0;
    return result;
  }
  if (keep < count) {
    const bool roundUp = digits[keep] >= '5';
    count = keep;
    if (roundUp) {
      // The carry passes over nines. 9.96 with 1 decimal keeps "99", which turns to zeros, so the
      // result is "1" with Exponent 2, that is 10. With keep 0 the loop is skipped and the same
      // branch sets the 1.
      int i = count - 1;
      while (i >= 0 && digits[i] == '9')
        digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        count = 1;
        ++result.Exponent;
      }
    }
  }
  while (count > 0 && digits[count - 1] == '0')
    --count;
  std::copy_n(digits, count, result.Digits);
  result.Count = count;
  return result;
}

char DigitAt(const TFloatDecimal& decimal, int index)
{
  // Gives back the trailing zeros that were removed: 1200 is held as "12" with Exponent 4.
  return index < decimal.Count ? decimal.Digits[index] : '0';
}

void AppendExponent(std::string& text, int exponent, int minDigits, bool alwaysSign)
{
  text += 'E';
  if (exponent < 0)
    text += '-';
  else if (alwaysSign)
    text += '+';
  char buffer[8];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::abs(exponent)).ptr;
  const int length = static_cast<int>(end - buffer);
  // Pads to at most 4 digits, so exponent 5 with minDigits 2 is written "05".
  text.append(std::max(0, std::min(minDigits, 4) - length), '0');
  text.append(buffer, end);
}

void AppendGeneral(std::string& text, const TFloatDecimal& decimal, int precision, int expDigits, char decimalSeparator)
{
  if (decimal.Count == 0) {
    text += '0';
    return;
  }
  if (decimal.Negative)
    text += '-';
  // 0.0001 has Exponent -3 and is still written out; 0.00001 has -4 and becomes "1E-5". The
  // exponent written is one lower because a digit now stands before the point.
  if (decimal.Exponent > precision || decimal.Exponent < -3) {
    text += decimal.Digits[0];
    if (decimal.Count > 1) {
      text += decimalSeparator;
      text.append(decimal.Digits + 1, decimal.Count - 1);
    }
    AppendExponent(text, decimal.Exponent - 1, expDigits, false);
    return;
  }
  if (decimal.Exponent <= 0) {
    text += '0';
    text += decimalSeparator;
    // One zero for each step below 0: 0.05 has Exponent -1 and gives "0.05".
    text.append(-decimal.Exponent, '0');
    text.append(decimal.Digits, decimal.Count);
    return;
  }
  for (int i = 0; i < decimal.Exponent; ++i)
    text += DigitAt(decimal, i);
  if (decimal.Count > decimal.Exponent) {
    text += decimalSeparator;
    text.append(decimal.Digits + decimal.Exponent, decimal.Count - decimal.Exponent);
  }
}

void AppendExponentForm(std::string& text, const TFloatDecimal& decimal, int precision, int expDigits,
                        char decimalSeparator)
{
  if (decimal.Negative)
    text += '-';
  text += DigitAt(decimal, 0);
  // This form shows precision digits even when they are zeros: 1.5 with precision 3 and expDigits
  // 2 gives "1.50E+00".
  if (precision > 1) {
    text += decimalSeparator;
    for (int i = 1; i < precision; ++i)
      text += DigitAt(decimal, i);
  }
  AppendExponent(text, decimal.Count == 0 ? 0 : decimal.Exponent - 1, expDigits, true);
}

// The unsigned digits of a fixed form, grouped when a separator is given.
void AppendFixedDigits(std::string& text, const TFloatDecimal& decimal, int digits, char thousandSeparator,
                       char decimalSeparator)
{
  const int integerDigits = std::max(decimal.Exponent, 0);
  if (integerDigits == 0)
    text += '0';
  for (int i = 0; i < integerDigits; ++i) {
    // Counts from the right: 1234567 has 7 integer digits, so separators come before index 1 and
    // index 4. A '\0' separator turns grouping off.
    if (thousandSeparator && i > 0 && (integerDigits - i) % 3 == 0)
      text += thousandSeparator;
    text += DigitAt(decimal, i);
  }
  if (digits > 0) {
    text += decimalSeparator;
    for (int i = 0; i < digits; ++i) {
      // A negative index is a zero between the point and the first digit: 0.05 with 2 digits reads
      // index -1 as '0' and then index 0 as '5'.
      const int index = decimal.Exponent + i;
      text += index < 0 ? '0' : DigitAt(decimal, index);
    }
  }
}

void AppendCurrency(std::string& text, const TFloatDecimal& decimal, int digits, const TFormatSettings& settings)
{
  static constexpr std::string_view Positive[] = {"$1", "1$", "$ 1", "1 $"};
  static constexpr std::string_view Negative[] = {"($1)", "-$1",  "$-1",  "$1-",  "(1$)", "-1$",  "1-$",   "1$-",
                                                  "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
  // In a pattern "$" stands for the currency text and "1" for the digits. The sign or brackets
  // come from the pattern, so AppendFixedDigits writes none; the clamps keep the index within the
  // tables.
  const std::string_view pattern = decimal.Negative ? Negative[std::clamp(settings.NegCurrFormat, 0, 15)]
                                                    : Positive[std::clamp(settings.CurrencyFormat, 0, 3)];
  for (const char c : pattern) {
    if (c == '$')
      text += settings.CurrencyString;
    else if (c == '1')
      AppendFixedDigits(text, decimal, digits, settings.ThousandSeparator, settings.DecimalSeparator);
    else
      text += c;
  }
}

} // namespace

void AppendFloat(std::string& text, double value, TFloatFormat format, int precision, int digits,
                 const TFormatSettings& settings)
{
  if (std::isnan(value)) {
    text += "NAN";
    return;
  }
  if (std::isinf(value)) {
    text += value < 0 ? "-INF" : "INF";
    return;
  }
  precision = std::clamp(precision, 1, MaxDigits);
  digits = std::clamp(digits, 0, MaxDigits);
  const char decimalSeparator = settings.DecimalSeparator;
  switch (format) {
  case TFloatFormat::ffGeneral:
    // 9999 decimals is more than a double can need, so precision alone limits the digits. In this
    // form digits serves as the minimum length of the exponent.
    AppendGeneral(text, FloatToDecimal(value, precision, 9999), precision, digits, decimalSeparator);
    return;
  case TFloatFormat::ffExponent:
    AppendExponentForm(text, FloatToDecimal(value, precision, 9999), precision, digits, decimalSeparator);
    return;
  case TFloatFormat::ffFixed:
  case TFloatFormat::ffNumber:
  case TFloatFormat::ffCurrency:
    break;
  }
  const TFloatDecimal decimal = FloatToDecimal(value, precision, digits);
  // More integer digits than the precision covers would have to be filled with zeros, so general
  // form is used, for currency too: 1234567 with precision 5 gives "1.2346E6".
  if (decimal.Exponent > precision) {
    AppendGeneral(text, decimal, precision, 0, decimalSeparator);
    return;
  }
  if (format == TFloatFormat::ffCurrency) {
    AppendCurrency(text, decimal, digits, settings);
    return;
  }
  if (decimal.Negative)
    text += '-';
  AppendFixedDigits(text, decimal, digits, format == TFloatFormat::ffNumber ? settings.ThousandSeparator : '\0',
                    decimalSeparator);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings)
{
  std::string text;
  AppendFloat(text, value, format, precision, digits, settings);
  return text;
}

std::string FloatToStr(double value, const TFormatSettings& settings)
{
  // Fifteen digits leave out the binary remainder that 18 would show, so 0.1 gives "0.1".
  return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
}

} // namespace Kavlo::Platform
