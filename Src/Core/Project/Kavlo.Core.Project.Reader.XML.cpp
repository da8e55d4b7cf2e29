#include "Core/Project/Kavlo.Core.Project.Reader.XML.h"

#include "Core/Serialization/Kavlo.Core.Serialization.XML.h"
#include "Platform/Kavlo.Platform.Streams.h"

namespace Kavlo {

IZBProjectPtr TXMLProjectReader::LoadFromStream(Platform::TStream& stream)
{
  FWarnings.clear();
  const auto reader = std::make_shared<TXMLReader>();
  if (!reader->LoadFromStream(stream))
    throw Exception("The XML project does not parse: " + reader->GetErrorString());
  // The reader refuses a document that holds anything but a project.
  const ISerializablePtr object = reader->Deserialize(nullptr);
  FWarnings = reader->Warnings();
  return std::dynamic_pointer_cast<IZBProject>(object);
}

} // namespace Kavlo
