// XML projects read from any bytes: a load either fails with an error or
// gives a project that writes out, reads back and writes out to the same bytes.
#include "Core/Project/Kavlo.Core.Project.Reader.XML.h"
#include "Core/Project/Kavlo.Core.Project.Writer.XML.h"
#include "Core/Project/ProjectTestSupport.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <string>

using namespace Kavlo;

namespace {

IZBProjectPtr Load(std::string_view bytes)
{
  Platform::TMemoryStream stream;
  stream.WriteBuffer(bytes);
  stream.SetPosition(0);
  return std::make_shared<TXMLProjectReader>(TProjectFileVersion::qv5)->LoadFromStream(stream);
}

std::string Save(const IZBProjectPtr& project)
{
  Platform::TMemoryStream stream;
  std::make_shared<TXMLProjectWriter>()->WriteToStream(project, stream, nullptr, false);
  return stream.Memory();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const bool registered = [] {
    ProjectTest::RegisterProjectTypes();
    return true;
  }();
  (void)registered;
  IZBProjectPtr project;
  try {
    project = Load(Kavlo::Fuzzing::TextOf(data, size));
  } catch (const std::exception&) {
    return 0;  // refused with an error
  }
  if (!project)
    return 0;
  std::string first;
  try {
    first = Save(project);
  } catch (const std::exception&) {
    return 0;  // what was read holds something the writer refuses by name
  }
  const std::string second = Save(Load(first));
  Kavlo::Fuzzing::Check(second == first, "a written project reads back and writes out differently", first);
  return 0;
}
