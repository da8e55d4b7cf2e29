#include "Core/Project/Kavlo.Core.Project.Reader.XML.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.XML.h"
#include "Platform/Kavlo.Platform.Streams.h"

namespace Kavlo {

IZBProjectPtr ProjectFromReadObject(const ISerializablePtr& object)
{
  if (!object)
    return nullptr;
  if (auto project = std::dynamic_pointer_cast<IZBProject>(object))
    return project;
  throw Exception("The file holds a \"" + GetSerializeName(*object->GetImplementation()) +
                  "\" object, not a project");
}

bool TXMLProjectReader::GetIsModified()
{
  return FProjectVersion < cCurrentProjectFileVersion;
}

TProjectFileVersion TXMLProjectReader::GetProjectVersion()
{
  return FProjectVersion;
}

IZBProjectPtr TXMLProjectReader::LoadFromFile(const std::string& fileName)
{
  Platform::TFileStream stream(fileName, Platform::fmOpenRead | Platform::fmShareDenyWrite);
  return LoadFromStream(stream);
}

IZBProjectPtr TXMLProjectReader::LoadFromStream(Platform::TStream& stream)
{
  const auto reader = std::make_shared<TXMLReader>();
  if (!reader->LoadFromStream(stream))
    throw Exception("The XML project does not parse: " + reader->GetErrorString());
  return ProjectFromReadObject(reader->Deserialize(nullptr));
}

} // namespace Kavlo
