/*
 * Gives the YAML code its ASCII character classes, JSON string escaping and ISO 8601 conversion.
 * The class table is computed once and then only read, so the lookups share no changing state.
 * Both date readers go through one parser, which cuts the zone off the end, splits the rest into
 * date and time, checks the ranges and only then converts to UTC or local time. The date writers
 * go the other way through one formatter and add the zone themselves. The three JSON escaping
 * entry points end in the overload that appends to a caller's string.
 */
#include "YAML/Kavlo.YAML.Utils.h"

#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "YAML/Kavlo.YAML.StreamWriter.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace Kavlo::YAML {

namespace {

using Platform::Trim;

// Starts from an all-zero table, so a character not set here belongs to no class.
constexpr std::array<std::uint16_t, 128> BuildCharClasses()
{
  std::array<std::uint16_t, 128> table{};
  using H = TCharClassHelper;
  table[' '] = table['\t'] = H::ccBlank;
  table['\n'] = table['\r'] = H::ccLineBreak;
  for (char c = '0'; c <= '9'; ++c) {
    table[c] = H::ccDigit | H::ccHexDigit | H::ccAlphaNumeric | H::ccIdentifier;
    if (c <= '7')
      table[c] |= H::ccOctalDigit;
    if (c <= '1')
      table[c] |= H::ccBinaryDigit;
  }
  for (char c = 'A'; c <= 'Z'; ++c) {
    table[c] = H::ccLetter | H::ccAlphaNumeric | H::ccIdentifier;
    // The lower-case letter lies 32 above its capital. It is copied before the hex bit is added,
    // which is why A to F set that bit for both cases below.
    table[c + 32] = table[c];
    if (c <= 'F') {
      table[c] |= H::ccHexDigit;
      table[c + 32] |= H::ccHexDigit;
    }
  }
  table['_'] = table['-'] = H::ccIdentifier;
  return table;
}

constexpr char HexDigits[] = "0123456789ABCDEF";

// Writes one UTF-16 unit as four hex digits, highest first; unit must fit in 16 bits.
void AppendUnitEscape(std::string& out, unsigned unit)
{
  out += "\\u";
  out += HexDigits[(unit >> 12) & 0xF];
  out += HexDigits[(unit >> 8) & 0xF];
  out += HexDigits[(unit >> 4) & 0xF];
  out += HexDigits[unit & 0xF];
}

// The number in text, or fallback when text is not a decimal number; long
// digit runs stop growing at a billion instead of overflowing.
int NumberOr(std::string_view text, int fallback)
{
  if (text.empty())
    return fallback;
  int value = 0;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
    if (text.size() == 1)
      return fallback;
  }
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      return fallback;
    // Below 100000000 another digit gives at most 999999999, which fits an int. "1234567890"
    // reaches 123456789 after nine digits, so the tenth sets the value to 1000000000, which then
    // fails the callers' range checks.
    value = value >= 100000000 ? 1000000000 : std::min(value * 10 + (text[i] - '0'), 1000000000);
  }
  return negative ? -value : value;
}

// substr throws when it starts past the end; this gives an empty view instead, which NumberOr
// turns into its fallback.
std::string_view Slice(std::string_view text, std::size_t from, std::size_t count)
{
  return from >= text.size() ? std::string_view() : text.substr(from, count);
}

enum class TZoneKind { zkNone, zkUTC, zkOffset };

