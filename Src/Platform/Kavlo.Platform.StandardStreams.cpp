#include "Platform/Kavlo.Platform.StandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace Kavlo::Platform {

namespace {

bool IsClosedDescriptor(int handle)
{
  return ::fcntl(handle, F_GETFD) < 0 && errno == EBADF;
}

} // namespace

bool KeepStandardStreamsOpen()
{
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (!IsClosedDescriptor(stream))
      continue;
    const int handle = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (handle < 0)
      return false;
    // The lower streams are open by now, so the null device took this
    // stream's place; any other descriptor means another thread opened a
    // file there first, which stays.
    if (handle != stream)
      ::close(handle);
  }
  return true;
}

} // namespace Kavlo::Platform
