/*
 * Converts floats, currency amounts and integers to and from YAML text. The Try forms report
 * failure through their result, while the other reading functions throw EConvertError. Integers
 * are read as a TYAMLInteger, a sign with a 64-bit magnitude, and then narrowed under a range
 * check; TryYAMLStrToUInt64 instead parses straight into its target. Currency text passes through
 * the double conversion before it is scaled to ten-thousandths.
 */
#include "YAML/Kavlo.YAML.Numbers.h"

#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"

#include <charconv>
#include <cmath>

namespace Kavlo::YAML {

namespace {

bool HasDigit(std::string_view text)
{
  for (const char c : text)
    if (c >= '0' && c <= '9')
      return true;
  return false;
}

// Splits an optional sign off; from_chars takes only "-".
std::string_view StripSign(std::string_view text, bool& negative)
{
  negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  return text;
}

} // namespace

std::string FloatToYAMLStr(double value)
{
  std::string text = Platform::FloatToStr(value);
  // Fixed notation reaches one decade further down than the platform's
  // general form: 1.5E-5 is written 0.000015.
  if (text.ends_with("E-5")) {
    // For "-1.5E-5" the sign and the three characters of "E-5" are cut off, "1.5" loses its point,
    // and "15" behind "-0.0000" gives "-0.000015".
    const bool negative = text.front() == '-';
    std::string digits = text.substr(negative ? 1 : 0, text.size() - 3 - (negative ? 1 : 0));
    std::erase(digits, '.');
    text = (negative ? "-0.0000" : "0.0000") + digits;
  }
  return text;
}

std::string FloatToYAMLScalar(double value)
{
  if (std::isnan(value))
    return ".nan";
  if (std::isinf(value))
    return value < 0 ? "-.inf" : ".inf";
  std::string text = FloatToYAMLStr(value);
  // A text with an exponent, such as "1E20", already reads back as a float and gets no ".0"; "3"
  // becomes "3.0".
  if (text.find_first_of(".E") == std::string::npos)
    text += ".0";
  return text;
}

namespace {

// A decimal number too large or too small for a double: infinity or zero
// with its sign. False when the text is no decimal number.
bool OutOfRangeFloat(std::string_view text, double& value)
{
  // The result tells only on which side the number left the range, so the ordinary conversion has
  // to be tried first: "15" would give infinity here.
  bool negative = false;
  text = StripSign(text, negative);
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i - start;
  };
  const std::size_t intStart = i;
  const std::size_t intDigits = digits();
  if (intDigits == 0)
    return false;
  // The decimal exponent of the first significant digit.
  long long magnitude = 0;
  bool significant = false;
  // Leading zeros do not count: "0012" gives 2. For a number below one, the zeros after the point
  // count down instead, so "0.001" gives -2.
  for (std::size_t k = intStart; k < intStart + intDigits; ++k)
    if (text[k] != '0' || significant) {
      significant = true;
      ++magnitude;
    }
  if (i < text.size() && text[i] == '.') {
    const std::size_t fracStart = ++i;
    if (digits() == 0)
      return false;
    for (std::size_t k = fracStart; k < i && !significant; ++k) {
      if (text[k] != '0')
        significant = true;
      else
        --magnitude;
    }
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      negativeExponent = text[i++] == '-';
    const std::size_t start = i;
    // The cap keeps a very long exponent from overflowing, while the loop still consumes its
    // digits so that the end-of-text check below holds.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000000LL);
    if (i == start)
      return false;
    if (negativeExponent)
      exponent = -exponent;
  }
  if (i != text.size())
    return false;
  // "1e400" has magnitude 1 and exponent 400, so it becomes infinity; "0.1e-400" sums to -400 and
  // becomes zero. With no significant digit, as in "0e999", the result is zero whatever the
  // exponent.
  const double magnitudeValue = significant && magnitude + exponent > 0 ? HUGE_VAL : 0.0;
  value = negative ? -magnitudeValue : magnitudeValue;
  return true;
}

} // namespace

bool TryYAMLStrToFloat(std::string_view text, double& value)
{
  // Infinity and NaN are spelled ".inf" and ".nan", never as the platform's words.
  if (!HasDigit(text))
    return false;
  return Platform::TryStrToFloat(text, value) || OutOfRangeFloat(text, value);
}

double YAMLStrToFloat(std::string_view text)
{
  double value = 0;
  if (!TryYAMLStrToFloat(text, value))
    throw Platform::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return value;
}

std::string CurrToYAMLStr(TCurrency value)
{
  const bool negative = value.Scaled < 0;
  // Negating as unsigned also handles the lowest 64-bit value, whose magnitude has no signed form.
  const std::uint64_t magnitude =
    negative ? 0 - static_cast<std::uint64_t>(value.Scaled) : static_cast<std::uint64_t>(value.Scaled);
  std::string result = negative ? "-" : "";
  result += std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string decimals = std::to_string(fraction);
    // A scaled value of 50 leaves the fraction "50", padded to "0050" and trimmed to "005", so the
    // text is "0.005". The trimming ends because a nonzero fraction has a nonzero digit.
    decimals.insert(0, 4 - decimals.size(), '0');
    while (decimals.back() == '0')
      decimals.pop_back();
    result += '.';
    result += decimals;
  }
  return result;
}

