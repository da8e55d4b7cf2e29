#pragma once

#include <string_view>

namespace Kavlo {

// The natural order of file names: runs of digits compare as numbers
// ("file2" before "file10"), other runs without regard to ASCII case. A digit
// run sorts before a non-digit run; equal numbers with more leading zeros
// sort first ("007", "07", "7"); a text that runs out of runs sorts after
// the other ("a1b" before "a1", anything before ""). Returns -1, 0 or 1.
int XPSortCompareStrings(std::string_view lhs, std::string_view rhs);

} // namespace Kavlo
