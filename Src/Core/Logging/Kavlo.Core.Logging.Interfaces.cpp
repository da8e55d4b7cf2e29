/*
 * Stores the statistics buckets the list owns and checks each index before use.
 */
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"

#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

int TStatsList::AddStatsObject(std::unique_ptr<TStatsObj> AObject)
{
  FItems.push_back(std::move(AObject));
  return Count() - 1;
}

TStatsObj& TStatsList::GetStatObject(int Index) const
{
  // Checked before the cast, which would turn -1 into a huge index; an empty list refuses 0 too.
  if (Index < 0 || Index >= Count())
    throw Platform::EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
  return *FItems[static_cast<std::size_t>(Index)];
}

const std::string& TStatsList::Strings(int Index) const
{
  return GetStatObject(Index).Item;
}

} // namespace Kavlo
