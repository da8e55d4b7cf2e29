#include "YAML/Kavlo.YAML.Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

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
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value < 0 ? "-INF" : "INF";
  if (value == 0)
    return "0";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  // buffer: [-]d.dddddddddddddde[+-]xx
  std::string_view text(buffer);
  const bool negative = text.front() == '-';
  if (negative)
    text.remove_prefix(1);
  const std::size_t ePos = text.find('e');
  std::string digits;
  digits += text[0];
  digits.append(text.substr(2, ePos - 2));
  const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();

  std::string result = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    result += digits[0];
    if (digits.size() > 1) {
      result += '.';
      result.append(digits, 1);
    }
    result += 'E';
    result += std::to_string(exponent);
  } else if (exponent < 0) {
    result += "0.";
    result.append(static_cast<std::size_t>(-exponent - 1), '0');
    result += digits;
  } else {
    const std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      result += digits;
      result.append(integerDigits - digits.size(), '0');
    } else {
      result.append(digits, 0, integerDigits);
      result += '.';
      result.append(digits, integerDigits);
    }
  }
  return result;
}

std::string FloatToYAMLScalar(double value)
{
  if (std::isnan(value))
    return ".nan";
  if (std::isinf(value))
    return value < 0 ? "-.inf" : ".inf";
  std::string text = FloatToYAMLStr(value);
  if (text.find_first_of(".E") == std::string::npos)
    text += ".0";
  return text;
}

bool TryYAMLStrToFloat(std::string_view text, double& value)
{
  while (!text.empty() && text.front() == ' ')
    text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ')
    text.remove_suffix(1);
  bool negative;
  const std::string_view unsigned_ = StripSign(text, negative);
  if (unsigned_.empty() || !HasDigit(unsigned_) || unsigned_.front() == '+' || unsigned_.front() == '-')
    return false;
  double result = 0;
  const auto [end, error] =
    std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), result, std::chars_format::general);
  if (error != std::errc() || end != unsigned_.data() + unsigned_.size())
    return false;
  value = negative ? -result : result;
  return true;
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
  const std::uint64_t magnitude =
    negative ? 0 - static_cast<std::uint64_t>(value.Scaled) : static_cast<std::uint64_t>(value.Scaled);
  std::string result = negative ? "-" : "";
  result += std::to_string(magnitude / 10000);
  std::uint64_t fraction = magnitude % 10000;
  if (fraction != 0) {
    std::string decimals = std::to_string(fraction);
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
  if (!(scaled >= -9.2233720368547758e18L && scaled < 9.2233720368547758e18L))
    throw Platform::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return TCurrency::FromScaled(static_cast<std::int64_t>(scaled));
}

bool TryYAMLStrToInt64(std::string_view text, std::int64_t& value)
{
  bool negative;
  const std::string_view digits = StripSign(text, negative);
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    return false;
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1)
      return false;
    value = static_cast<std::int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX))
      return false;
    value = static_cast<std::int64_t>(magnitude);
  }
  return true;
}

bool TryYAMLStrToUInt64(std::string_view text, std::uint64_t& value)
{
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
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
