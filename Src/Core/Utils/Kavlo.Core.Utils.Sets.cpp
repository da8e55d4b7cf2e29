/*
 * Turns a bit mask into a bracketed list of names and reads such a list back, bit n standing for
 * the name at index n.
 */
#include "Core/Utils/Kavlo.Core.Utils.Sets.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

namespace {

constexpr std::size_t MaxMembers = 32;

bool IsSeparator(char c)
{
  return c == ' ' || c == ',' || c == ']';
}

} // namespace

std::string TSetUtils::SetToStringZB(std::span<const std::string_view> memberNames, std::uint32_t value)
{
  std::string text = "[";
  // Names past the 32nd have no bit, and shifting a 32-bit value that far would be undefined.
  const std::size_t count = std::min(memberNames.size(), MaxMembers);
  for (std::size_t member = 0; member < count; ++member) {
    if ((value >> member & 1) == 0)
      continue;
    // More than the "[" means a name is already there: names a, b, c with value 5 give "[a,c]".
    if (text.size() > 1)
      text += ',';
    text += memberNames[member];
  }
  text += ']';
  return text;
}

std::uint32_t TSetUtils::StringToSetZB(std::span<const std::string_view> memberNames, std::string_view text)
{
  std::uint32_t value = 0;
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '['))
    ++pos;
  while (pos < text.size()) {
    const std::size_t start = pos;
    while (pos < text.size() && !IsSeparator(text[pos]))
      ++pos;
    const std::string_view name = text.substr(start, pos - start);
    while (pos < text.size() && IsSeparator(text[pos]))
      ++pos;
    // Happens only when a separator follows the opening part, as in "[]", which gives 0.
    if (name.empty())
      break;
    const auto found = std::find_if(memberNames.begin(), memberNames.end(),
                                    [&](std::string_view member) { return Platform::SameName(member, name); });
    if (found == memberNames.end())
      throw Exception("Invalid Enum Value!");
    // A repeated name sets the same bit again and changes nothing.
    const auto member = static_cast<std::size_t>(found - memberNames.begin());
    if (member < MaxMembers)
      value |= std::uint32_t{1} << member;
  }
  return value;
}

} // namespace Kavlo
