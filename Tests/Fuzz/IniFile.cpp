// INI files read in each encoding, written back and read again: every
// section and value must come back unchanged, and a second write-back must
// give the same bytes.
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>

using namespace Kavlo;
using Platform::TEncoding;

namespace {

std::string Content(TMemIniFile& ini)
{
  Platform::TStringList sections;
  ini.ReadSections(sections);
  std::string content;
  for (int i = 0; i < sections.Count(); ++i) {
    Platform::TStringList values;
    ini.ReadSectionValues(sections.Strings(i), values);
    content += "[" + sections.Strings(i) + "]\n" + values.Text();
  }
  return content;
}

// Writes the file back into its stream and returns the bytes.
std::string WrittenBack(TMemIniFile& ini, Platform::TMemoryStream& stream)
{
  ini.UpdateFile();
  return stream.Memory();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using Kavlo::Fuzzing::Check;
  Kavlo::Fuzzing::TInput input(data, size);
  const std::uint8_t switches = input.TakeByte();
  const TEncoding* const encodings[] = {nullptr, TEncoding::ANSI(), TEncoding::UTF8(), TEncoding::Unicode(),
                                        TEncoding::BigEndianUnicode()};
  const TEncoding* encoding = encodings[switches % 5];
  const bool caseSensitive = switches & 0x80;

  Platform::TMemoryStream stream;
  stream.WriteBuffer(input.Rest());
  std::string content;
  std::string written;
  try {
    TMemIniFile ini(stream, encoding, caseSensitive);
    content = Content(ini);
    written = WrittenBack(ini, stream);
  } catch (const Kavlo::Exception&) {
    return 0;
  }
  TMemIniFile reread(stream, encoding, caseSensitive);
  const std::string again = Content(reread);
  Check(again == content, "INI file written back reads other values", content + "\n---- read back ----\n" + again);
  Check(WrittenBack(reread, stream) == written, "INI file written back twice differs");
  return 0;
}
