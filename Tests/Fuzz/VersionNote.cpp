// ELF images searched for the version note: any bytes must be read without
// reading outside them, and a note found must hold only named values.
#include "Core/Utils/System/Kavlo.Core.Utils.System.VersionNote.h"
#include "Fuzz/FuzzSupport.h"

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  TVersionNoteValues values;
  const bool found = ReadVersionNote(std::span(data, size), values);
  Fuzzing::Check(found || values.empty(), "values without a note");
  for (const auto& [name, value] : values)
    Fuzzing::Check(!name.empty() && name.find('=') == std::string::npos, "a value without a proper name", name);
  return 0;
}
