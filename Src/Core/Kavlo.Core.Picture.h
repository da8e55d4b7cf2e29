#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Kavlo {

// A small picture as 32-bit ARGB pixels, row by row: what a designer shows
// beside an action type or an option page.
struct KAVLO_API TActionBitmap
{
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;

  // 16 by 16. Never raises.
  bool IsIconSized() const { return Width == 16 && Height == 16; }
};

using TActionBitmapPtr = std::shared_ptr<const TActionBitmap>;

} // namespace Kavlo
