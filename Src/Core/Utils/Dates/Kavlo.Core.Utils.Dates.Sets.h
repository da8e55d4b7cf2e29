#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Kavlo {

struct TEnumMeta;

// Sets of an enumeration as texts such as "[ssShift,ssAlt]"; a set is a bit
// mask of the members 0..31.
class TSetUtils
{
public:
  TSetUtils() = delete;

  // "[" + the names of the members in the set, ascending, joined by "," + "]".
  static std::string SetToStringZB(const TEnumMeta& enumType, std::uint32_t value);
  // Reads names separated by blanks, commas or "]", after leading blanks and
  // "["; names compare without case. An unknown name raises
  // Kavlo::Exception "Invalid Enum Value!"; members above 31 are ignored.
  static std::uint32_t StringToSetZB(const TEnumMeta& enumType, std::string_view text);
};

} // namespace Kavlo
