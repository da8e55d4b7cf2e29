#pragma once

#include "Core/Project/Kavlo.Core.Project.Writer.h"

namespace Kavlo {

// Writes projects in the XML format, always under the extension ".qvx5".
// The document states its own encoding (the default file encoding), so the
// encoding argument is not used. Failures raise, naming the fault.
class TXMLProjectWriter final : public TWeakReferencedObject, public IProjectWriter
{
public:
  bool WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                   const Platform::TEncoding* encoding) override;
  bool WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream, const Platform::TEncoding* encoding,
                     bool prettyFormat) override;
};

// Writes a project as a KVXML object file of the current generation,
// marked as such on its document element so that it loads back without an
// upgrade. The format keeps every value in clear, secrets included.
// Failures raise, naming the fault.
class TKVXMLProjectWriter final : public TWeakReferencedObject, public IProjectWriter
{
public:
  bool WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                   const Platform::TEncoding* encoding) override;
  bool WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream, const Platform::TEncoding* encoding,
                     bool prettyFormat) override;
};

} // namespace Kavlo
