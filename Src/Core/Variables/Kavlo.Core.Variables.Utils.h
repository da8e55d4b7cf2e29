#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

// The most specific value a default text stands for: a 32-bit integer, a
// double, a Boolean ("True"/"False" in any case) or the text itself. Texts
// in hexadecimal notation ("$FF", "0x1F", "x1") stay text; an empty or
// Null value gives the empty text.
Platform::Variant CreateDefaultValue(const Platform::Variant& value);

} // namespace Kavlo
