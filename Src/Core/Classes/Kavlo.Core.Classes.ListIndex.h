#pragma once

#include "Platform/Kavlo.Platform.Exception.h"

#include <cstddef>
#include <vector>

namespace Kavlo {

// The list's item at index; an index outside the list raises the range
// error of the generic lists.
template <class T>
T& ListItem(std::vector<T>& list, int index)
{
  if (index < 0 || static_cast<std::size_t>(index) >= list.size())
    throw Platform::EArgumentOutOfRangeException("Argument out of range");
  return list[static_cast<std::size_t>(index)];
}

} // namespace Kavlo
