#pragma once

#include "Platform/Kavlo.Platform.Dispatch.h"

// The numbering of the late-bound members of the context objects that
// custom-action code calls: each object numbers its members from here, in
// the order of its member table.
namespace Kavlo {

inline constexpr Platform::DISPID FirstMethodID = 200;

} // namespace Kavlo
