/*
 * Classifies plain text by running tests in a fixed order and returning at the first that answers.
 * IsScalarValue trims the text, settles the empty case and passes the rest to the JSON or the YAML
 * rules. The YAML rules try the reserved words, then time stamps, then radix prefixes, and leave
 * what remains to NumberType, which answers string when the text is no decimal number. The
 * functions share no state, so the outcome depends on the arguments and on the order of the tests.
 * IsUnderscoredNumber and HasTooManySpecialChars stand apart from that chain.
 */
#include "YAML/Kavlo.YAML.ScalarTyping.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <cstdint>

namespace Kavlo::YAML {

namespace {

using Platform::Trim;

using VT = TYAMLValueType;

// Whether the text reads as a time stamp, as a "!!timestamp" tag asks of it.
bool ReadsAsTimestamp(std::string_view text)
{
  // The conversion reports bad text by throwing, so the exception is the answer here and the
  // converted value is dropped. Callers test IsTimestampPattern first, which keeps ordinary
  // strings from paying for a throw.
  try {
    TYAMLDateUtils::ISO8601StrToUTCDateTime(text);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

// The second argument must be a lowercase ASCII letter: 32 is the distance to its capital.
bool Lower(char c, char lower)
{
  return c == lower || c == lower - 32;
}

// Digits at [from, from + count) as a number, or -1.
int DigitsValue(std::string_view text, std::size_t from, std::size_t count)
{
  // The -1 for short or non-digit text lies below the lower bound callers test, so their range
  // checks reject it too. Callers ask for at most four digits, which cannot overflow the int.
  if (from + count > text.size())
    return -1;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (!IsDigit(text[i]))
      return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

} // namespace

// A decimal number: an integer when an integer holds its value, else a float.
TYAMLValueType TYAMLScalarTyping::NumberType(std::string_view text)
{
  bool isFloat = false;
  if (!FastIsNumber(text, isFloat))
    return VT::vtString;
  // Below 18 characters there are at most 17 digits, which a signed 64-bit integer can hold, so no
  // conversion is needed to call it an integer.
  if (isFloat || text.size() < 18)
    return isFloat ? VT::vtFloat : VT::vtInteger;
  std::int64_t value;
  std::uint64_t unsignedValue;
  // The unsigned attempt is for unsigned text above the signed maximum. Text with a sign that
  // fails the signed conversion becomes a float.
  const bool fits =
    TryYAMLStrToInt64(text, value) || (text[0] != '-' && text[0] != '+' && TryYAMLStrToUInt64(text, unsignedValue));
  return fits ? VT::vtInteger : VT::vtFloat;
}

bool TYAMLScalarTyping::HasRadixPrefix(std::string_view text)
{
  return text.size() > 2 && text[0] == '0' && std::string_view("BOXbox").find(text[1]) != std::string_view::npos;
}

bool TYAMLScalarTyping::IsRadixInteger(std::string_view text)
{
  if (!HasRadixPrefix(text))
    return false;
  // Setting bit 0x20 folds the letter to lowercase. HasRadixPrefix has already limited it to b, o
  // or x, so the last branch of the base choice can only mean binary.
  const char marker = static_cast<char>(text[1] | 0x20);
  const int base = marker == 'x' ? 16 : marker == 'o' ? 8 : 2;
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : static_cast<std::uint64_t>(INT64_MAX);
  std::uint64_t value = 0;
  for (const char c : text.substr(2)) {
    // 99 is above every base, so a character that is no digit at all fails the same test as a
    // digit too large for the base.
    int digit = 99;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      digit = (c | 0x20) - 'a' + 10;
    if (digit >= base)
      return false;
    // Tested before multiplying, so value never passes the limit or wraps. For "0x100000000" the
    // value is 0x10000000 when the last 0 arrives; the bound is 0xFFFFFFFF / 16 = 0x0FFFFFFF, so
    // the text is refused.
    if (value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
      return false;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  return true;
}

bool TYAMLScalarTyping::IsUnderscoredNumber(std::string_view text)
{
  // Underscores count only in the integer part and after a first digit: "1_000.5" passes, while
  // "_1" and "1_0.5_0" do not. The scan does not look at how the underscores are spaced.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return false;
  bool underscore = false;
  for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '_'); ++i)
    underscore = underscore || text[i] == '_';
  // A number without underscores is left to FastIsNumber, so true here means there is something to
  // strip.
  if (!underscore)
    return false;
  // Steps over a run of digits; false when there is none.
  const auto skipDigits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!skipDigits())
      return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (!skipDigits())
      return false;
  }
  return i == text.size();
}

bool TYAMLScalarTyping::HasTooManySpecialChars(std::string_view text)
{
  // Characters, not bytes: "é(" is two.
  const std::size_t length = Platform::Utf8Length(text);
  if (length <= 2)
    return false;
  // Counting bytes is enough here: the listed characters are ASCII, and no byte of a multi-byte
  // UTF-8 character can equal one of them.
  std::size_t special = 0;
  for (const char c : text)
    if (std::string_view("#$%&()*<>\\^|").find(c) != std::string_view::npos)
      ++special;
  // Integer division: 2 of 5 characters gives 40 and is accepted, 3 of 7 gives 42 and is refused.
  return special * 100 / length > 40;
}

TYAMLValueType TYAMLScalarTyping::IsScalarValue(std::string_view text, bool jsonMode)
{
  text = Trim(text);
  if (text.empty())
    return jsonMode ? VT::vtString : VT::vtNull;
  return jsonMode ? IsScalarValueJSON(text) : IsScalarValueYAML(text);
}

TYAMLValueType TYAMLScalarTyping::IsScalarValueJSON(std::string_view text)
{
  // Needs at least one character; IsScalarValue returns before this call when the trimmed text is
  // empty.
  const char first = text.front();
  if (HasRadixPrefix(text))
    return VT::vtString;
  if (first == '+' || first == '-' || IsDigit(first))
    return NumberType(text);
  if (text == "true" || text == "false")
    return VT::vtBoolean;
  if (text == "null")
    return VT::vtNull;
  return VT::vtString;
}

TYAMLValueType TYAMLScalarTyping::IsScalarValueYAML(std::string_view text)
{
  if (text == "null" || text == "Null" || text == "~")
    return VT::vtNull;
  if (text == "true" || text == "True" || text == "false" || text == "False")
    return VT::vtBoolean;
  // After a capital first letter the other letters may have either case; after a small one the
  // word must be all lowercase. "YeS" is a boolean, "yES" falls through and ends as a string. The
  // tests for "on" and "off" work the same way.
  if (text.size() == 3 && (text == "yes" || (text[0] == 'Y' && Lower(text[1], 'e') && Lower(text[2], 's'))))
    return VT::vtBoolean;
  if (text == "no" || text == "nO" || text == "NO")
    return VT::vtBoolean;
  if (text.size() == 2 && (text == "on" || (text[0] == 'O' && Lower(text[1], 'n'))))
    return VT::vtBoolean;
  if (text.size() == 3 && (text == "off" || (text[0] == 'O' && Lower(text[1], 'f') && Lower(text[2], 'f'))))
    return VT::vtBoolean;
  // Reads three characters unchecked; the size test before the call guarantees them.
  const auto isSpecialWord = [](std::string_view word) {
    return (Lower(word[0], 'n') && Lower(word[1], 'a') && Lower(word[2], 'n')) ||
      (Lower(word[0], 'i') && Lower(word[1], 'n') && Lower(word[2], 'f'));
  };
  if (text.size() == 4 && text[0] == '.' && isSpecialWord(text.substr(1)))
    return VT::vtFloat;
  // Only infinity may carry a sign. "+.nan" matches nothing here and, having no digit after the
  // sign, ends as a string.
  if (text.size() == 5 && (text[0] == '+' || text[0] == '-') && text[1] == '.' && Lower(text[2], 'i') &&
      Lower(text[3], 'n') && Lower(text[4], 'f'))
    return VT::vtFloat;
  // The pattern looks at the start only: what follows must read too, or
  // the value could not be written back under its type.
  if (IsTimestampPattern(text) && ReadsAsTimestamp(text))
    return VT::vtTimestamp;
  // The prefix settles the matter: "0x1G" becomes a string and is not tried as a decimal.
  if (HasRadixPrefix(text))
    return IsRadixInteger(text) ? VT::vtInteger : VT::vtString;
  return NumberType(text);
}

bool TYAMLScalarTyping::FastIsNumber(std::string_view text, bool& isFloat)
{
  // Read isFloat only when the result is true: "1.5x" leaves it set although the text is refused.
  // Digits are required on both sides of a point, so ".5" and "5." are no numbers, while leading
  // zeros are accepted.
  isFloat = false;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  const std::size_t digitsStart = i;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  if (i == digitsStart)
    return false;
  if (i < text.size() && text[i] == '.') {
    const std::size_t start = ++i;
    while (i < text.size() && IsDigit(text[i]))
      ++i;
    if (i == start)
      return false;
    isFloat = true;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i]))
      ++i;
    if (i == start)
      return false;
    isFloat = true;
  }
  return i == text.size();
}

