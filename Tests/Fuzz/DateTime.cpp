// Date and time-stamp texts: the runtime's date, time and date-time readers,
// exact-format dates and UTC time stamps. A date that reads must be written
// and read back to the same millisecond; formats of any text must write.
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.DateTime.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.TimeStamps.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cmath>
#include <string>

using namespace Kavlo;
using Platform::TDateTime;

namespace {

constexpr double OneMillisecond = 1.0 / 86400000.0;

void CheckReadsBack(TDateTime value, const char* reader)
{
  const std::string written = Platform::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
  TDateTime again = 0;
  Fuzzing::Check(Platform::TryStrToDateTime(written, again), std::string(reader) + ": written date does not read",
                 written);
  Fuzzing::Check(std::fabs(again - value) < OneMillisecond, std::string(reader) + ": written date reads otherwise",
                 written + " " + std::to_string(value) + " " + std::to_string(again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view text = Fuzzing::TextOf(data, size);
  TDateTime value = 0;
  if (Platform::TryStrToDate(text, value))
    CheckReadsBack(value, "TryStrToDate");
  if (Platform::TryStrToTime(text, value))
    CheckReadsBack(value, "TryStrToTime");
  if (Platform::TryStrToDateTime(text, value))
    CheckReadsBack(value, "TryStrToDateTime");

  try {
    const TDateTime stamp = StrUTCDateToDateTime(text);
    if (stamp != 0)
      CheckReadsBack(stamp, "StrUTCDateToDateTime");
  } catch (const Platform::EConvertError&) {
  }
  Fuzzing::Check(StrUTCTimeToTime(text) >= 0, "StrUTCTimeToTime is negative");

  // The first line as a format, the rest as the text to read or a value to write.
  const std::size_t lineEnd = std::min(text.find('\n'), text.size());
  const std::string_view format = text.substr(0, lineEnd);
  const std::string_view rest = text.substr(std::min(lineEnd + 1, text.size()));
  if (TDateTimeUtils::TryStrToDateExact(rest, format, 2000, 2026, value))
    CheckReadsBack(value, "TryStrToDateExact");
  Platform::FormatDateTime(format, 45000.5);
  return 0;
}
