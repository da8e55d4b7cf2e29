#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace Kavlo::Platform {

// Repeats a read or write until count bytes moved: call(done) moves the bytes
// from offset done on and returns what read and write return. A call that a
// signal interrupted runs again; one that moves nothing (the end of a file)
// ends the transfer. Returns the bytes moved, or -1 with errno set when a
// call failed.
template <class TCall>
ssize_t TransferAll(std::size_t count, const TCall& call)
{
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = call(done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

} // namespace Kavlo::Platform
