#include "Core/Logging/Kavlo.Core.Logging.HeldRows.h"

#include <algorithm>
#include <utility>

namespace Kavlo {

THeldActionRow* THeldActionRows::Find(std::int64_t logID)
{
  // The row asked for is nearly always the latest.
  for (std::size_t i = FCount; i-- > 0;)
    if (FRows[i].LogID == logID)
      return &FRows[i];
  return nullptr;
}

std::int64_t THeldActionRows::LogIDOf(std::string_view actionID, int instance) const
{
  for (std::size_t i = FCount; i-- > 0;)
    if (FRows[i].Instance == instance && FRows[i].ActionID == actionID)
      return FRows[i].LogID;
  return -1;
}

std::size_t THeldActionRows::EndedCount() const
{
  return static_cast<std::size_t>(std::count_if(begin(), end(), [](const THeldActionRow& row) { return row.Ended(); }));
}

void THeldActionRows::ReleaseEnded()
{
  // Swapped, not moved: the ended rows' storage waits behind the held rows
  // for reuse.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < FCount; ++i)
    if (!FRows[i].Ended()) {
      if (kept != i)
        std::swap(FRows[kept], FRows[i]);
      ++kept;
    }
  FCount = kept;
}

THeldMessageRow* THeldMessageRows::Find(std::int64_t messageID)
{
  for (std::size_t i = FCount; i-- > 0;)
    if (FRows[i].MessageID == messageID)
      return &FRows[i];
  return nullptr;
}

} // namespace Kavlo
