#pragma once

#include "Platform/Kavlo.Platform.Api.h"

// The process's standard streams kept in their places. A process started
// with one of them closed (`cmd >&-`, some service managers) would hand
// that descriptor to the next file it opens, and whatever it prints would
// go into that file.
namespace Kavlo::Platform {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed
// (for reading on 0, for writing on 1 and 2), so that a closed stream stays
// one whose writes go nowhere whatever the process opens later. Meant for
// the start of a process, before it opens anything; descriptors that are
// open are left as they are. Returns false when the null device cannot be
// opened (a stream then stays closed). Never raises.
KAVLO_API bool KeepStandardStreamsOpen();

} // namespace Kavlo::Platform