// Parses the text into a date-time in UTC or local time. Unreadable or out-of-range values throw
// with the original text in the message, while missing parts take defaults.
TDateTime ISO8601ToDateTime(std::string_view original, bool toUTC)
{
  if (original.empty())
    return 0;
  std::string_view text = Trim(original);

  TZoneKind zone = TZoneKind::zkNone;
  int offsetMinutes = 0;
  // Searches from the right, so the zone is found before the date's own dashes. A "-" counts as a
  // zone sign only from index 10 on: those in "2024-01-15" stand at 4 and 7, the one in
  // "2024-01-15T10:00-05:00" at 16.
  for (std::size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c == 'Z' || c == '+' || (c == '-' && i + 1 > 10)) {
      std::string_view zoneText = text.substr(i);
      text = text.substr(0, i);
      if (c == 'Z') {
        zone = TZoneKind::zkUTC;
      } else {
        zone = TZoneKind::zkOffset;
        zoneText.remove_prefix(1);
        int hours = 0;
        int minutes = 0;
        // Both "+05:30" and "+0530" give 5 hours and 30 minutes, so an offset of 330; "+05" leaves
        // the minutes at 0.
        const std::size_t colon = zoneText.find(':');
        if (colon != std::string_view::npos) {
          hours = NumberOr(zoneText.substr(0, colon), 0);
          minutes = NumberOr(Slice(zoneText, colon + 1, 2), 0);
        } else {
          hours = NumberOr(zoneText.substr(0, 2), 0);
          if (zoneText.size() >= 4)
            minutes = NumberOr(zoneText.substr(2, 2), 0);
        }
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
          throw Exception("Invalid date/time values in ISO 8601 string: " + std::string(original));
        offsetMinutes = hours * 60 + minutes;
        if (c == '-')
          offsetMinutes = -offsetMinutes;
      }
      break;
    }
  }

  std::string_view datePart = text;
  std::string_view timePart;
  // A "T" is preferred and a blank is the fallback. The zone is already gone here, so a blank
  // before it is left at the end and the Trim below drops it.
  std::size_t split = text.find_first_of("Tt");
  if (split == std::string_view::npos)
    split = text.find(' ');
  if (split != std::string_view::npos) {
    datePart = text.substr(0, split);
    timePart = Trim(text.substr(split + 1));
  }

  int year, month, day;
  // Without dashes the date must be exactly eight characters, as in "20240115".
  if (datePart.find('-') == std::string_view::npos) {
    if (datePart.size() != 8)
      throw Exception("Invalid ISO 8601 date format: " + std::string(original));
    year = NumberOr(datePart.substr(0, 4), 0);
    month = NumberOr(datePart.substr(4, 2), 1);
    day = NumberOr(datePart.substr(6, 2), 1);
  } else {
    // The dashed form is read at fixed columns. A missing month or day counts as 1, so "2024-03"
    // is 1 March 2024; an unreadable year becomes 0 and is refused by the range check.
    year = NumberOr(Slice(datePart, 0, 4), 0);
    month = NumberOr(Slice(datePart, 5, 2), 1);
    day = NumberOr(Slice(datePart, 8, 2), 1);
  }

  int hour = 0, minute = 0, second = 0, millisecond = 0;
  if (!timePart.empty()) {
    std::size_t dot = timePart.find('.');
    if (dot == std::string_view::npos)
      dot = timePart.find(',');
    if (dot != std::string_view::npos) {
      // Keeps at most three fraction digits and drops the rest without rounding: ".123456" gives
      // 123. Shorter fractions are scaled up, so ".5" gives 500.
      int digits = 0;
      for (std::size_t i = dot + 1; i < timePart.size() && digits < 3 && timePart[i] >= '0' && timePart[i] <= '9';
           ++i, ++digits)
        millisecond = millisecond * 10 + (timePart[i] - '0');
      for (; digits > 0 && digits < 3; ++digits)
        millisecond *= 10;
      timePart = timePart.substr(0, dot);
    }
    // The length tests leave missing minutes and seconds at 0: "1030" and "10:30" both give
    // 10:30:00.
    if (timePart.find(':') == std::string_view::npos) {
      hour = NumberOr(Slice(timePart, 0, 2), 0);
      if (timePart.size() > 3)
        minute = NumberOr(Slice(timePart, 2, 2), 0);
      if (timePart.size() > 5)
        second = NumberOr(Slice(timePart, 4, 2), 0);
    } else {
      hour = NumberOr(Slice(timePart, 0, 2), 0);
      if (timePart.size() > 4)
        minute = NumberOr(Slice(timePart, 3, 2), 0);
      if (timePart.size() > 7)
        second = NumberOr(Slice(timePart, 6, 2), 0);
    }
  }

  // Second 60 is refused. Month lengths are not looked at here, so 30 February passes this test
  // and is left to EncodeDate, whose exception is rethrown with the original text.
  if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
    throw Exception("Invalid date/time values in ISO 8601 string: " + std::string(original));

  TDateTime value;
  try {
    value = Platform::EncodeDate(year, month, day);
  } catch (const Exception& error) {
    throw Exception("Error creating datetime from ISO 8601 string \"" + std::string(original) +
                    "\": " + error.Message());
  }
  if (hour != 0 || minute != 0 || second != 0 || millisecond != 0)
    value = Platform::ComposeDateTime(value, Platform::EncodeTime(hour, minute, second, millisecond));

  // Text with no zone is taken as local time, so it needs converting only when UTC is wanted.
  if (zone == TZoneKind::zkNone)
    return toUTC ? Platform::LocalToUniversalTime(value) : value;
  // A date-time counts days, so the offset in minutes becomes a fraction of a day. Local time is
  // UTC plus the offset, hence the subtraction: 12:00+05:30 is 06:30 UTC.
  const TDateTime utc = value - offsetMinutes / static_cast<double>(Platform::MinsPerDay);
  return toUTC ? utc : Platform::UniversalToLocalTime(utc);
}

