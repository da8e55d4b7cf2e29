/*
 * Helpers around starting, killing, waiting for and reaping child processes on Linux. Looking
 * whether a child has ended is kept apart from reaping it: the process handle leaves the wait
 * status in place, and the reaping functions collect it.
 */
#include "Platform/Kavlo.Platform.ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace Kavlo::Platform {

// SIGKILL (9) gives 137; a status that is neither an exit nor a fatal signal gives 0.
std::uint32_t ExitCodeOfStatus(int status)
{
  if (WIFEXITED(status))
    return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return 128 + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

TSpawnAttributes::TSpawnAttributes(bool ownGroup)
{
  ::posix_spawnattr_init(&FAttributes);
  sigset_t signals;
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&FAttributes, &signals);
  ::sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(&FAttributes, &signals);
  // posix_spawn ignores the mask and default set stored above unless these flags name them.
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ownGroup) {
    ::posix_spawnattr_setpgroup(&FAttributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  ::posix_spawnattr_setflags(&FAttributes, flags);
}

int AboveStandardStreams(int handle)
{
  if (handle < 0 || handle > STDERR_FILENO)
    return handle;
  // Takes the lowest free number from 3 up.
  const int moved = ::fcntl(handle, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0)
    return handle;
  ::close(handle);
  return moved;
}

int ReapChild(pid_t pid)
{
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      return 0;
  }
  return status;
}

void KillProcessGroup(pid_t pid)
{
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

void ReapChildInBackground(pid_t pid)
{
  std::thread([pid] { ReapChild(pid); }).detach();
}

TProcessHandle::TProcessHandle(pid_t pid)
  : FProcessID(pid), FHandle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
{}

TProcessHandle::~TProcessHandle()
{
  if (FHandle >= 0)
    ::close(FHandle);
}

bool TProcessHandle::WaitForEnd(int timeoutMs) const
{
  if (FHandle < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    // Zeroed because WNOHANG leaves si_pid at 0 while the child still runs; WNOWAIT keeps an ended
    // child reapable. A failing waitid counts as ended.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(FProcessID), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid == FProcessID;
  }
  // A pidfd becomes readable once its process ends.
  pollfd entry{FHandle, POLLIN, 0};
  int ready = 0;
  while ((ready = ::poll(&entry, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

} // namespace Kavlo::Platform
