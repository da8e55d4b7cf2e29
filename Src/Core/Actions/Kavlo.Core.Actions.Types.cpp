/*
 * Describes TIncludedAttributes by its value names, built once on first use.
 */
#include "Core/Actions/Kavlo.Core.Actions.Types.h"

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TIncludedAttributes>()
{
  static const TEnumMeta meta{"TIncludedAttributes", {"FilesOnly", "DirectoriesOnly", "FilesAndDirectories"}};
  return meta;
}

} // namespace Kavlo
