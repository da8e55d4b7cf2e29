#pragma once

#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"

#include <string_view>

// The icons of package-defined action types and options pages, kept in the
// package as the hexadecimal text of a bitmap file.
namespace Kavlo {

// The picture of an uncompressed 24- or 32-bit bitmap file in icon text; a
// blank 16 by 16 picture for any text that holds no such bitmap.
TActionBitmapPtr IconFromString(std::string_view iconText);

} // namespace Kavlo
