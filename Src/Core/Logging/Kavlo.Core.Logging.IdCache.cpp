#include "Core/Logging/Kavlo.Core.Logging.IdCache.h"

namespace Kavlo {

void TLogIdCache::Add(const std::string& Key, int InstanceID, int LogID)
{
  FEntries[Key] = TCacheEntry{InstanceID, LogID};
}

int TLogIdCache::TestCache(const std::string& ActionID, int InstanceID) const
{
  const auto found = FEntries.find(ActionID);
  return found != FEntries.end() && found->second.InstanceID == InstanceID ? found->second.LogID : -1;
}

void TLogIdCache::Remove(const std::string& ActionID, int InstanceID)
{
  const auto found = FEntries.find(ActionID);
  if (found != FEntries.end() && found->second.InstanceID == InstanceID)
    FEntries.erase(found);
}

void TLogIdCache::Clear()
{
  FEntries.clear();
}

} // namespace Kavlo
