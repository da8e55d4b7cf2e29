#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.TimeStamps.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Kavlo {

using namespace Platform;

namespace {

std::int64_t MillisecondsOfDay(int hour, int minute, int second, int millisecond)
{
  return hour * 3600000LL + minute * 60000LL + second * 1000LL + millisecond;
}

// Matches pieces of a time stamp at a position that only moves on success.
class TStampMatcher
{
public:
  TStampMatcher(std::string_view text, std::size_t pos) : FText(text), FPos(pos) {}

  std::size_t Position() const { return FPos; }

  bool Number(std::size_t digits, int& value)
  {
    if (FPos + digits > FText.size())
      return false;
    int number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (!IsAsciiDigit(FText[FPos + i]))
        return false;
      number = number * 10 + (FText[FPos + i] - '0');
    }
    value = number;
    FPos += digits;
    return true;
  }

  // One or more digits, saturating well above any meaningful value.
  bool AnyNumber(int& value)
  {
    const std::size_t start = FPos;
    long long number = 0;
    while (FPos < FText.size() && IsAsciiDigit(FText[FPos]))
      number = std::min(number * 10 + (FText[FPos++] - '0'), 1LL << 30);
    value = static_cast<int>(number);
    return FPos > start;
  }

  // One or more digits read as a decimal fraction of a second, to the millisecond.
  bool Fraction(int& milliseconds)
  {
    const std::size_t start = FPos;
    milliseconds = 0;
    for (int scale = 100; FPos < FText.size() && IsAsciiDigit(FText[FPos]); ++FPos, scale /= 10)
      milliseconds += (FText[FPos] - '0') * scale;
    return FPos > start;
  }

  bool Char(char c)
  {
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }

  // hh:nn:ss.f
  bool Time(int& hour, int& minute, int& second, int& millisecond)
  {
    return Number(2, hour) && Char(':') && Number(2, minute) && Char(':') && Number(2, second) && Char('.') &&
      Fraction(millisecond);
  }

  // "Z" or a signed hours:minutes offset, in minutes east of UTC; wide enough
  // for the largest numbers AnyNumber gives.
  bool Offset(long long& minutes)
  {
    if (Char('Z')) {
      minutes = 0;
      return true;
    }
    const bool east = Char('+');
    if (!east && !Char('-'))
      return false;
    int hours, mins;
    if (!AnyNumber(hours) || !Char(':') || !AnyNumber(mins))
      return false;
    minutes = (hours * 60LL + mins) * (east ? 1 : -1);
    return true;
  }

private:
  std::string_view FText;
  std::size_t FPos;
};

} // namespace

TDateTime StrUTCDateToDateTime(std::string_view text)
{
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (!IsAsciiDigit(text[start]))
      continue;
    TStampMatcher match(text, start);
    int year, month, day, hour, minute, second, millisecond;
    long long offset;
    if (!(match.Number(4, year) && match.Char('-') && match.Number(2, month) && match.Char('-') &&
          match.Number(2, day) && match.Char('T') && match.Time(hour, minute, second, millisecond) &&
          match.Offset(offset)))
      continue;
    const auto invalid = [&] {
      return EConvertError("'" + std::string(text.substr(start, match.Position() - start)) +
                           "' is not a valid time stamp");
    };
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, millisecond, time))
      throw invalid();
    // Shift on a straight millisecond line: before 1899-12-30 a date-time's
    // fraction counts the other way, so it cannot be shifted by subtraction.
    const std::int64_t moment = static_cast<std::int64_t>(date) * MSecsPerDay +
      MillisecondsOfDay(hour, minute, second, millisecond) - offset * 60000;
    const std::int64_t days = moment / MSecsPerDay - (moment % MSecsPerDay < 0 ? 1 : 0);
    // An offset can move the moment out of the years a date can hold.
    static const std::int64_t firstDay = static_cast<std::int64_t>(EncodeDate(1, 1, 1));
    static const std::int64_t lastDay = static_cast<std::int64_t>(EncodeDate(9999, 12, 31));
    if (days < firstDay || days > lastDay)
      throw invalid();
    return ComposeDateTime(static_cast<TDateTime>(days),
                           static_cast<double>(moment - days * MSecsPerDay) / MSecsPerDay);
  }
  return 0;
}

std::int64_t StrUTCTimeToTime(std::string_view text)
{
  for (std::size_t start = 0; start < text.size(); ++start) {
    if (!IsAsciiDigit(text[start]))
      continue;
    TStampMatcher match(text, start);
    int hour, minute, second, millisecond;
    if (match.Time(hour, minute, second, millisecond))
      return MillisecondsOfDay(hour, minute, second, millisecond);
  }
  return 0;
}

} // namespace Kavlo
