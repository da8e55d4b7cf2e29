#pragma once

#include "Core/Project/Kavlo.Core.Project.Reader.h"

namespace Kavlo {

// Reads KVXML projects of generations 1 to 4 and brings them to the current
// model: variable scopes stored under their old property name, global
// scripts stored as project properties (generations 1 and 2), and the start
// list "Default" that runs "Main" and, when that fails, "OnFailure". A
// project read this way always counts as modified. A file the engine wrote
// in the current generation (its document element says so) is read as it
// is: not edited, not upgraded, not modified, of the current generation.
class TKVXMLProjectReader final : public TProjectReaderBase
{
public:
  using TProjectReaderBase::TProjectReaderBase;

  bool GetIsModified() override;
  TProjectFileVersion GetProjectVersion() override;
  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override;

  // Rebuilds the start list of an old project; returns the same project. A
  // project without a list "OnFailure" is taken as having an empty one; one
  // without a list "Main" raises.
  static IZBProjectPtr UpgradeTo8(const IZBProjectPtr& project);

private:
  // The last file read was written in the current generation.
  bool FReadCurrentGeneration = false;
};

} // namespace Kavlo
