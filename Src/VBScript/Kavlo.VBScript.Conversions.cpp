/*
 * Converts script values from one kind to another: text to dates and numbers, and a variant to a
 * double, a long, a boolean, text or a date. The small text readers work on one view and a shared
 * position, which moves past whatever each has taken, so they can be chained. The Try functions
 * answer false for text they cannot read, while the To functions raise a runtime error. An object
 * is first replaced by its default value, and the conversion then goes on with that value.
 */
#include "VBScript/Kavlo.VBScript.Conversions.h"

#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "VBScript/Kavlo.VBScript.DateParts.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// Folds the case of ASCII letters by setting bit 0x20, so 'T' (0x54) and 't' (0x74) compare equal.
// The length test comes first and keeps the index within b.
bool SameText(std::string_view a, std::string_view b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20))
      return false;
  return true;
}

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view text)
{
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

// Reads up to `maxDigits` decimal digits at `pos`.
bool ReadInt(std::string_view text, std::size_t& pos, int& value)
{
  // Stops after nine digits, since 999999999 still fits an int; further digits stay unread at pos.
  // Without a digit the answer is false and pos has not moved.
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9)
    value = value * 10 + (text[pos++] - '0');
  return pos > start;
}

void SkipBlanks(std::string_view text, std::size_t& pos)
{
  while (pos < text.size() && IsBlank(text[pos]))
    ++pos;
}

// Reads h:mm with optional seconds and AM/PM. The first colon is required, so a bare number is not
// taken for an hour. On failure pos may already have moved.
bool ReadTime(std::string_view text, std::size_t& pos, TDateTime& time)
{
  int hour, minute = 0, second = 0;
  if (!ReadInt(text, pos, hour))
    return false;
  if (pos >= text.size() || text[pos] != ':')
    return false;
  ++pos;
  if (!ReadInt(text, pos, minute))
    return false;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!ReadInt(text, pos, second))
      return false;
  }
  SkipBlanks(text, pos);
  if (pos + 1 < text.size() && (text[pos + 1] == 'M' || text[pos + 1] == 'm')) {
    const char ampm = static_cast<char>(text[pos] | 0x20);
    if (ampm == 'a' || ampm == 'p') {
      if (hour < 1 || hour > 12)
        return false;
      // The remainder maps hour 12 to 0 before the afternoon is added: 12 AM gives 0, 12 PM gives
      // 12 and 1 PM gives 13.
      hour = hour % 12 + (ampm == 'p' ? 12 : 0);
      pos += 2;
    }
  }
  return TryEncodeTime(hour, minute, second, 0, time);
}

// A two-digit year as the language reads it: below 30 in this century,
// from 30 in the last.
int FullYear(int year)
{
  // For example 29 becomes 2029, 30 becomes 1930, and a year from 100 up is kept as written.
  if (year < 30)
    return year + 2000;
  return year < 100 ? year + 1900 : year;
}

int CurrentYear()
{
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  return year;
}

// m/d/yyyy, m-d-yyyy, yyyy-mm-dd or m/d (this year) at pos.
bool ReadNumericDate(std::string_view text, std::size_t& pos, TDateTime& day)
{
  int a, b, c;
  if (!ReadInt(text, pos, a) || pos >= text.size() || (text[pos] != '/' && text[pos] != '-'))
    return false;
  const char separator = text[pos++];
  if (!ReadInt(text, pos, b))
    return false;
  // With only two parts these defaults stand: month first, then day, in the current year. The same
  // text can therefore give another date next year.
  int year = CurrentYear(), month = a, dayOfMonth = b;
  // The second separator must match the first. In "3/5-2024" the reader stops after the 5 and
  // leaves the rest to the caller.
  if (pos < text.size() && text[pos] == separator) {
    ++pos;
    if (!ReadInt(text, pos, c))
      return false;
    // A first number above 31 can be neither month nor day, so it is taken as the year: 2024-03-05
    // gives year 2024, month 3, day 5.
    if (a > 31) {
      year = a;
      month = b;
      dayOfMonth = c;
    } else {
      year = c;
    }
  }
  return TryEncodeDate(FullYear(year), month, dayOfMonth, day);
}

