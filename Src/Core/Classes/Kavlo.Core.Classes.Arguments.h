#pragma once

#include <cstddef>
#include <span>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// The argument at index of a script method call by number; raises, naming
// how many the method expects, when the call gave fewer.
const Platform::Variant& ArgumentAt(std::span<const Platform::Variant> arguments, std::size_t index);

} // namespace Kavlo
