/*
 * Writes date-times as text by a format string and reads them back from text, both under a set of
 * format settings. TDateTimeFormatter decodes the value once, then walks the format run by run,
 * expanding a settings format where a specifier names one. TDateTimeScanner moves a single
 * position through the text; a failed scan does not move it back, so callers give up or start a
 * new scanner. The TryStrTo functions also demand that the whole text is used, and the StrTo
 * functions raise EConvertError when their Try version returns false.
 */
#include "Platform/Kavlo.Platform.DateTimeText.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <charconv>

namespace Kavlo::Platform {

namespace {

char UpCase(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (UpCase(text[i]) != UpCase(prefix[i]))
      return false;
  return true;
}

class TDateTimeFormatter
{
public:
  // Keeps a reference to settings, which must outlive the formatter.
  TDateTimeFormatter(TDateTime value, const TFormatSettings& settings)
    : FParts(DecodeDateTime(value)), FValue(value), FSettings(settings)
  {}

  std::string Run(std::string_view format)
  {
    FResult.reserve(format.size() + 8);
    Append(format.empty() ? std::string_view("C") : format, 0);
    // Moves the result out, so a formatter serves for one Run.
    return std::move(FResult);
  }

private:
  // Nested formats (c, ddddd, t...) expand at most two levels deep.
  void Append(std::string_view format, int nesting)
  {
    // Level 0 is the caller's format and level 1 a settings format it names; a deeper expansion
    // returns at once, so a settings format that names itself cannot recurse without end.
    if (nesting >= 2)
      return;
    char lastToken = ' ';
    std::size_t pos = 0;
    while (pos < format.size()) {
      const char starter = format[pos];
      const char token = UpCase(starter);
      std::size_t count = 1;
      // A run holds identical characters in the same case: "Mm" is two runs of one.
      while (pos + count < format.size() && format[pos + count] == starter)
        ++count;
      switch (token) {
      case '"':
      case '\'': {
        const std::size_t close = format.find(starter, pos + 1);
        const std::size_t end = close == std::string_view::npos ? format.size() : close;
        FResult.append(format, pos + 1, end - pos - 1);
        pos = end == format.size() ? end : end + 1;
        continue;
      }
      case 'Y':
        if (count <= 2)
          AppendNumber(FParts.Year % 100, 2);
        else
          AppendNumber(FParts.Year, 4);
        break;
      case 'M':
        // After an hour, m means minutes: "hh:mm" ends in minutes, while "mm/dd" starts with the
        // month. Three or more letters name the month in either place.
        if (lastToken == 'H' && count <= 2)
          AppendNumber(FParts.Minute, static_cast<int>(count));
        else if (count <= 2)
          AppendNumber(FParts.Month, static_cast<int>(count));
        else
          AppendName(count == 3 ? FSettings.ShortMonthNames : FSettings.LongMonthNames, FParts.Month - 1);
        break;
      case 'D':
        // One or two letters give the day number, 3 or 4 the weekday name, 5 the short date format
        // and 6 or more the long one.
        if (count <= 2)
          AppendNumber(FParts.Day, static_cast<int>(count));
        else if (count <= 4)
          AppendName(count == 3 ? FSettings.ShortDayNames : FSettings.LongDayNames, DayOfWeek(FValue) - 1);
        else
          Append(count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, nesting + 1);
        break;
      case 'H':
        // Only the rest of this format string is searched, so an am/pm specifier outside a nested
        // time format does not affect its hours.
        AppendNumber(UsesTwelveHourClock(format.substr(pos + count)) ? TwelveHour() : FParts.Hour,
                     count > 2 ? 2 : static_cast<int>(count));
        break;
      case 'N':
        AppendNumber(FParts.Minute, count > 2 ? 2 : static_cast<int>(count));
        break;
      case 'S':
        AppendNumber(FParts.Second, count > 2 ? 2 : static_cast<int>(count));
        break;
      case 'Z':
        // 7 ms appears as "7" for a single z and as "007" for two or more.
        AppendNumber(FParts.Millisecond, count == 1 ? 1 : 3);
        break;
      case 'T':
        Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, nesting + 1);
        break;
      case 'C':
        Append(FSettings.ShortDateFormat, nesting + 1);
        // Exact midnight leaves the time out, so a pure date shows as the date alone.
        if (FParts.Hour != 0 || FParts.Minute != 0 || FParts.Second != 0 || FParts.Millisecond != 0) {
          FResult += ' ';
          Append(FSettings.LongTimeFormat, nesting + 1);
        }
        break;
      case 'A':
        count = AppendAmPm(format.substr(pos));
        break;
      case '/':
        count = 1;
        FResult += FSettings.DateSeparator;
        break;
      case ':':
        count = 1;
        FResult += FSettings.TimeSeparator;
        break;
      default:
        count = 1;
        FResult += starter;
        break;
      }
      // Separators and quoted text leave lastToken alone, which is how the h still counts across
      // the colon in "h:m".
      if (token >= 'A' && token <= 'Z')
        lastToken = token;
      pos += count;
    }
  }

