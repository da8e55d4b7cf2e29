#pragma once

#include "Core/Kavlo.Core.Types.h"

#include <string_view>

namespace Kavlo {

enum class TProjectFileType : std::uint8_t { dsl, xml, kvxml };

// The generation a file extension (lower-cased, dot included) stands for,
// whether the file is a compressed container and which format it holds.
// Never pfInvalid.
TProjectFileVersion GetProjectVersion(std::string_view extension, bool& zipped, TProjectFileType& fileType);

} // namespace Kavlo
