#pragma once

#include "Platform/Kavlo.Platform.DateTime.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

using Platform::TDateTime;

class TDateTimeUtils
{
public:
  TDateTimeUtils() = delete;

  // Parses text that matches the format exactly. Format letters (case
  // sensitive): yyyy (4 digits), yy, y (digits added to the current century
  // or decade), MM/M, dd/d, hh/h, nn/n, ss/s (two digits / one or two);
  // everything else must appear as written. A two- or one-digit year lies at
  // most 100 years below the pivot (0..99 counts from the current year).
  // Month and day names are not supported.
  static bool TryStrToDateExact(std::string_view text, std::string_view dateFormat, int pivotYear, TDateTime& value);
  // The same with the current year given.
  static bool TryStrToDateExact(std::string_view text, std::string_view dateFormat, int pivotYear, int currentYear,
                                TDateTime& value);

  // The clock in UTC, to the millisecond; and its date alone.
  static TDateTime UtcNow();
  static TDateTime UtcToday();

  // "yyyy-mm-ddThh:nn:ss.zzzZ". A local input whose zone is not UTC at that
  // date ends in "+hh:nn" or "-hh:nn" instead of "Z"; the value itself is
  // never shifted.
  static std::string DateToISO8601(TDateTime date, bool inputIsUTC);
  // Reads what DateToISO8601 writes ("yyyy-mm-dd", optionally followed by
  // "T" and a time with optional fraction and zone; the value is never
  // shifted) or a date and time in the process's format settings.
  static bool TryISO8601OrLegacyToDate(std::string_view text, TDateTime& value);

  // Runs of one repeated format letter (M, d, h, n, s, y) and runs of other
  // characters, in order.
  static std::vector<std::string> TokenizeFormat(std::string_view format);

  // Reads minDigits..maxDigits digits at the 1-based position, keeping the
  // longest run whose value lies within minValue..maxValue, and moves the
  // position behind it; false (position unchanged) when no length fits.
  static bool ReadDigitString(std::string_view text, std::size_t& position, int minDigits, int maxDigits, int minValue,
                              int maxValue, int& value);
};

} // namespace Kavlo