  // Writes an am/pm specifier at the start of format and returns its length;
  // a plain "a" is copied and counts 1.
  std::size_t AppendAmPm(std::string_view format)
  {
    const bool afternoon = FParts.Hour >= 12;
    if (StartsWithNoCase(format, "AM/PM")) {
      // Copies from the format itself, so its case carries over: "am/pm" gives "pm", from offset
      // 3, in the afternoon.
      FResult.append(format.substr(afternoon ? 3 : 0, 2));
      return 5;
    }
    if (StartsWithNoCase(format, "A/P")) {
      FResult += format[afternoon ? 2 : 0];
      return 3;
    }
    if (StartsWithNoCase(format, "AMPM")) {
      FResult += afternoon ? FSettings.TimePMString : FSettings.TimeAMString;
      return 4;
    }
    FResult += format[0];
    return 1;
  }

  // An hour uses the 12-hour clock when an am/pm specifier follows before the next hour.
  static bool UsesTwelveHourClock(std::string_view rest)
  {
    // Letters inside quotes are text, so they neither end the search nor count as a specifier.
    char quote = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      const char c = rest[i];
      if (quote) {
        quote = c == quote ? 0 : quote;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == 'h' || c == 'H') {
        return false;
      } else if (c == 'a' || c == 'A') {
        const std::string_view at = rest.substr(i);
        return StartsWithNoCase(at, "AM/PM") || StartsWithNoCase(at, "A/P") || StartsWithNoCase(at, "AMPM");
      }
    }
    return false;
  }

  int TwelveHour() const
  {
    const int hour = FParts.Hour % 12;
    return hour == 0 ? 12 : hour;
  }

  void AppendNumber(int value, int minDigits)
  {
    char buffer[12];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const int length = static_cast<int>(end - buffer);
    if (minDigits > length)
      FResult.append(static_cast<std::size_t>(minDigits - length), '0');
    FResult.append(buffer, static_cast<std::size_t>(end - buffer));
  }

  template <std::size_t N>
  void AppendName(const std::array<std::string, N>& names, int index)
  {
    // A month of 0, from a value outside years 1..9999, arrives as -1 and writes nothing.
    if (index >= 0 && static_cast<std::size_t>(index) < N)
      FResult += names[static_cast<std::size_t>(index)];
  }

  TDateTimeParts FParts;
  TDateTime FValue;
  const TFormatSettings& FSettings;
  std::string FResult;
};

// Reads dates and times from a text, position by position.
class TDateTimeScanner
{
public:
  TDateTimeScanner(std::string_view text, const TFormatSettings& settings) : FText(text), FSettings(settings) {}

  // ScanDate and ScanTime skip trailing blanks before they succeed, so blanks at the end do not
  // count as leftover text.
  bool AtEnd() const { return FPos >= FText.size(); }
  void Restart() { FPos = 0; }

  bool ScanDate(TDateTime& date)
  {
    int n1, n2, n3;
    int length1, length2, length3;
    if (!ScanNumber(n1, length1) || !ScanChar(FSettings.DateSeparator) || !ScanNumber(n2, length2))
      return false;
    int year, month, day;
    const char order = DateOrder();
    // Once a second separator is read a third number is required; without that separator the two
    // numbers are day and month of the current year.
    if (ScanChar(FSettings.DateSeparator)) {
      if (!ScanNumber(n3, length3))
        return false;
      int yearLength;
      switch (order) {
      case 'M':
        year = n3, month = n1, day = n2, yearLength = length3;
        break;
      case 'D':
        year = n3, month = n2, day = n1, yearLength = length3;
        break;
      default:
        year = n1, month = n2, day = n3, yearLength = length1;
        break;
      }
      // Judged by the digits written, not by the value: "24" is expanded, "0024" stays year 24.
      if (yearLength <= 2)
        year = ExpandTwoDigitYear(year);
    } else {
      int currentMonth, currentDay;
      DecodeDate(Date(), year, currentMonth, currentDay);
      if (order == 'D')
        day = n1, month = n2;
      else
        month = n1, day = n2;
    }
    // Accepts a closing separator, as in "2024.1.5." where '.' is the date separator.
    ScanChar(FSettings.DateSeparator);
    SkipBlanks();
    // The numbers are taken as read until here, where TryEncodeDate rejects dates such as 31
    // February.
    return TryEncodeDate(year, month, day, date);
  }

