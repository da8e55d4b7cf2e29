#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"

namespace Kavlo {

// Reads a compressed container: the inner reader reads the project the
// archive holds.
class TZipProjectReader final : public TWeakReferencedObject, public IProjectReader
{
public:
  explicit TZipProjectReader(IProjectReaderPtr innerReader) : FInnerReader(std::move(innerReader)) {}

  bool GetIsModified() override;
  TProjectFileVersion GetProjectVersion() override;
  // Unpacks the entry of the inner reader's generation, else the first one.
  IZBProjectPtr LoadFromFile(const std::string& fileName) override;
  // The stream must already hold the unpacked project.
  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;
  std::vector<std::string> GetWarnings() override { return FInnerReader->GetWarnings(); }
  const IProjectReaderPtr& InnerReader() const { return FInnerReader; }

private:
  IProjectReaderPtr FInnerReader;
};

} // namespace Kavlo
