#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"

namespace Kavlo {

// The build history of one log archive: a thin view that asks the archive
// it holds for everything.
class TZBBuildHistoryCollection : public TWeakReferencedObject, public IZBBuildHistoryCollection
{
public:
  // Registers the class as the transient IZBBuildHistoryCollection.
  static void RegisterTypes();

  IZBLogArchivePtr GetLogArchive() override { return FLogArchive; }
  void SetLogArchive(const IZBLogArchivePtr& value) override { FLogArchive = value; }
  void DeleteBuildLog(const std::string& BuildLogID) override;
  int GetCount() override;
  IZBBuildHistoryItemPtr GetBuildHistoryItemByID(const std::string& index) override;
  void ClearHistory() override;

private:
  // The archive; raises when none was set.
  IZBLogArchive& Archive();

  IZBLogArchivePtr FLogArchive;
};

} // namespace Kavlo
