#include "Core/Logging/Kavlo.Core.Logging.RowValues.h"

#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace Kavlo {

using Platform::TGUID;

namespace {

// The text is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hex
// digits: the canonical text, the form the engine gives every ID.
bool IsCanonicalGuidText(std::string_view text)
{
  if (text.size() != 38 || text.front() != '{' || text.back() != '}')
    return false;
  for (std::size_t at = 1; at < 37; ++at) {
    const char c = text[at];
    const bool dash = at == 9 || at == 14 || at == 19 || at == 24;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
      return false;
  }
  return true;
}

} // namespace

std::string LogGuidArg(const char* what, const std::string& value)
{
  if (IsCanonicalGuidText(value))
    return value;
  const std::optional<TGUID> guid = TGUID::TryParse(value);
  if (!guid)
    throw Exception(std::string(what) + " is not a GUID : \"" + value + "\"");
  return guid->ToString();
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
  const Platform::TDateTimeParts parts = Platform::DecodeDateTime(value);
  // Written digit by digit: every log row carries one or two of these.
  std::string text = "0000-00-00 00:00:00.000";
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
  return text;
}

} // namespace Kavlo
