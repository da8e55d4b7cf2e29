/*
 * Turns a 32-bit mask into a bracketed list of enumeration names and back, with bit n standing for
 * the member at index n. Both directions keep to the first MaxMembers members, since shifting a
 * 32-bit value by 32 or more is undefined.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Sets.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <algorithm>

namespace Kavlo {

namespace {

constexpr std::size_t MaxMembers = 32;

bool IsSeparator(char c)
{
  return c == ' ' || c == ',' || c == ']';
}

} // namespace

std::string TSetUtils::SetToStringZB(const TEnumMeta& enumType, std::uint32_t value)
{
  std::string text = "[";
  const std::size_t count = std::min(enumType.ValueNames.size(), MaxMembers);
  for (std::size_t member = 0; member < count; ++member) {
    if ((value >> member & 1) == 0)
      continue;
    // A text longer than "[" already holds a name, so members 0 and 2 of a, b, c give "[a,c]".
    if (text.size() > 1)
      text += ',';
    text += enumType.ValueNames[member];
  }
  text += ']';
  return text;
}

std::uint32_t TSetUtils::StringToSetZB(const TEnumMeta& enumType, std::string_view text)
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
    // Reached when a separator directly follows the opening, as in "[]", which gives 0.
    if (name.empty())
      break;
    const int member = enumType.IndexOf(name);
    if (member < 0)
      throw Exception("Invalid Enum Value!");
    if (static_cast<std::size_t>(member) < MaxMembers)
      value |= std::uint32_t{1} << member;
  }
  return value;
}

} // namespace Kavlo