bool IsLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Gives an empty word and leaves pos alone when no letter stands there; ReadNamedDate tells a
// leading day number from a leading month name by this.
std::string_view ReadWord(std::string_view text, std::size_t& pos)
{
  const std::size_t start = pos;
  while (pos < text.size() && IsLetter(text[pos]))
    ++pos;
  return text.substr(start, pos - start);
}

// What may stand between the parts of a written date: "Mar. 5, 2024",
// "5-Mar-2024".
void SkipDateSeparators(std::string_view text, std::size_t& pos)
{
  while (pos < text.size() && (IsBlank(text[pos]) || text[pos] == ',' || text[pos] == '.' || text[pos] == '-'))
    ++pos;
}

// The month an English month name or its three-letter abbreviation
// stands for (any case); 0 for another word.
int MonthOfName(std::string_view word)
{
  for (int month = 1; month <= 12; ++month)
    if (SameText(word, MonthName(month, false)) || SameText(word, MonthName(month, true)))
      return month;
  return 0;
}

bool IsDayName(std::string_view word)
{
  for (int weekday = 1; weekday <= 7; ++weekday)
    if (SameText(word, DayName(weekday, false)) || SameText(word, DayName(weekday, true)))
      return true;
  return false;
}

// A date with an English month name at pos: "March 5, 2024", "Mar 5 2024",
// "5 March 2024", "5-Mar-2024", a weekday before it ignored ("Tuesday,
// March 5, 2024"), without a year this year's.
bool ReadNamedDate(std::string_view text, std::size_t& pos, TDateTime& day)
{
  std::string_view word = ReadWord(text, pos);
  if (IsDayName(word)) {
    SkipDateSeparators(text, pos);
    word = ReadWord(text, pos);
  }
  int month = MonthOfName(word), dayOfMonth;
  // A word here must be the month, with the day after it. An empty word means that the text, or
  // what follows the weekday, starts with the day number, as in "5 March".
  if (!word.empty()) {
    SkipDateSeparators(text, pos);
    if (month == 0 || !ReadInt(text, pos, dayOfMonth))
      return false;
  } else {
    if (!ReadInt(text, pos, dayOfMonth))
      return false;
    SkipDateSeparators(text, pos);
    month = MonthOfName(ReadWord(text, pos));
    if (month == 0)
      return false;
  }
  // The year, unless the number that follows is the time's hour.
  const std::size_t afterDay = pos;
  int year;
  SkipDateSeparators(text, pos);
  // In "March 5 10:30" the 10 is read as a year until the colon shows it to be an hour. Going back
  // to afterDay leaves "10:30" for ReadTime.
  if (!ReadInt(text, pos, year) || (pos < text.size() && text[pos] == ':')) {
    pos = afterDay;
    year = CurrentYear();
  }
  return TryEncodeDate(FullYear(year), month, dayOfMonth, day);
}

} // namespace

// Accepts a date, a time, or a date followed by a time, and only if nothing is left over. The
// result is written just before success, so a failed call leaves date unchanged.
bool TryTextToDate(std::string_view text, TDateTime& date)
{
  text = Trimmed(text);
  std::size_t pos = 0;
  TDateTime day = 0, time = 0;
  bool haveDay = ReadNumericDate(text, pos, day);
  if (!haveDay) {
    // The numeric reader may have moved pos before it gave up: in "5-Mar-2024" it takes "5-" and
    // then finds no digit. The named form has to start again from the beginning.
    pos = 0;
    haveDay = ReadNamedDate(text, pos, day);
  }
  if (haveDay)
    SkipBlanks(text, pos);
  else
    pos = 0;
  // Whatever follows the date must be a time; without a date the whole text must be one. Empty
  // text has neither and is refused below.
  if (pos < text.size()) {
    if (!ReadTime(text, pos, time))
      return false;
    SkipBlanks(text, pos);
  } else if (!haveDay) {
    return false;
  }
  if (pos != text.size())
    return false;
  // Before day zero the time of day is still counted away from zero, so it is subtracted: day -1
  // at 06:00 is -1.25, not -0.75.
  date = haveDay ? (day < 0 ? day - time : day + time) : time;
  return true;
}

