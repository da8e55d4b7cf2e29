#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Kavlo {

// Serialises access to one file across processes: an exclusive flock on a
// lock file named from the file's path, in the machine-wide lock folder
// (see LockFolder). The holder removes the lock file when it releases it. Meant for one thread at a time per object;
// two objects on one path exclude each other like two processes do.
class TFileMutex
{
public:
  static constexpr std::uint32_t DefaultTimeout = 40000;

  TFileMutex() = default;
  TFileMutex(const TFileMutex&) = delete;
  TFileMutex& operator=(const TFileMutex&) = delete;
  ~TFileMutex() { Release(); }

  // Takes the lock for AFileName, waiting at most Timeout milliseconds;
  // raises when it cannot. A lock this object already holds is released
  // first.
  bool Acquire(const std::string& AFileName);
  // Releases the lock; does nothing when none is held.
  void Release();

  std::uint32_t GetTimeout() const { return FTimeout; }
  void SetTimeout(std::uint32_t value) { FTimeout = value; }

  // "Global\" followed by the last 253 characters of the path with every
  // "\" removed.
  static std::string MutexName(const std::string& AFileName);
  // The name of the lock file for AFileName: its mutex name made one plain
  // file name (never "." or "..", at most 255 bytes) by escaping "/", "\",
  // "%", control characters and invalid UTF-8 as %XX; a longer name keeps its
  // end behind a hash of the whole.
  static std::string LockFileName(const std::string& AFileName);
  // The folder of the lock files: $QUENVALE_LOCK_DIR when set, else
  // "/run/lock/quenvale" (shared by every user), else "quenvale" in
  // $XDG_RUNTIME_DIR, else "quenvale-<uid>" in $TMPDIR or "/tmp". Created on
  // demand; raises when none is usable.
  static std::string LockFolder();

private:
  // Locks fd, polling until the deadline; closes it and raises on failure.
  void LockBefore(int fd, std::chrono::steady_clock::time_point deadline, const std::string& AFileName);

  int FMutexHandle = -1; // the locked lock file; -1 while not held
  std::string FLockPath; // its path while held
  std::uint32_t FTimeout = DefaultTimeout;
};

} // namespace Kavlo
