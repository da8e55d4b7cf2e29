/*
 * Passes deletion, counting, lookup and clearing of build logs on to the log archive the
 * collection holds, and keeps no log data itself. SetLogArchive has to supply an archive first,
 * because these calls go through Archive(), which throws while none is set.
 */
#include "Core/Logging/Kavlo.Core.Logging.History.h"

#include "Core/Kavlo.Core.IoC.Register.h"

namespace Kavlo {

void TZBBuildHistoryCollection::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBBuildHistoryCollection, TZBBuildHistoryCollection>(false);
}

IZBLogArchive& TZBBuildHistoryCollection::Archive()
{
  if (!FLogArchive)
    throw Exception("Assertion failure (the build history has no log archive)");
  return *FLogArchive;
}

void TZBBuildHistoryCollection::DeleteBuildLog(const std::string& BuildLogID)
{
  Archive().DeleteBuildLog(BuildLogID);
}

int TZBBuildHistoryCollection::GetCount()
{
  return Archive().GetLogCount();
}

IZBBuildHistoryItemPtr TZBBuildHistoryCollection::GetBuildHistoryItemByID(const std::string& index)
{
  return Archive().GetBuildHistoryItemByID(index);
}

void TZBBuildHistoryCollection::ClearHistory()
{
  Archive().Clear();
}

} // namespace Kavlo