  bool ScanTime(TDateTime& time)
  {
    // The marker may stand before or after the time; -1 means none was found yet.
    int baseHour = ScanAmPm();
    int hour, length;
    if (!ScanNumber(hour, length))
      return false;
    int minute = 0, second = 0, millisecond = 0;
    if (ScanChar(FSettings.TimeSeparator)) {
      if (!ScanNumber(minute, length))
        return false;
      if (ScanChar(FSettings.TimeSeparator)) {
        if (!ScanNumber(second, length))
          return false;
        if (ScanChar(FSettings.DecimalSeparator) && !ScanFraction(millisecond))
          return false;
      }
    }
    if (baseHour < 0)
      baseHour = ScanAmPm();
    if (baseHour >= 0) {
      // With a marker the hour must be 1..12: 12 AM gives 12 % 12 + 0 = 0, 12 PM gives 12 and 3 PM
      // gives 15.
      if (hour == 0 || hour > 12)
        return false;
      hour = hour % 12 + baseHour;
    }
    SkipBlanks();
    return TryEncodeTime(hour, minute, second, millisecond, time);
  }

private:
  // 'Y', 'M' or 'D': which part the short date format names first.
  char DateOrder() const
  {
    for (const char c : FSettings.ShortDateFormat) {
      const char upper = UpCase(c);
      if (upper == 'Y' || upper == 'M' || upper == 'D')
        return upper;
    }
    return 'Y';
  }

  int ExpandTwoDigitYear(int year) const
  {
    int currentYear, month, day;
    DecodeDate(Date(), currentYear, month, day);
    // With a window above 0 the result lies in the 100 years from centuryBase. In 2024 a window of
    // 50 gives the base 1974: 80 becomes 1980, while 30 becomes 1930 and then 2030. A window of 0
    // keeps the current century.
    const int centuryBase = currentYear - FSettings.TwoDigitYearCenturyWindow;
    year += centuryBase / 100 * 100;
    if (FSettings.TwoDigitYearCenturyWindow > 0 && year < centuryBase)
      year += 100;
    return year;
  }

  void SkipBlanks()
  {
    while (FPos < FText.size() && FText[FPos] == ' ')
      ++FPos;
  }

  bool ScanChar(char c)
  {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }

  bool ScanNumber(int& value, int& length)
  {
    SkipBlanks();
    const std::size_t start = FPos;
    value = 0;
    // Stops at nine digits, which an int can hold; a tenth digit then makes the return below
    // false.
    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9' && FPos - start < 9)
      value = value * 10 + (FText[FPos++] - '0');
    length = static_cast<int>(FPos - start);
    return length > 0 && (FPos >= FText.size() || FText[FPos] < '0' || FText[FPos] > '9');
  }

  // Decimal fraction of a second, to the millisecond.
  bool ScanFraction(int& millisecond)
  {
    const std::size_t start = FPos;
    millisecond = 0;
    int scale = 100;
    while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') {
      // The digits weigh 100, 10, 1 and then 0, so .5 gives 500 and .1234 gives 123.
      millisecond += (FText[FPos++] - '0') * scale;
      scale /= 10;
    }
    return FPos > start;
  }

  // 0 for AM, 12 for PM, -1 when neither follows.
  int ScanAmPm()
  {
    SkipBlanks();
    const std::string_view rest = FText.substr(FPos);
    for (const auto& [text, base] : {std::pair<std::string_view, int>{FSettings.TimeAMString, 0},
                                     {"AM", 0},
                                     {FSettings.TimePMString, 12},
                                     {"PM", 12}}) {
      // An empty settings text would match any input, so it is skipped. The settings text is tried
      // before the fixed "AM" or "PM", so a longer one with the same start is taken whole.
      if (!text.empty() && StartsWithNoCase(rest, text)) {
        FPos += text.size();
        return base;
      }
    }
    return -1;
  }

  std::string_view FText;
  const TFormatSettings& FSettings;
  std::size_t FPos = 0;
};

[[noreturn]] void RaiseInvalid(std::string_view text, const char* what)
{
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const TFormatSettings& settings)
{
  return TDateTimeFormatter(value, settings).Run(format);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
  return FormatDateTime("c", value, settings);
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings)
{
  return FormatDateTime("ddddd", value, settings);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& settings)
{
  return FormatDateTime("tt", value, settings);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings)
{
  TDateTimeScanner scanner(text, settings);
  // value is meaningful only when this returns true: leftover text is noticed after ScanDate has
  // stored the date.
  return scanner.ScanDate(value) && scanner.AtEnd();
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings)
{
  TDateTimeScanner scanner(text, settings);
  return scanner.ScanTime(value) && scanner.AtEnd();
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings)
{
  TDateTimeScanner scanner(text, settings);
  TDateTime date;
  TDateTime time = 0;
  // A date may stand alone, leaving time at 0; anything after it must be a complete time.
  if (scanner.ScanDate(date) && (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
    value = ComposeDateTime(date, time);
    return true;
  }
  // Starts over from the beginning, so "10:30", which is no date when '/' separates dates, gives a
  // time on day 0.
  return TryStrToTime(text, value, settings);
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings)
{
  TDateTime value;
  if (!TryStrToDate(text, value, settings))
    RaiseInvalid(text, "date");
  return value;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& settings)
{
  TDateTime value;
  if (!TryStrToTime(text, value, settings))
    RaiseInvalid(text, "time");
  return value;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings)
{
  TDateTime value;
  if (!TryStrToDateTime(text, value, settings))
    RaiseInvalid(text, "date and time");
  return value;
}

} // namespace Kavlo::Platform