// Writes the fields as they are, with no zone, and the milliseconds only when they are not 0.
std::string FormatISO8601(TDateTime value)
{
  const Platform::TDateTimeParts p = Platform::DecodeDateTime(value);
  char buffer[64];
  if (p.Millisecond != 0)
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second, p.Millisecond);
  else
    std::snprintf(buffer, sizeof buffer, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second);
  return buffer;
}

} // namespace

// The builder is constexpr, so the table is filled before dynamic initialization and other static
// initializers can use it.
const std::array<std::uint16_t, 128> TCharClassHelper::Table = BuildCharClasses();

bool TYAMLCharUtils::IsAlpha(char32_t c)
{
  return u_isalpha(static_cast<UChar32>(c));
}

bool TYAMLCharUtils::IsAlphaNumeric(char32_t c)
{
  return c == '_' || u_isalnum(static_cast<UChar32>(c));
}

void TYAMLCharUtils::EscapeStringForJSON(std::string_view text, std::string& out)
{
  const auto plain = [](unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; };
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Characters that need no escape go over as one run.
    std::size_t end = pos;
    while (end < text.size() && plain(static_cast<unsigned char>(text[end])))
      ++end;
    if (end > pos) {
      out.append(text, pos, end - pos);
      pos = end;
      if (pos == text.size())
        break;
    }
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80) {
      const std::size_t start = pos;
      // DecodeUtf8 moves pos past the character, so the bytes from start to pos are its source
      // form.
      const char32_t c = Platform::DecodeUtf8(text, pos);
      if (c > 0xFFFF) {
        // Splits the character into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
        // D83D and lower ten bits DE00.
        const char32_t v = c - 0x10000;
        AppendUnitEscape(out, 0xD800 + (v >> 10));
        AppendUnitEscape(out, 0xDC00 + (v & 0x3FF));
      } else if (c == Platform::ReplacementCharacter && pos - start == 1) {
        Platform::AppendUtf8(out, c);
      } else {
        out.append(text, start, pos - start);
      }
      continue;
    }
    ++pos;
    switch (byte) {
    case '\b':
      out += "\\b";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\r':
      out += "\\r";
      break;
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    default:
      AppendUnitEscape(out, byte);
    }
  }
}

std::string TYAMLCharUtils::EscapeStringForJSON(std::string_view text)
{
  std::string out;
  out.reserve(text.size() + 2);
  EscapeStringForJSON(text, out);
  return out;
}

void TYAMLCharUtils::EscapeStringForJSONToWriter(std::string_view text, TYAMLWriter& writer)
{
  writer.Write(EscapeStringForJSON(text));
}

std::string TYAMLCharUtils::SpaceStr(int count)
{
  return count < 1 ? std::string() : std::string(static_cast<std::size_t>(count), ' ');
}

// Encodes the character once and repeats its bytes, so the result can hold more than count bytes;
// a count below 1 gives an empty string.
std::string TYAMLCharUtils::StringOfChar(char32_t c, int count)
{
  std::string unit;
  Platform::AppendUtf8(unit, c);
  std::string result;
  for (int i = 0; i < count; ++i)
    result += unit;
  return result;
}

TDateTime TYAMLDateUtils::ISO8601StrToLocalDateTime(std::string_view text)
{
  return ISO8601ToDateTime(text, false);
}

TDateTime TYAMLDateUtils::ISO8601StrToUTCDateTime(std::string_view text)
{
  return ISO8601ToDateTime(text, true);
}

// The value must already be in UTC, since "Z" is added without converting. The 0 that empty text
// reads as turns back into empty text.
std::string TYAMLDateUtils::UTCDateToISO8601Str(TDateTime value)
{
  if (value == 0)
    return {};
  return FormatISO8601(value) + "Z";
}

std::string TYAMLDateUtils::LocalDateToISO8601Str(TDateTime value)
{
  if (value == 0)
    return {};
  std::string text = FormatISO8601(value);
  const int offset = Platform::LocalUtcOffsetMinutes(value);
  if (offset != 0) {
    // The sign is written apart from the magnitude, because an offset of -30 has 0 whole hours and
    // would lose it: it gives "-00:30", and -330 gives "-05:30".
    const int magnitude = offset < 0 ? -offset : offset;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%s%.2d:%.2d", offset < 0 ? "-" : "+", magnitude / 60, magnitude % 60);
    text += zone;
  }
  return text;
}

} // namespace Kavlo::YAML
