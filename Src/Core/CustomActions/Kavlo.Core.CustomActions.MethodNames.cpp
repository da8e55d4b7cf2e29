/*
 * Converts between a position in a list of names and a member number counted from FirstMethodID,
 * matching names exactly, case included.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"

namespace Kavlo {

Platform::DISPID MethodIDOfName(std::span<const std::string_view> names, std::string_view name)
{
  for (std::size_t position = 0; position < names.size(); ++position)
    if (names[position] == name)
      return FirstMethodID + static_cast<Platform::DISPID>(position);
  return Platform::DISPID_UNKNOWN;
}

Platform::TDispMemberKind MethodKindOf(std::span<const std::string_view> names, Platform::DISPID member)
{
  // With four names, 200 to 203 are known and 204 is not.
  const bool known = member >= FirstMethodID && member - FirstMethodID < static_cast<Platform::DISPID>(names.size());
  return known ? Platform::TDispMemberKind::dmkMethod : Platform::TDispMemberKind::dmkUnknown;
}

} // namespace Kavlo