// Reads decimal text with an optional fraction and exponent, or &H and &O literals. The value
// counts only when the answer is true, as it may be written on overflow too.
bool TryTextToNumber(std::string_view text, double& value)
{
  text = Trimmed(text);
  if (text.empty())
    return false;
  if (text.size() > 2 && text[0] == '&') {
    const char kind = static_cast<char>(text[1] | 0x20);
    const int base = kind == 'h' ? 16 : kind == 'o' ? 8 : 0;
    if (base == 0)
      return false;
    std::uint64_t number = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
      const char c = static_cast<char>(text[i] | 0x20);
      // 99 marks a character that is no digit in either base, so the one comparison below refuses
      // it along with an 8 in an octal number.
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
      if (digit >= base)
        return false;
      number = number * base + static_cast<unsigned>(digit);
      // Testing after each digit keeps number within 32 bits, so the next multiplication cannot
      // wrap the 64-bit variable.
      if (number > 0xFFFFFFFFull)
        return false;
    }
    // Up to four hex digits' worth is read as a signed 16-bit value and anything larger as signed
    // 32-bit: &HFFFF is -1, &H10000 is 65536 and &HFFFFFFFF is -1 again.
    value = number <= 0xFFFF ? static_cast<std::int16_t>(static_cast<std::uint16_t>(number))
                             : static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return true;
  }
  std::size_t pos = 0;
  if (text[pos] == '+' || text[pos] == '-')
    ++pos;
  bool digits = false;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    ++pos;
    digits = true;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      ++pos;
      digits = true;
    }
  }
  // Digits on one side of the point are enough, so "5." and ".5" pass, but "." or a lone sign does
  // not.
  if (!digits)
    return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E' || text[pos] == 'd' || text[pos] == 'D')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
      ++pos;
    bool expDigits = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      ++pos;
      expDigits = true;
    }
    if (!expDigits)
      return false;
  }
  if (pos != text.size())
    return false;
  // The syntax is checked by hand above because strtod would also take words such as "inf" and
  // "nan". It does not know the D exponent, so "1D3" is handed over as "1e3".
  std::string copy(text);
  for (char& c : copy)
    if (c == 'd' || c == 'D')
      c = 'e';
  value = std::strtod(copy.c_str(), nullptr);
  // An exponent too large for a double, as in "1e999", comes back infinite and is refused.
  return std::isfinite(value);
}

// Passes anything but an object through unchanged. An object's default member is invoked without
// arguments, and its result may be an object again, which is why the callers convert it
// recursively.
Variant DefaultValueOf(const Variant& value)
{
  if (!IsObject(value))
    return value;
  const IDispatchPtr object = value.VarType() == varDispatch ? value.AsDispatch() : nullptr;
  // A non-null interface without dispatch has no members to call by name or number, while a null
  // reference means that no object was set.
  if (!object)
    RaiseRuntimeError(value.AsInterface() ? reNoSuchMember : reObjectNotSet);
  Variant result;
  TDispParams params;
  TExcepInfo info;
  // Both flags are passed so that the default member may be a property or a method.
  const HRESULT hr =
    object->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, params, &result, &info, nullptr);
  if (hr == DISP_E_EXCEPTION)
    RaiseHostError(hr, info);
  if (Failed(hr))
    RaiseRuntimeError(reNoSuchMember);
  return result;
}

bool IsNumericKind(TVarType type)
{
  switch (type) {
  case varEmpty:
  case varBoolean:
  case varByte:
  case varSmallint:
  case varInteger:
  case varSingle:
  case varDouble:
  case varCurrency:
  case varDate:
  case varShortInt:
  case varWord:
  case varLongWord:
  case varInt64:
  case varUInt64:
    return true;
  default:
    return false;
  }
}

