#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"

namespace Kavlo {

// Reads ".qvx5" XML projects through the XML object reader.
class TXMLProjectReader final : public TProjectReaderBase
{
public:
  using TProjectReaderBase::TProjectReaderBase;

  // A text that does not parse, or a document that holds an object other
  // than a project, raises naming the fault; a document whose object is of
  // an unregistered class gives no project.
  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;
};

} // namespace Kavlo
