// Older-generation projects read from any bytes, the first byte choosing the
// generation: a load fails with an error or gives a project whose KVXML
// export reads back as an object tree.
#include "Core/Project/Kavlo.Core.Project.Reader.KVXML.h"
#include "Core/Project/Kavlo.Core.Project.Writer.XML.h"
#include "Core/Project/ProjectTestSupport.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <string>

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  ProjectTest::RegisterProjectTypes();
  Kavlo::Fuzzing::TInput input(data, size);
  const auto version = static_cast<TProjectFileVersion>(1 + input.TakeByte() % 4);
  Platform::TMemoryStream stream;
  stream.WriteBuffer(input.Rest());
  IZBProjectPtr project;
  try {
    project = std::make_shared<TKVXMLProjectReader>(version)->LoadFromStream(stream);
  } catch (const std::exception&) {
    return 0; // refused with an error
  }
  if (!project)
    return 0;
  Platform::TMemoryStream exported;
  try {
    std::make_shared<TKVXMLProjectWriter>()->WriteToStream(project, exported, nullptr, false);
  } catch (const std::exception&) {
    return 0; // what was read holds something the writer refuses by name
  }
  const auto reader = std::make_shared<TKVXMLReader>();
  Kavlo::Fuzzing::Check(reader->LoadFromStream(exported), "a KVXML export does not parse", exported.Memory());
  Kavlo::Fuzzing::Check(reader->ReadRootObject(nullptr, nullptr) != nullptr, "a KVXML export holds no object",
                        exported.Memory());
  return 0;
}
