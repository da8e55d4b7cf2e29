#include "Core/Logging/Kavlo.Core.Logging.RowValues.h"

#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

namespace Kavlo {

using Platform::TGUID;

namespace {

// The canonical text of a GUID, the form the engine gives every ID: each
// 'h' stands for an upper-case hex digit.
constexpr std::string_view cCanonicalGuid = "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}";

constexpr std::array<bool, 256> cUpperHexDigit = [] {
  std::array<bool, 256> digits{};
  for (const char c : std::string_view("0123456789ABCDEF"))
    digits[static_cast<unsigned char>(c)] = true;
  return digits;
}();

// Every ID the writer gets is checked: one pass without branches.
bool IsCanonicalGuidText(std::string_view text)
{
  if (text.size() != cCanonicalGuid.size())
    return false;
  bool canonical = true;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char expected = cCanonicalGuid[at];
    canonical &= expected == 'h' ? cUpperHexDigit[static_cast<unsigned char>(text[at])] : text[at] == expected;
  }
  return canonical;
}

} // namespace

std::string LogGuidArg(const char* what, const std::string& value)
{
  return TLogGuid(what, value).Text();
}

TLogGuid::TLogGuid(const char* what, const std::string& value, TPresence presence)
  : FText(&value)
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
