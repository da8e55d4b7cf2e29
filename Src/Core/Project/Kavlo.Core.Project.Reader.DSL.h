#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"

namespace Kavlo {

// Reads ".qvp5" text projects through the text reader.
class TDSLProjectReader final : public TProjectReaderBase
{
public:
  using TProjectReaderBase::TProjectReaderBase;

  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;
};

} // namespace Kavlo
