#pragma once

#include "Core/Project/Kavlo.Core.Project.Writer.h"

namespace Kavlo {

// Writes a compressed container holding what the inner writer writes; the
// entry is encrypted exactly when the project has an edit password.
class TCompressedProjectWriter final : public TWeakReferencedObject, public IProjectWriter
{
public:
  explicit TCompressedProjectWriter(IProjectWriterPtr innerWriter) : FInnerWriter(std::move(innerWriter)) {}

  // Nothing is written when the inner writer fails.
  bool WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                   const Platform::TEncoding* encoding) override;
  bool WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream, const Platform::TEncoding* encoding,
                     bool prettyFormat) override;

private:
  IProjectWriterPtr FInnerWriter;
};

} // namespace Kavlo
