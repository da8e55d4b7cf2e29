#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <array>
#include <string>

namespace Kavlo::Platform {

// The host runtime's format settings. The process uses one fixed set
// (FormatSettings()) that never follows the machine's locale, so texts the
// engine writes and reads are the same everywhere.
struct KAVLO_API TFormatSettings
{
  char DecimalSeparator = '.';
  // Used only where a format asks for grouping (%n, %m); conversions never group.
  char ThousandSeparator = ',';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string CurrencyString = "$";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  int CurrencyFormat = 0;
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)" ... 15 "(1 $)".
  int NegCurrFormat = 0;
  int CurrencyDecimals = 2;
  // A two-digit year read from a date falls within this many years before
  // the current year and the century after it (0: always the current century).
  int TwoDigitYearCenturyWindow = 50;
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
};

// The process-wide settings every conversion uses unless given others.
KAVLO_API const TFormatSettings& FormatSettings();

} // namespace Kavlo::Platform
