// Project containers unpacked from any bytes, the first byte choosing the
// generation: an archive is refused with an error or gives content within
// the size limit that packs and unpacks to the same bytes, with and without
// the archive password.
#include "Core/Project/Kavlo.Core.Project.ZipStreams.h"
#include "Fuzz/FuzzSupport.h"

#include <string>

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Kavlo::Fuzzing::TInput input(data, size);
  const auto version = static_cast<TProjectFileVersion>(input.TakeByte() % 6);
  std::string content;
  try {
    if (!TZBProjectZipToStream::UnzipBytes(input.Rest(), version, content))
      return 0;
  } catch (const std::exception&) {
    return 0; // refused with an error
  }
  Kavlo::Fuzzing::Check(content.size() <= TZBProjectZipToStream::MaxEntrySize, "an entry beyond the size limit");
  for (const bool usePassword : {false, true}) {
    std::string again;
    TZBProjectZipToStream::UnzipBytes(TZBProjectZipToStream::ZipBytes(content, usePassword), TProjectFileVersion::qv5,
                                      again);
    Kavlo::Fuzzing::Check(again == content, "a packed entry unpacks differently", content);
  }
  return 0;
}
