/*
 * Converts integers, booleans and floating point numbers to text and back. Reading is built in
 * layers: the Try functions do the parsing, report failure by returning false and then leave the
 * caller's value untouched. The StrTo functions wrap them and raise EConvertError, and the Def
 * variants return a default instead. Both integer widths share one reader that takes the width in
 * bits, and booleans fall back on the floating point reader.
 */
#include "Platform/Kavlo.Platform.Conversions.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace Kavlo::Platform {

namespace {

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  // Setting bit 0x20 folds "A" to "F" onto "a" to "f", so one range test covers both cases.
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] | 0x20) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] | 0x20) : b[i];
    if (x != y)
      return false;
  }
  return true;
}

// Reads an integer whose magnitude fits bits bits (one more for a negative
// decimal value); hexadecimal values wrap into the signed range.
bool TryReadInteger(std::string_view text, int bits, std::int64_t& value)
{
  // Leading blanks are skipped, but a trailing one reaches the digit loop and makes the text
  // invalid.
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ')
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
    negative = text[pos++] == '-';
  bool hex = false;
  // Hexadecimal is marked by "$", "x" or "0x", after the sign if there is one: "-$10" reads as
  // -16.
  if (pos < text.size() && (text[pos] == '$' || text[pos] == 'x' || text[pos] == 'X')) {
    hex = true;
    ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    hex = true;
    pos += 2;
  }
  // Nothing is left to read: the text was empty, or just blanks, a sign or a prefix.
  if (pos == text.size())
    return false;
  // For 32 bits the limit is 2147483647, 2147483648 after a minus, or 4294967295 in hexadecimal.
  // 64-bit hexadecimal is a case of its own because shifting a 64-bit value by 64 is undefined.
  const std::uint64_t limit = hex ? (bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1)
                                  : (std::uint64_t{1} << (bits - 1)) - 1 + negative;
  const std::uint64_t base = hex ? 16 : 10;
  std::uint64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    const int digit = hex ? HexDigit(text[pos]) : (text[pos] >= '0' && text[pos] <= '9' ? text[pos] - '0' : -1);
    if (digit < 0)
      return false;
    // Tests before multiplying, so magnitude itself cannot overflow. With limit 2147483647 and
    // magnitude 214748364, a digit 7 gives (limit - 7) / 10 = 214748364 and passes; a digit 8
    // gives 214748363 and is refused.
    if (magnitude > (limit - static_cast<std::uint64_t>(digit)) / base)
      return false;
    magnitude = magnitude * base + static_cast<std::uint64_t>(digit);
  }
  // Negating as unsigned wraps instead of overflowing, which lets the smallest value of the range
  // through.
  if (negative)
    magnitude = 0 - magnitude;
  // The 32-bit path narrows first and then sign-extends, so "$FFFFFFFF" becomes -1 and not
  // 4294967295.
  value = bits == 64 ? static_cast<std::int64_t>(magnitude)
                     : static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)));
  return true;
}

// Whether a number written as digits, ".", "e" and exponent lies below 1 in
// magnitude, for numbers too long for an exact exponent check to matter.
bool IsBelowOne(std::string_view number)
{
  const std::size_t e = number.find('e');
  const std::string_view mantissa = number.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    // Saturate: only the sign of a huge exponent matters.
    const std::string_view digits = number.substr(e + 1);
    const bool negative = !digits.empty() && digits[0] == '-';
    for (const char c : digits.substr(negative))
      exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
    if (negative)
      exponent = -exponent;
  }
  // Without a point, the mantissa's end serves as its position.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t firstSignificant = mantissa.find_first_not_of("0.");
  if (firstSignificant == std::string_view::npos)
    return true;
  // The power of ten for which the mantissa reads 0.d...: "12.5" gives 2 and "0.05" gives -1.
  // Adding the exponent, "0.05e3" comes to 2, so it is not below one.
  const long long magnitude = firstSignificant < point ? static_cast<long long>(point - firstSignificant)
                                                       : -static_cast<long long>(firstSignificant - point - 1);
  return magnitude + exponent <= 0;
}

[[noreturn]] void RaiseInvalidInteger(std::string_view text)
{
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

} // namespace

std::string IntToStr(std::int64_t value)
{
  // Ample for the longest value, the 20 characters of -9223372036854775808. to_chars writes no
  // terminating null, so the string ends at the returned pointer.
  char buffer[24];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string IntToHex(std::int64_t value, int digits)
{
  char buffer[24];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(value), 16).ptr;
  std::string text;
  const int length = static_cast<int>(end - buffer);
  // digits is a minimum width and never cuts: 255 gives "00FF" for 4 and "FF" for 1.
  if (digits > length)
    text.assign(static_cast<std::size_t>(digits - length), '0');
  for (const char* p = buffer; p != end; ++p)
    text += *p >= 'a' ? static_cast<char>(*p - 'a' + 'A') : *p;
  return text;
}

