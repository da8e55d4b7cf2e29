/*
 * Maps each key to the log row of its latest instance and recycles one dropped map node.
 */
#include "Core/Logging/Kavlo.Core.Logging.IdCache.h"

namespace Kavlo {

void TLogIdCache::Add(const std::string& Key, int InstanceID, int LogID)
{
  const TCacheEntry entry{InstanceID, LogID};
  if (const auto found = FEntries.find(Key); found != FEntries.end()) {
    found->second = entry;
  } else if (FSpare) {
    // The key is changed while the node is outside the map; inserting it leaves FSpare empty.
    FSpare.key() = Key;
    FSpare.mapped() = entry;
    FEntries.insert(std::move(FSpare));
  } else {
    FEntries.emplace(Key, entry);
  }
}

int TLogIdCache::TestCache(const std::string& ActionID, int InstanceID) const
{
  const auto found = FEntries.find(ActionID);
  return found != FEntries.end() && found->second.InstanceID == InstanceID ? found->second.LogID : -1;
}

void TLogIdCache::Remove(const std::string& ActionID, int InstanceID)
{
  const auto found = FEntries.find(ActionID);
  // When instance 2 has replaced instance 1, a late Remove for 1 leaves the entry alone.
  if (found != FEntries.end() && found->second.InstanceID == InstanceID)
    FSpare = FEntries.extract(found);
}

void TLogIdCache::Clear()
{
  FEntries.clear();
}

} // namespace Kavlo