bool TYAMLScalarTyping::IsTimestampPattern(std::string_view text)
{
  // The length test comes first because the two index accesses after it rely on it.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-')
    return false;
  const int year = DigitsValue(text, 0, 4);
  const int month = DigitsValue(text, 5, 2);
  const int day = DigitsValue(text, 8, 2);
  // The day is not matched against the month, so "2024-02-31" passes this test; in YAML typing
  // ReadsAsTimestamp has the final word.
  if (year < 100 || year > 2400 || month < 1 || month > 12 || day < 1 || day > 31)
    return false;
  if (text.size() == 10)
    return true;
  if (text[10] != 'T' && text[10] != ' ')
    return false;
  // Cuts off the zone so that the time can be checked at fixed positions. "2024-01-15T10:30+02:00"
  // has 22 characters with the sign at 16, leaving the 16 of "2024-01-15T10:30". The digits of the
  // zone are not examined, and the length tests keep the indexes from the end within the text.
  std::string_view rest = text;
  const std::size_t n = text.size();
  if (text.back() == 'Z')
    rest = text.substr(0, n - 1);
  else if (n > 15 && (text[n - 6] == '+' || text[n - 6] == '-') && text[n - 3] == ':')
    rest = text.substr(0, n - 6);
  else if (n > 12 && (text[n - 3] == '+' || text[n - 3] == '-'))
    rest = text.substr(0, n - 3);
  if (rest.size() < 16 || rest[13] != ':')
    return false;
  const int hour = DigitsValue(rest, 11, 2);
  const int minute = DigitsValue(rest, 14, 2);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return false;
  if (rest.size() == 16)
    return true;
  if (rest.size() < 19 || rest[16] != ':')
    return false;
  const int second = DigitsValue(rest, 17, 2);
  // What follows the seconds, such as a fraction, is not looked at.
  return second >= 0 && second <= 59;
}

} // namespace Kavlo::YAML
