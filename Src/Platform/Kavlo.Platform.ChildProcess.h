#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

// Small pieces every starter of child processes shares.
namespace Kavlo::Platform {

// The exit code of a wait status: the code the child gave exit(), or 128 +
// the number of the signal that ended it.
KAVLO_API std::uint32_t ExitCodeOfStatus(int status);

// The descriptor moved to a number above the standard streams (closing the
// old one), close-on-exec; a descriptor already there comes back as it is.
// Handing descriptors to a child as its streams then never overwrites one
// with another.
// When the move fails the descriptor comes back as it is. Never raises.
KAVLO_API int AboveStandardStreams(int handle);

// Waits for the child to end and reaps it, retrying after interruptions;
// the wait status (0 when the child is no longer ours to wait for).
KAVLO_API int ReapChild(pid_t pid);

// Kills the child's process group (a child started with a group of its own)
// and the child itself, should it have left the group. Never raises.
KAVLO_API void KillProcessGroup(pid_t pid);

// Reaps the child on a thread of its own whenever it ends, so that a child
// nobody waits for never stays a zombie.
KAVLO_API void ReapChildInBackground(pid_t pid);

// The argument or environment vector posix_spawn takes: a pointer to each
// text, then a null pointer. The texts must outlive it.
inline std::vector<char*> SpawnVector(std::vector<std::string>& texts)
{
  std::vector<char*> vector;
  vector.reserve(texts.size() + 1);
  for (std::string& text : texts)
    vector.push_back(text.data());
  vector.push_back(nullptr);
  return vector;
}

// The file actions of one posix_spawn call.
class KAVLO_API TSpawnActions
{
public:
  TSpawnActions() { ::posix_spawn_file_actions_init(&FActions); }
  ~TSpawnActions() { ::posix_spawn_file_actions_destroy(&FActions); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;

  // What posix_spawn takes.
  posix_spawn_file_actions_t* Get() { return &FActions; }

private:
  posix_spawn_file_actions_t FActions;
};

// The attributes of one posix_spawn call: the child starts with every signal
// at its default and none blocked, whatever this process's threads have
// changed; with ownGroup it leads a new process group of its own.
class KAVLO_API TSpawnAttributes
{
public:
  explicit TSpawnAttributes(bool ownGroup = false);
  ~TSpawnAttributes() { ::posix_spawnattr_destroy(&FAttributes); }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;

  // What posix_spawn takes.
  const posix_spawnattr_t* Get() const { return &FAttributes; }

private:
  posix_spawnattr_t FAttributes;
};

// A handle on one child process (a pidfd): it tells when the child has ended
// without reaping it, and never mistakes a later process that reuses the
// identifier for it. Without pidfd support it is not Valid and falls back
// to looking at the unreaped child now and then.
class KAVLO_API TProcessHandle
{
public:
  // Never raises: a handle that cannot be opened is not Valid.
  explicit TProcessHandle(pid_t pid);
  ~TProcessHandle();
  TProcessHandle(const TProcessHandle&) = delete;
  TProcessHandle& operator=(const TProcessHandle&) = delete;

  // A pidfd is held.
  bool Valid() const { return FHandle >= 0; }
  // True once the process has ended (it may not be reaped yet), waiting at
  // most timeoutMs milliseconds (0: just looks).
  bool WaitForEnd(int timeoutMs) const;

private:
  pid_t FProcessID;
  int FHandle;
};

} // namespace Kavlo::Platform
