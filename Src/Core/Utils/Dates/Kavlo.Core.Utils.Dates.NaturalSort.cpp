/*
 * Compares two texts by walking both with one pointer each and leaving at the first difference
 * that decides. Each turn of the outer loop consumes one run from both sides, either of non-digits
 * or of digits, so both pointers stand at the start of a run when a turn begins. Non-digit runs go
 * through FoldAscii byte by byte; digit runs are compared by length and then by bytes, so no
 * number is built.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.NaturalSort.h"

#include "Platform/Kavlo.Platform.Text.h"

#include <cstring>

namespace Kavlo {

namespace {

unsigned char FoldAscii(char c)
{
  return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

} // namespace

// One pass over both texts, run by run, without copying.
int XPSortCompareStrings(std::string_view lhs, std::string_view rhs)
{
  const char* l = lhs.data();
  const char* r = rhs.data();
  const char* const lEnd = l + lhs.size();
  const char* const rEnd = r + rhs.size();
  for (;;) {
    if (l == lEnd || r == rEnd)
      return (l == lEnd) == (r == rEnd) ? 0 : l == lEnd ? 1 : -1;
    const bool digits = Platform::IsAsciiDigit(*l);
    if (digits != Platform::IsAsciiDigit(*r))
      return digits ? -1 : 1;
    if (!digits) {
      for (;;) {
        // Inside a run the shorter one sorts first, so "a" comes before "ab", although a text that
        // ends between runs sorts last.
        const bool runEndL = l == lEnd || Platform::IsAsciiDigit(*l);
        const bool runEndR = r == rEnd || Platform::IsAsciiDigit(*r);
        if (runEndL || runEndR) {
          if (runEndL != runEndR)
            return runEndL ? -1 : 1;
          break;
        }
        const unsigned char x = FoldAscii(*l++);
        const unsigned char y = FoldAscii(*r++);
        if (x != y)
          return x < y ? -1 : 1;
      }
      continue;
    }
    const char* const zerosL = l;
    const char* const zerosR = r;
    while (l != lEnd && *l == '0')
      ++l;
    while (r != rEnd && *r == '0')
      ++r;
    const char* const numberL = l;
    const char* const numberR = r;
    while (l != lEnd && Platform::IsAsciiDigit(*l))
      ++l;
    while (r != rEnd && Platform::IsAsciiDigit(*r))
      ++r;
    // Without leading zeros the longer number is the greater: 2 has length 1 and 10 has length 2.
    // Digit runs of any length work, as nothing can overflow.
    const auto lengthL = l - numberL;
    const auto lengthR = r - numberR;
    if (lengthL != lengthR)
      return lengthL < lengthR ? -1 : 1;
    if (const int order = std::memcmp(numberL, numberR, static_cast<std::size_t>(lengthL)); order != 0)
      return order < 0 ? -1 : 1;
    // The same number: more leading zeros first.
    const auto leadingL = numberL - zerosL;
    const auto leadingR = numberR - zerosR;
    if (leadingL != leadingR)
      return leadingL > leadingR ? -1 : 1;
  }
}

} // namespace Kavlo
