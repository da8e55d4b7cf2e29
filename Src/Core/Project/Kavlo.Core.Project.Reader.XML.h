#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

namespace Kavlo {

// Reads ".qvx5" XML projects through the XML object reader.
class TXMLProjectReader final : public TWeakReferencedObject, public IProjectReader
{
public:
  explicit TXMLProjectReader(TProjectFileVersion projectVersion) : FProjectVersion(projectVersion) {}

  bool GetIsModified() override;
  TProjectFileVersion GetProjectVersion() override;
  IZBProjectPtr LoadFromFile(const std::string& fileName) override;
  // A text that does not parse, or a document that holds an object other
  // than a project, raises naming the fault; a document whose object is of
  // an unregistered class gives no project.
  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;

private:
  TProjectFileVersion FProjectVersion;
};

// The project an object read from a file stands for; nullptr for none, an
// error naming the file's content when it is not a project.
IZBProjectPtr ProjectFromReadObject(const ISerializablePtr& object);

} // namespace Kavlo