TCurrency YAMLStrToCurr(std::string_view text)
{
  const double value = YAMLStrToFloat(text);
  const long double scaled = std::nearbyint(static_cast<long double>(value) * 10000.0L);
  // The test is written as a negation so that NaN would be refused too. The upper bound is
  // exclusive because, as a double, it rounds to 2^63, one more than an int64 can hold.
  if (!(scaled >= -9.2233720368547758e18L && scaled < 9.2233720368547758e18L))
    throw Platform::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return TCurrency::FromScaled(static_cast<std::int64_t>(scaled));
}

TYAMLInteger TYAMLInteger::Of(std::int64_t value)
{
  const auto magnitude = static_cast<std::uint64_t>(value);
  return value < 0 ? TYAMLInteger{true, 0 - magnitude} : TYAMLInteger{false, magnitude};
}

namespace {

constexpr std::uint64_t Int64Max = static_cast<std::uint64_t>(INT64_MAX);

bool FitsInt64(const TYAMLInteger& value)
{
  // The negative side reaches one further: 2^63 fits with a minus sign, but not without.
  return value.Magnitude <= Int64Max + (value.Negative ? 1 : 0);
}

[[noreturn]] void RaiseOutOfRange(const TYAMLInteger& value, const char* range)
{
  throw Platform::EConvertError("Integer value " + value.ToString() + " is outside the " + range + " range");
}

} // namespace

std::int32_t TYAMLInteger::ToInt32() const
{
  const std::int64_t wide = ToInt64();
  if (wide < INT32_MIN || wide > INT32_MAX)
    RaiseOutOfRange(*this, "signed 32-bit");
  return static_cast<std::int32_t>(wide);
}

std::int64_t TYAMLInteger::ToInt64() const
{
  if (!FitsInt64(*this))
    RaiseOutOfRange(*this, "signed 64-bit");
  // The subtraction wraps in unsigned arithmetic, so a negative magnitude of 2^63 becomes
  // INT64_MIN without signed overflow.
  return Negative ? static_cast<std::int64_t>(0 - Magnitude) : static_cast<std::int64_t>(Magnitude);
}

std::uint64_t TYAMLInteger::ToUInt64() const
{
  if (Negative)
    RaiseOutOfRange(*this, "unsigned 64-bit");
  return Magnitude;
}

double TYAMLInteger::ToDouble() const
{
  const auto magnitude = static_cast<double>(Magnitude);
  return Negative ? -magnitude : magnitude;
}

std::string TYAMLInteger::ToString() const
{
  return (Negative ? "-" : "") + std::to_string(Magnitude);
}

std::strong_ordering TYAMLInteger::operator<=>(const TYAMLInteger& other) const
{
  if (Negative != other.Negative)
    return Negative ? std::strong_ordering::less : std::strong_ordering::greater;
  // Between negatives the larger magnitude is the smaller number, hence the swapped operands: -5
  // sorts before -3.
  return Negative ? other.Magnitude <=> Magnitude : Magnitude <=> other.Magnitude;
}

bool TryYAMLStrToInteger(std::string_view text, TYAMLInteger& value)
{
  bool negative;
  const std::string_view digits = StripSign(text, negative);
  std::uint64_t magnitude = 0;
  // Parsing into an unsigned type makes from_chars refuse a minus sign, so a second sign, as in
  // "+-5", fails here.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return false;
  if (negative && magnitude > Int64Max + 1)
    return false;
  // "-0" is stored without its sign, since equality and ordering compare Negative and would tell
  // the two zeros apart.
  value = {negative && magnitude != 0, magnitude};
  return true;
}

bool TryYAMLStrToInt64(std::string_view text, std::int64_t& value)
{
  TYAMLInteger wide;
  if (!TryYAMLStrToInteger(text, wide) || !FitsInt64(wide))
    return false;
  value = wide.ToInt64();
  return true;
}

bool TryYAMLStrToUInt64(std::string_view text, std::uint64_t& value)
{
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  // A minus sign is refused here, even in "-0". The value counts only when the result is true,
  // because from_chars may store a leading number before the check for trailing text fails.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool TryYAMLStrToInt32(std::string_view text, std::int32_t& value)
{
  std::int64_t wide = 0;
  if (!TryYAMLStrToInt64(text, wide) || wide < INT32_MIN || wide > INT32_MAX)
    return false;
  value = static_cast<std::int32_t>(wide);
  return true;
}

void RaiseInvalidInteger(std::string_view text)
{
  throw Platform::EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int64_t YAMLStrToInt64(std::string_view text)
{
  std::int64_t value = 0;
  if (!TryYAMLStrToInt64(text, value))
    RaiseInvalidInteger(text);
  return value;
}

} // namespace Kavlo::YAML
