/*
 * Reads a project's generation, compression flag and format off its file extension alone, and
 * gives the text that marks a generation in a written file. The two oldest extensions are matched
 * whole. Others are read by position, so ".qvz5" yields 'z' at index 3 for compressed and '5' at
 * index 4 for the generation.
 */
#include "Core/Project/Kavlo.Core.Project.Utils.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

namespace {

// The character at a 0-based code point index; 0 past the end.
char32_t CharacterAt(std::string_view text, std::size_t index)
{
  std::size_t pos = 0;
  for (std::size_t i = 0; pos < text.size(); ++i) {
    const char32_t ch = Platform::DecodeUtf8(text, pos);
    if (i == index)
      return ch;
  }
  return 0;
}

} // namespace

TProjectFileVersion GetProjectVersion(std::string_view extension, bool& zipped, TProjectFileType& fileType)
{
  zipped = false;
  fileType = TProjectFileType::dsl;
  if (extension == ".qvpz") {
    // Has to come before the positional reading, which would find 'p' at index 3 and miss the
    // compression.
    zipped = true;
    return TProjectFileVersion::qv1;
  }
  if (extension == ".qvp")
    return TProjectFileVersion::qv1;
  // An extension too short for index 4, or one without a digit there, gives number 0 and so the
  // first generation.
  const char32_t digit = CharacterAt(extension, 4);
  const int number = digit >= U'0' && digit <= U'9' ? static_cast<int>(digit - U'0') : 0;
  TProjectFileVersion version;
  switch (number) {
  case 0:
    version = TProjectFileVersion::qv1;
    break;
  case 2:
    version = TProjectFileVersion::qv2;
    break;
  case 3:
    version = TProjectFileVersion::qv3;
    break;
  case 4:
    version = TProjectFileVersion::qv4;
    break;
  default:
    version = TProjectFileVersion::qv5;
    if (Platform::SameName(extension, ".qvx5"))
      fileType = TProjectFileType::xml;
    break;
  }
  zipped = CharacterAt(extension, 3) == U'z';
  return version;
}

std::string KVXMLGenerationText(TProjectFileVersion version)
{
  // The text is the enumerator's integer value, so renumbering the enum would change what is
  // written into files.
  return std::to_string(static_cast<int>(version));
}

} // namespace Kavlo