// Widening through the unsigned type keeps -1 at "FFFFFFFF"; direct sign extension would give
// sixteen digits.
std::string IntToHex(std::int32_t value, int digits)
{
  return IntToHex(static_cast<std::int64_t>(static_cast<std::uint32_t>(value)), digits);
}

std::string BoolToStr(bool value, bool useBoolStrs)
{
  if (useBoolStrs)
    return value ? "True" : "False";
  return value ? "-1" : "0";
}

bool TryStrToBool(std::string_view text, bool& value)
{
  // The names first: no number is spelled like them, and they are what
  // stored files hold.
  if (EqualsIgnoringAsciiCase(text, "True")) {
    value = true;
    return true;
  }
  if (EqualsIgnoringAsciiCase(text, "False")) {
    value = false;
    return true;
  }
  // Any number other than zero counts as true, which also reads back the "-1" and "0" that
  // BoolToStr writes.
  double number;
  if (TryStrToFloat(text, number)) {
    value = number != 0;
    return true;
  }
  return false;
}

bool StrToBool(std::string_view text)
{
  bool value;
  if (!TryStrToBool(text, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid boolean value");
  return value;
}

bool TryStrToInt(std::string_view text, std::int32_t& value)
{
  // The reader works in 64 bits but has already checked the 32-bit range, so the cast below loses
  // nothing.
  std::int64_t wide;
  if (!TryReadInteger(text, 32, wide))
    return false;
  value = static_cast<std::int32_t>(wide);
  return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value)
{
  return TryReadInteger(text, 64, value);
}

std::int32_t StrToInt(std::string_view text)
{
  std::int32_t value;
  if (!TryStrToInt(text, value))
    RaiseInvalidInteger(text);
  return value;
}

std::int64_t StrToInt64(std::string_view text)
{
  std::int64_t value;
  if (!TryStrToInt64(text, value))
    RaiseInvalidInteger(text);
  return value;
}

// The default also stands in for a number that is out of range, not just for malformed text.
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue)
{
  std::int32_t value;
  return TryStrToInt(text, value) ? value : defaultValue;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue)
{
  std::int64_t value;
  return TryStrToInt64(text, value) ? value : defaultValue;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings)
{
  // Blanks are dropped at both ends here, unlike in the integer reader.
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && text[first] == ' ')
    ++first;
  while (last > first && text[last - 1] == ' ')
    --last;
  text = text.substr(first, last - first);

  bool negative = false;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
    negative = text[pos++] == '-';
  const std::string_view body = text.substr(pos);
  if (EqualsIgnoringAsciiCase(body, "INF")) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (EqualsIgnoringAsciiCase(body, "NAN")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // Copy the number in the form from_chars reads: digits, ".", "e", exponent.
  char stackBuffer[64];
  std::string heapBuffer;
  char* buffer = stackBuffer;
  // Each character of body adds at most one to the buffer, so its size bounds the copy; the heap
  // is needed just for long texts.
  if (body.size() >= sizeof stackBuffer) {
    heapBuffer.resize(body.size() + 1);
    buffer = heapBuffer.data();
  }
  std::size_t length = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      ++digits;
      buffer[length++] = c;
    } else if (c == settings.DecimalSeparator && !point) {
      point = true;
      buffer[length++] = '.';
    } else {
      break;
    }
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (digits == 0)
    return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    buffer[length++] = 'e';
    ++pos;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
      if (text[pos] == '-')
        buffer[length++] = '-';
      ++pos;
    }
    const std::size_t exponentStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
      buffer[length++] = text[pos++];
    if (pos == exponentStart)
      return false;
  }
  // Whatever stopped the copying makes the text invalid, such as a second separator, a thousands
  // separator or an inner blank.
  if (pos != text.size())
    return false;

  double number = 0;
  const std::from_chars_result result = std::from_chars(buffer, buffer + length, number);
  // from_chars reports the same error for both extremes and leaves number unset: "1e-400" becomes
  // 0 while "1e400" is refused.
  if (result.ec == std::errc::result_out_of_range) {
    // Too small to represent reads as zero; too large is no number.
    if (!IsBelowOne(std::string_view(buffer, length)))
      return false;
    number = 0;
  } else if (result.ec != std::errc() || result.ptr != buffer + length) {
    return false;
  }
  // The sign was kept out of the buffer and is applied last, so "-0" yields negative zero.
  value = negative ? -number : number;
  return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& settings)
{
  double value;
  if (!TryStrToFloat(text, value, settings))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return value;
}

double StrToFloatDef(std::string_view text, double defaultValue, const TFormatSettings& settings)
{
  double value;
  return TryStrToFloat(text, value, settings) ? value : defaultValue;
}

} // namespace Kavlo::Platform
