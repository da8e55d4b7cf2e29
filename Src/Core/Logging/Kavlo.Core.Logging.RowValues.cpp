#include "Core/Logging/Kavlo.Core.Logging.RowValues.h"

#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace Kavlo {

using Platform::TGUID;

namespace {

// The eight bytes of a word at text, in memory order.
std::uint64_t WordAt(const char* text)
{
  std::uint64_t word = 0;
  std::memcpy(&word, text, sizeof word);
  return word;
}

// The byte in every byte of a word.
constexpr std::uint64_t EveryByte(unsigned char byte)
{
  return 0x0101010101010101ull * byte;
}

// Each byte of the word is an upper-case hex digit. Eight bytes at once:
// per byte, b + (0x80 - low) has its top bit set when b >= low and
// b + (0x7F - high) when b > high; with every byte below 0x80 no sum
// carries into the next byte.
bool AllUpperHexDigits(std::uint64_t word)
{
  const std::uint64_t top = EveryByte(0x80);
  const auto inRange = [&](unsigned char low, unsigned char high) {
    return (word + EveryByte(static_cast<unsigned char>(0x80 - low))) &
      ~(word + EveryByte(static_cast<unsigned char>(0x7F - high))) & top;
  };
  return (word & top) == 0 && (inRange('0', '9') | inRange('A', 'F')) == top;
}

// The text is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hex
// digits: the canonical text, the form the engine gives every ID. Every ID
// the writer gets is checked, so the 32 digits are checked eight at a time.
bool IsCanonicalGuidText(std::string_view text)
{
  if (text.size() != 38 || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-' ||
      text[37] != '}')
    return false;
  const char* at = text.data();
  char digits[32];
  std::memcpy(digits, at + 1, 8);
  std::memcpy(digits + 8, at + 10, 4);
  std::memcpy(digits + 12, at + 15, 4);
  std::memcpy(digits + 16, at + 20, 4);
  std::memcpy(digits + 20, at + 25, 12);
  return AllUpperHexDigits(WordAt(digits)) && AllUpperHexDigits(WordAt(digits + 8)) &&
    AllUpperHexDigits(WordAt(digits + 16)) && AllUpperHexDigits(WordAt(digits + 24));
}

} // namespace

std::string LogGuidArg(const char* what, const std::string& value)
{
  return TLogGuid(what, value).Text();
}

TLogGuid::TLogGuid(const char* what, const std::string& value, TPresence presence) : FText(&value)
{
  if ((presence == Optional && value.empty()) || IsCanonicalGuidText(value))
    return;
  const std::optional<TGUID> guid = TGUID::TryParse(value);
  if (!guid)
    throw Exception(std::string(what) + " is not a GUID : \"" + value + "\"");
  FCanonical = guid->ToString();
  FText = &FCanonical;
}

TDateTime LogDateTimeValue(const std::string& text)
{
  if (text.empty())
    return 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0, length = 0;
  TDateTime date = 0, time = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%n", &year, &month, &day, &hour, &minute, &second,
                  &millisecond, &length) != 7 ||
      static_cast<std::size_t>(length) != text.size() || !Platform::TryEncodeDate(year, month, day, date) ||
      !Platform::TryEncodeTime(hour, minute, second, millisecond, time))
    throw Exception("The log holds a date-time that is not of the form yyyy-mm-dd hh:nn:ss.zzz : \"" + text + "\"");
  return Platform::ComposeDateTime(date, time);
}

TZBActionStatus ActionStatusOf(std::int64_t ordinal)
{
  return ordinal >= 0 && ordinal <= static_cast<std::int64_t>(TZBActionStatus::bsCompletedSkipped)
    ? static_cast<TZBActionStatus>(ordinal)
    : TZBActionStatus::bsReady;
}

TStatusTag StatusTagOf(std::int64_t ordinal)
{
  return ordinal >= 0 && ordinal <= static_cast<std::int64_t>(TStatusTag::Debug) ? static_cast<TStatusTag>(ordinal)
                                                                                 : TStatusTag::Information;
}

std::string LogDateTimeText(TDateTime value)
{
  std::string text;
  AssignLogDateTimeText(value, text);
  return text;
}

void AssignLogDateTimeText(TDateTime value, std::string& text)
{
  const Platform::TDateTimeParts parts = Platform::DecodeDateTime(value);
  // Written digit by digit: every log row carries one or two of these.
  text.assign("0000-00-00 00:00:00.000");
  const auto put = [&text](std::size_t first, std::size_t width, int number) {
    for (std::size_t at = first + width; at-- > first; number /= 10)
      text[at] = static_cast<char>('0' + number % 10);
  };
  put(0, 4, parts.Year);
  put(5, 2, parts.Month);
  put(8, 2, parts.Day);
  put(11, 2, parts.Hour);
  put(14, 2, parts.Minute);
  put(17, 2, parts.Second);
  put(20, 3, parts.Millisecond);
}

} // namespace Kavlo
