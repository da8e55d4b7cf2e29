// Text projects read from any bytes: a load either fails with an error or
// gives a project that writes out, reads back and writes out to the same bytes.
#include "Core/Project/Kavlo.Core.Project.Serialization.DSL.h"
#include "Core/Project/Kavlo.Core.Project.h"
#include "Fuzz/ProjectRoundTrip.h"
#include "Platform/Kavlo.Platform.Encoding.h"

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Fuzzing::CheckProjectRoundTrip(
    Fuzzing::TextOf(data, size),
    [](Platform::TStream& stream) { return TDSLReaderFactory::CreateReader()->LoadFromStream(stream); },
    [](const IZBProjectPtr& project) {
      return std::make_shared<TDSLWriter>()->WriteToBytes(project, Platform::TEncoding::Unicode());
    });
  return 0;
}
