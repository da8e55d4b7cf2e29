#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"

#include <vector>

namespace Kavlo {

// Reads ".qvp5" text projects through the text reader.
class TDSLProjectReader final : public TWeakReferencedObject, public IProjectReader
{
public:
  explicit TDSLProjectReader(TProjectFileVersion projectVersion) : FProjectVersion(projectVersion) {}

  bool GetIsModified() override;
  TProjectFileVersion GetProjectVersion() override;
  // Opens the file for reading, denying other writers.
  IZBProjectPtr LoadFromFile(const std::string& fileName) override;
  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;
  // What the last load left out of the model.
  const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
  TProjectFileVersion FProjectVersion;
  std::vector<std::string> FWarnings;
};

} // namespace Kavlo
