// XML projects read from any bytes: a load either fails with an error or
// gives a project that writes out, reads back and writes out to the same bytes.
#include "Core/Project/Kavlo.Core.Project.Reader.XML.h"
#include "Core/Project/Kavlo.Core.Project.Writer.XML.h"
#include "Fuzz/ProjectRoundTrip.h"

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Fuzzing::CheckProjectRoundTrip(
    Fuzzing::TextOf(data, size),
    [](Platform::TStream& stream) {
      return std::make_shared<TXMLProjectReader>(TProjectFileVersion::qv5)->LoadFromStream(stream);
    },
    [](const IZBProjectPtr& project) {
      Platform::TMemoryStream stream;
      std::make_shared<TXMLProjectWriter>()->WriteToStream(project, stream, nullptr, false);
      return stream.Memory();
    });
  return 0;
}
