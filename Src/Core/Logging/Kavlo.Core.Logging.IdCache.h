#pragma once

#include <string>
#include <unordered_map>

namespace Kavlo {

// The log row of the last instance seen of each action or action list of
// the current run, so the writer finds a row without a query; the writer
// drops an action once it has ended, which keeps the cache as small as the
// run's nesting. Keys compare exactly. An entry dropped is kept for the
// next one added, so an action's entry costs no allocation.
class TLogIdCache
{
public:
  struct TCacheEntry
  {
    int InstanceID = 0;
    int LogID = 0;
  };

  // Creates the entry when the key is missing, then overwrites both numbers.
  void Add(const std::string& Key, int InstanceID, int LogID);
  // The cached LogID when the key is present with that instance, else -1.
  int TestCache(const std::string& ActionID, int InstanceID) const;
  // Drops the entry when it is the one of that instance.
  void Remove(const std::string& ActionID, int InstanceID);
  void Clear();

private:
  using TEntries = std::unordered_map<std::string, TCacheEntry>;
  TEntries FEntries;
  // The last entry dropped, its key's storage kept; may be empty.
  TEntries::node_type FSpare;
};

} // namespace Kavlo
