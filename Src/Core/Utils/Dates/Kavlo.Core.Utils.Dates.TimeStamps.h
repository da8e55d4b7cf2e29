#pragma once

#include "Platform/Kavlo.Platform.DateTime.h"

#include <cstdint>
#include <string_view>

namespace Kavlo {

using Platform::TDateTime;

// The first "yyyy-mm-ddThh:nn:ss.f" followed by "Z", "+hh:mm" or "-hh:mm" in
// the text, as a UTC date-time (the offset is taken off). The fraction is
// read to the millisecond (".5" is 500 ms). 0 when the text holds no such
// time stamp; EConvertError naming the time stamp when its parts form no
// valid date or time.
TDateTime StrUTCDateToDateTime(std::string_view text);

// The first "hh:nn:ss.f" in the text as a count of milliseconds (the
// fraction to the millisecond); 0 when there is none.
std::int64_t StrUTCTimeToTime(std::string_view text);

} // namespace Kavlo
