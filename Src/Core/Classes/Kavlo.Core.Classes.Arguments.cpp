/*
 * Bounds-checks positional access to script arguments before handing one out by reference.
 */
#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string>

namespace Kavlo {

const Platform::Variant& ArgumentAt(std::span<const Platform::Variant> arguments, std::size_t index)
{
  // Index 2 with two arguments raises "expects 3 arguments, got 2".
  if (arguments.size() <= index)
    throw Exception("Method expects " + std::to_string(index + 1) + " arguments, got " +
                    std::to_string(arguments.size()));
  // Refers into the caller's array, so it must not outlive it.
  return arguments[index];
}

} // namespace Kavlo
