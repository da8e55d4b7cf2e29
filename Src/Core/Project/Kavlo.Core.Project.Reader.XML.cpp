#include "Core/Project/Kavlo.Core.Project.Reader.XML.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.XML.h"
#include "Platform/Kavlo.Platform.Streams.h"

namespace Kavlo {

namespace {

// The project an object read from a file stands for; nullptr for none, an
// error naming the file's content when it is not a project.
IZBProjectPtr ProjectFromReadObject(const ISerializablePtr& object)
{
  if (!object)
    return nullptr;
  if (auto project = std::dynamic_pointer_cast<IZBProject>(object))
    return project;
  throw Exception("The file holds a \"" + GetSerializeName(*object->GetImplementation()) + "\" object, not a project");
}

} // namespace

IZBProjectPtr TXMLProjectReader::LoadFromStream(Platform::TStream& stream)
{
  FWarnings.clear();
  const auto reader = std::make_shared<TXMLReader>();
  if (!reader->LoadFromStream(stream))
    throw Exception("The XML project does not parse: " + reader->GetErrorString());
  const ISerializablePtr object = reader->Deserialize(nullptr);
  FWarnings = reader->Warnings();
  return ProjectFromReadObject(object);
}

} // namespace Kavlo
