#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"

namespace Kavlo {

// Reads KVXML projects of generations 1 to 4 and brings them to the current
// model: variable scopes stored under their old property name, global
// scripts stored as project properties (generations 1 and 2), and the start
// list "Default" that runs "Main" and, when that fails, "OnFailure". A
// project read this way always counts as modified.
class TKVXMLProjectReader final : public TProjectReaderBase
{
public:
  using TProjectReaderBase::TProjectReaderBase;

  bool GetIsModified() override;
  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;

  // Rebuilds the start list of an old project; returns the same project. A
  // project without a list "OnFailure" is taken as having an empty one; one
  // without a list "Main" raises.
  static IZBProjectPtr UpgradeTo8(const IZBProjectPtr& project);

private:
};

} // namespace Kavlo
