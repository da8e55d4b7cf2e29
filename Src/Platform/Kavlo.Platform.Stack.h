#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstddef>

// The calling thread's own stack, for recursions that must stop with an
// error before they exhaust it.
namespace Kavlo::Platform {

// The bytes of stack left below the caller's frame on the calling thread;
// the largest size_t when the thread's stack cannot be told.
KAVLO_API std::size_t StackSpaceLeft();

} // namespace Kavlo::Platform
