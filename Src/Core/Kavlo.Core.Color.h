#pragma once

#include <cstdint>

// The engine's colour: what a host's display takes and what actions store.
namespace Kavlo {

// A colour as 0x00BBGGRR, or one of the two marks below.
using TColor = std::int32_t;
// No colour at all, and the display's own colour.
inline constexpr TColor ColorNone = 0x1FFFFFFF;
inline constexpr TColor ColorDefault = 0x20000000;

} // namespace Kavlo
