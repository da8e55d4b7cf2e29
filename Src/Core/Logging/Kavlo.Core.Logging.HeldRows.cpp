#include "Core/Logging/Kavlo.Core.Logging.HeldRows.h"

#include <algorithm>

namespace Kavlo {

THeldActionRow& THeldActionRows::Add()
{
  if (FCount == FRows.size())
    FRows.emplace_back();
  return FRows[FCount++];
}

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

void THeldActionRows::Release(const THeldActionRow& row)
{
  const auto held = FRows.begin() + (&row - FRows.data());
  // Moved behind the held rows, where its storage waits for reuse.
  std::rotate(held, held + 1, FRows.begin() + static_cast<std::ptrdiff_t>(FCount));
  --FCount;
}

} // namespace Kavlo
