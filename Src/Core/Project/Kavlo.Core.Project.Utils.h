#pragma once

#include "Core/Kavlo.Core.Types.h"

#include <string>
#include <string_view>

namespace Kavlo {

enum class TProjectFileType : std::uint8_t { dsl, xml, kvxml };

// The generation a file extension (lower-cased, dot included) stands for,
// whether the file is a compressed container and which format it holds.
// Never pfInvalid.
TProjectFileVersion GetProjectVersion(std::string_view extension, bool& zipped, TProjectFileType& fileType);

// The attribute of a KVXML project file's document element that names the
// generation the engine wrote it in; files of generations 1 to 4 have none.
inline constexpr std::string_view KVXMLGenerationAttribute = "Generation";
// The attribute's text for a generation: its number ("5").
std::string KVXMLGenerationText(TProjectFileVersion version);

} // namespace Kavlo
