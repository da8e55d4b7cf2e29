/*
 * Finds free names by probing the caller's test, and raises the lists' range error.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"

namespace Kavlo {

std::string UniqueName(const std::string& wanted, const std::function<bool(const std::string&)>& taken)
{
  std::string candidate = wanted;
  // The number goes on wanted, not on the last candidate: with "Item" and "Item1" taken, "Item2"
  // results.
  for (int number = 1; taken(candidate); ++number)
    candidate = wanted + std::to_string(number);
  return candidate;
}

void RaiseListIndexError(int index)
{
  throw Platform::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace Kavlo
