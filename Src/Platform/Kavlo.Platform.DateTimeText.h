#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.FormatSettings.h"

#include <string>
#include <string_view>

// Date-time values to and from text, by the host runtime's rules.
namespace Kavlo::Platform {

// The runtime's format letters, in any case:
//   c       short date, then " " and long time unless the time is midnight
//   d dd    day; ddd dddd day name; ddddd short date; dddddd long date
//   m mm    month (the minute when it follows an hour); mmm mmmm month name
//   yy yyyy year in 2 or 4 digits
//   h hh    hour (12-hour clock when an am/pm specifier follows)
//   n nn    minute;  s ss  second;  z zzz  millisecond
//   t tt    short or long time
//   am/pm a/p  the letters as written; ampm  the settings' AM/PM texts
//   / :     the date and time separators
//   "..." '...'  literal text
// Anything else is copied. An empty format gives the "c" form.
KAVLO_API std::string FormatDateTime(std::string_view format, TDateTime value,
                                     const TFormatSettings& settings = FormatSettings());

// The "c", short date and long time forms.
KAVLO_API std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
KAVLO_API std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
KAVLO_API std::string TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Dates are numbers in the order of the short date format separated by the
// date separator; with two numbers the year is the current one; a year of
// one or two digits falls in the century window. Times are h[:n[:s[.f]]]
// with an optional AM/PM before or after; the fraction is read as a decimal
// fraction of a second to the millisecond (".5" is 500 ms). A date and time
// text may also be a time alone (date 0). Blanks around parts are allowed.
// False for a text of another form; never raise.
KAVLO_API bool TryStrToDate(std::string_view text, TDateTime& value,
                            const TFormatSettings& settings = FormatSettings());
KAVLO_API bool TryStrToTime(std::string_view text, TDateTime& value,
                            const TFormatSettings& settings = FormatSettings());
KAVLO_API bool TryStrToDateTime(std::string_view text, TDateTime& value,
                                const TFormatSettings& settings = FormatSettings());
// Raise EConvertError "'<text>' is not a valid date" / "... valid time" /
// "... valid date and time".
KAVLO_API TDateTime StrToDate(std::string_view text, const TFormatSettings& settings = FormatSettings());
KAVLO_API TDateTime StrToTime(std::string_view text, const TFormatSettings& settings = FormatSettings());
KAVLO_API TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings = FormatSettings());

} // namespace Kavlo::Platform
