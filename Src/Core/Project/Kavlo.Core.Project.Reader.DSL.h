#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"

#include <vector>

namespace Kavlo {

// Reads ".qvp5" text projects through the text reader.
class TDSLProjectReader final : public TProjectReaderBase
{
public:
  using TProjectReaderBase::TProjectReaderBase;

  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;
  // What the last load left out of the model.
  const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
  std::vector<std::string> FWarnings;
};

} // namespace Kavlo
