/*
 * Parses dates against an exact format, writes ISO 8601 text, and reads such text or dates in the
 * process's own settings. For exact parsing, TokenizeFormat splits the format, ReadDigitString
 * takes the digits for each field, and TExactParts collects the fields and builds the date once
 * the whole text has matched. Reading ISO text rewrites it into a form the platform parser takes.
 * Zone marks are written or dropped, but the time is not shifted by them.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.DateTime.h"

#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FormatSettings.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace Kavlo {

using namespace Platform;

namespace {

// Case matters: 'M' is the month and 'n' the minute, while a lower-case 'm' is treated as literal
// text.
bool IsFormatLetter(char c)
{
  return c == 'M' || c == 'd' || c == 'h' || c == 'n' || c == 's' || c == 'y';
}

// The parts read so far; unset parts stay empty.
struct TExactParts
{
  std::optional<int> Year, Month, Day, Hour, Minute, Second;

  // The limit depends on the fields read before the day. With "dd/MM/yyyy" the month is still
  // unknown, so 31 is accepted at first and an impossible date is left to TryEncodeDate in Build.
  int MaxDay() const
  {
    if (!Month)
      return 31;
    return DaysInAMonth(Year.value_or(2000), *Month); // a leap year while the year is unknown
  }

  bool Build(TDateTime& value) const
  {
    TDateTime date;
    // Year, month and day are all required, so a format with only a time does not produce a value.
    if (!Year || !Month || !Day || !TryEncodeDate(*Year, *Month, *Day, date))
      return false;
    TDateTime time = 0;
    // The time is built only when an hour was read, and seconds count only together with minutes.
    // Otherwise, the missing parts are zero.
    if (Hour && !TryEncodeTime(*Hour, Minute.value_or(0), Minute ? Second.value_or(0) : 0, 0, time))
      return false;
    value = ComposeDateTime(date, time);
    return true;
  }
};

int ApplyPivot(int year, int pivotYear, int currentYear)
{
  // A pivot of 0 to 99 is an offset from the current year. With 2024 and 50 the pivot is 2074:
  // 2080 lies above it and becomes 1980, while 2070 stays.
  if (pivotYear >= 0 && pivotYear <= 99)
    pivotYear += currentYear;
  return pivotYear < year ? year - 100 : year;
}

} // namespace

std::vector<std::string> TDateTimeUtils::TokenizeFormat(std::string_view format)
{
  std::vector<std::string> tokens;
  std::size_t pos = 0;
  while (pos < format.size()) {
    const bool letter = IsFormatLetter(format[pos]);
    // Starting one past pos keeps every token non-empty, which the parser relies on when it looks
    // at token[0]. "dd/MM" gives "dd", "/" and "MM".
    std::size_t end = pos + 1;
    if (letter) {
      while (end < format.size() && format[end] == format[pos])
        ++end;
    } else {
      while (end < format.size() && !IsFormatLetter(format[end]))
        ++end;
    }
    tokens.emplace_back(format.substr(pos, end - pos));
    pos = end;
  }
  return tokens;
}

bool TDateTimeUtils::ReadDigitString(std::string_view text, std::size_t& position, int minDigits, int maxDigits,
                                     int minValue, int maxValue, int& value)
{
  // Position counts from 1; a zero would wrap around in the unsigned subtraction below.
  if (position < 1 || minDigits < 1)
    return false;
  const std::size_t start = position - 1;
  int number = 0;
  std::optional<int> best;
  int bestLength = 0;
  for (int length = 1; length <= maxDigits && start + static_cast<std::size_t>(length) <= text.size(); ++length) {
    const char c = text[start + static_cast<std::size_t>(length) - 1];
    if (c < '0' || c > '9')
      break;
    number = number * 10 + (c - '0');
    // An unfit value does not end the loop, since a longer run may fit. For one or two digits
    // within 1 to 12, "07" fails as 0 and then fits as 7, while "45" keeps 4 and leaves the 5
    // unread.
    if (length >= minDigits && number >= minValue && number <= maxValue) {
      best = number;
      bestLength = length;
    }
  }
  if (!best)
    return false;
  value = *best;
  position += static_cast<std::size_t>(bestLength);
  return true;
}

bool TDateTimeUtils::TryStrToDateExact(std::string_view text, std::string_view dateFormat, int pivotYear,
                                       TDateTime& value)
{
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  return TryStrToDateExact(text, dateFormat, pivotYear, year, value);
}

bool TDateTimeUtils::TryStrToDateExact(std::string_view text, std::string_view dateFormat, int pivotYear,
                                       int currentYear, TDateTime& value)
{
  if (text.empty() || dateFormat.empty())
    return false;
  TExactParts parts;
  std::size_t position = 1;
  int number = 0;
  // Reads a field of one or two digits (count 1) or exactly two (count 2).
  const auto readField = [&](std::size_t count, int minValue, int maxValue, std::optional<int>& field) {
    if (count > 2 || !ReadDigitString(text, position, count == 1 ? 1 : 2, 2, minValue, maxValue, number))
      return false;
    field = number;
    return true;
  };
  for (const std::string& token : TokenizeFormat(dateFormat)) {
    const std::size_t count = token.size();
    bool ok;
    switch (token[0]) {
    case 'y':
      if (count == 4 || count == 5) {
        ok = ReadDigitString(text, position, 4, 4, 0, 9999, number);
        // On failure, number still holds an older value, but the test after the switch ends the
        // parse before the year is used.
        parts.Year = number;
      } else if (count == 2) {
        ok = ReadDigitString(text, position, 2, 2, 0, 99, number);
        // With the current year 2024, "31" becomes 2031 before the pivot is applied; the one-digit
        // case below adds to 2020 instead.
        parts.Year = ApplyPivot(currentYear / 100 * 100 + number, pivotYear, currentYear);
      } else if (count == 1) {
        ok = ReadDigitString(text, position, 1, 1, 0, 9, number);
        parts.Year = ApplyPivot(currentYear / 10 * 10 + number, pivotYear, currentYear);
      } else {
        ok = false;
      }
      break;
    case 'M':
      ok = readField(count, 1, 12, parts.Month);
      break;
    case 'd':
      ok = readField(count, 1, parts.MaxDay(), parts.Day);
      break;
    case 'h':
      ok = readField(count, 0, 23, parts.Hour);
      break;
    case 'n':
      ok = readField(count, 0, 59, parts.Minute);
      break;
    case 's':
      ok = readField(count, 0, 59, parts.Second);
      break;
    default:
      // Earlier tokens matched in full, so position is at most one past the end and substr does
      // not throw. A text that ends too soon gives a shorter piece and compares unequal.
      ok = text.substr(position - 1, count) == token;
      position += count;
      break;
    }
    if (!ok)
      return false;
  }
  // Text left over after the last token is a failure. Build assigns value only as its last step,
  // so a failed parse leaves the caller's value alone.
  return position == text.size() + 1 && parts.Build(value);
}

TDateTime TDateTimeUtils::UtcNow()
{
  return NowUTC();
}

TDateTime TDateTimeUtils::UtcToday()
{
  return DateOf(NowUTC());
}

std::string TDateTimeUtils::DateToISO8601(TDateTime date, bool inputIsUTC)
{
  const TDateTimeParts parts = DecodeDateTime(date);
  char buffer[40];
  int length = std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", parts.Year, parts.Month,
                             parts.Day, parts.Hour, parts.Minute, parts.Second, parts.Millisecond);
  // Asked for the given date rather than for now, since daylight saving can change it. An offset
  // of -210 minutes is written as "-03:30", and a local zone at zero gets "Z" like UTC input.
  const int offset = inputIsUTC ? 0 : LocalUtcOffsetMinutes(date);
  if (offset == 0)
    buffer[length++] = 'Z';
  else
    length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length), "%c%.2d:%.2d",
                            offset > 0 ? '+' : '-', std::abs(offset) / 60, std::abs(offset) % 60);
  // The length is passed explicitly because the 'Z' overwrites the terminator that snprintf wrote.
  return std::string(buffer, static_cast<std::size_t>(length));
}

bool TDateTimeUtils::TryISO8601OrLegacyToDate(std::string_view text, TDateTime& value)
{
  std::string legacy(text);
  // The size test comes first, as it makes the fixed indexes valid.
  if (legacy.size() > 10 && legacy[10] == 'T' && legacy[4] == '-' && legacy[7] == '-') {
    legacy[10] = ' ';
    if (legacy.back() == 'Z')
      legacy.pop_back();
    else if (const std::size_t sign = legacy.find_last_of("+-"); sign != std::string::npos && sign > 10)
      legacy.erase(sign);
    // A changed copy of the process's settings, so the ISO text parses the same whatever
    // separators are configured.
    Platform::TFormatSettings iso = Platform::FormatSettings();
    iso.ShortDateFormat = "yyyy-mm-dd";
    iso.DateSeparator = '-';
    iso.TimeSeparator = ':';
    iso.DecimalSeparator = '.';
    return Platform::TryStrToDateTime(legacy, value, iso);
  }
  return Platform::TryStrToDateTime(text, value);
}

} // namespace Kavlo
