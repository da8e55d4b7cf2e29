#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Kavlo {

// Sets of an enumeration as texts such as "[ssShift,ssAlt]". An enumeration
// is given by its member names in value order; a set is a bit mask of the
// members 0..31.
class TSetUtils
{
public:
  TSetUtils() = delete;

  // "[" + the names of the members in the set, ascending, joined by "," + "]".
  static std::string SetToStringZB(std::span<const std::string_view> memberNames, std::uint32_t value);
  // Reads names separated by blanks, commas or "]", after leading blanks and
  // "["; names compare without case. An unknown name raises
  // Kavlo::Exception "Invalid Enum Value!"; members above 31 are ignored.
  static std::uint32_t StringToSetZB(std::span<const std::string_view> memberNames, std::string_view text);
};

} // namespace Kavlo
