#pragma once

#include "Core/Project/Kavlo.Core.Project.Writer.h"

namespace Kavlo {

// Writes projects in the text format through the text writer. Failures
// raise, naming the object and the property.
class TDSLProjectWriter final : public TWeakReferencedObject, public IProjectWriter
{
public:
  bool WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                   const Platform::TEncoding* encoding) override;
  bool WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream, const Platform::TEncoding* encoding,
                     bool prettyFormat) override;
};

} // namespace Kavlo
