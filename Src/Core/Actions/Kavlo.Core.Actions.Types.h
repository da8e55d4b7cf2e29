#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

namespace Kavlo {

// Which entries a file-set pattern takes.
enum class TIncludedAttributes { FilesOnly, DirectoriesOnly, FilesAndDirectories };

template <>
const TEnumMeta& EnumMetaOf<TIncludedAttributes>();

} // namespace Kavlo