double ToDouble(const Variant& value)
{
  const TVarType type = value.VarType();
  if (IsNumericKind(type))
    return value.AsDouble();
  if (const std::string* text = value.TextData()) {
    double number;
    if (TryTextToNumber(*text, number))
      return number;
    // True is -1 as a number, so the text "True" gives -1 as well.
    if (SameText(*text, "True") || SameText(*text, "#TRUE#"))
      return -1;
    if (SameText(*text, "False") || SameText(*text, "#FALSE#"))
      return 0;
    RaiseRuntimeError(reTypeMismatch);
  }
  if (type == varNull)
    RaiseRuntimeError(reInvalidUseOfNull);
  if (IsObject(value))
    return ToDouble(DefaultValueOf(value));
  RaiseRuntimeError(reTypeMismatch);
}

std::int32_t ToLong(const Variant& value)
{
  const TVarType type = value.VarType();
  if (type == varSmallint || type == varInteger || type == varByte)
    return static_cast<std::int32_t>(value.OrdinalValue());
  // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  const double number = std::nearbyint(ToDouble(value));
  // The range is tested after rounding, so 2147483647.4 still fits and 2147483647.5 overflows. The
  // negated form also catches NaN, for which every comparison is false.
  if (!(number >= -2147483648.0 && number <= 2147483647.0))
    RaiseRuntimeError(reOverflow);
  return static_cast<std::int32_t>(number);
}

bool ToBoolean(const Variant& value)
{
  const TVarType type = value.VarType();
  if (type == varBoolean)
    return value.AsBoolean();
  if (IsNumericKind(type))
    return value.AsDouble() != 0;
  if (const std::string* text = value.TextData()) {
    if (SameText(*text, "True") || SameText(*text, "#TRUE#"))
      return true;
    if (SameText(*text, "False") || SameText(*text, "#FALSE#"))
      return false;
    double number;
    if (TryTextToNumber(*text, number))
      return number != 0;
    RaiseRuntimeError(reTypeMismatch);
  }
  if (type == varNull)
    RaiseRuntimeError(reInvalidUseOfNull);
  if (IsObject(value))
    return ToBoolean(DefaultValueOf(value));
  RaiseRuntimeError(reTypeMismatch);
}

std::string DoubleToText(double value)
{
  if (std::isnan(value))
    return "NaN";
  if (std::isinf(value))
    return value > 0 ? "Infinity" : "-Infinity";
  // Catches negative zero, which would otherwise print as "-0".
  if (value == 0)
    return "0";
  char buffer[40];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. From 1E+15 on,
  // the exponent form is used.
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  return buffer;
}

std::string ToText(const Variant& value)
{
  switch (value.VarType()) {
  case varEmpty:
    return {};
  case varNull:
    // Relies on the raise not returning; otherwise control would fall into the Boolean case.
    RaiseRuntimeError(reInvalidUseOfNull);
  case varBoolean:
    return value.AsBoolean() ? "True" : "False";
  case varSingle: {
    char buffer[40];
    // A single holds about seven digits, so more would show noise: 0.1 stored as a single would
    // print as 0.100000001490116.
    std::snprintf(buffer, sizeof buffer, "%.7G", value.AsDouble());
    return buffer;
  }
  case varDouble:
    return DoubleToText(value.AsDouble());
  case varDate:
    return DateText(value.AsDouble(), TDateFormat::dfGeneral);
  case varDispatch:
  case varUnknown:
    return ToText(DefaultValueOf(value));
  case varError:
    RaiseRuntimeError(reTypeMismatch);
  default:
    break;
  }
  if (const std::string* text = value.TextData())
    return *text;
  if (value.IsArray())
    RaiseRuntimeError(reTypeMismatch);
  return value.AsString();
}

TDateTime ToDate(const Variant& value)
{
  const TVarType type = value.VarType();
  if (type == varDate)
    return value.AsDouble();
  if (const std::string* text = value.TextData()) {
    // Date forms are tried before numbers. Text such as "3.5" fits no date form and is then taken
    // as a day count with a fraction, here noon of day 3.
    TDateTime date;
    if (TryTextToDate(*text, date))
      return date;
    double number;
    if (TryTextToNumber(*text, number))
      return number;
    RaiseRuntimeError(reTypeMismatch);
  }
  if (type == varNull)
    RaiseRuntimeError(reInvalidUseOfNull);
  return ToDouble(value);
}

} // namespace Kavlo::VBScript
