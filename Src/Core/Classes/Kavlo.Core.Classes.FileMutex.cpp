#include "Core/Classes/Kavlo.Core.Classes.FileMutex.h"

#include "Platform/Kavlo.Platform.SpecialFolders.h"

#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Kavlo {

namespace {

constexpr std::size_t MutexNameTail = 253; // characters of the path kept
constexpr std::size_t MaxFileNameBytes = 255;

std::string SystemMessage(int error)
{
  return std::system_category().message(error);
}

[[noreturn]] void RaiseCannotCreate(int error)
{
  throw Exception("Cannot Create Mutex : " + SystemMessage(error));
}

// The byte as "%XX".
std::string Escaped(unsigned char byte)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  return {'%', digits[byte >> 4], digits[byte & 0xF]};
}

// The file-name form of each code point of text, in order.
std::vector<std::string> FileNamePieces(const std::string& text)
{
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t codePoint = Platform::DecodeUtf8(text, pos);
    const auto byte = static_cast<unsigned char>(text[start]);
    const bool invalid = codePoint == Platform::ReplacementCharacter && pos - start == 1 && byte >= 0x80;
    if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' || byte == '%' || invalid)
      pieces.push_back(Escaped(byte));
    else
      pieces.push_back(text.substr(start, pos - start));
  }
  return pieces;
}

// FNV-1a: stable across builds, so every process names the same file.
std::string StableHash(const std::string& text)
{
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4)
    hex[i] = "0123456789abcdef"[hash & 0xF];
  return hex;
}

// The variable's value; "" when it is not set.
std::string Environment(const char* name)
{
  return Platform::TEnvironment::GetVariable(name);
}

// Creates the folder when missing; true when it then is a real folder
// (not a link) this process can add files to. A private folder must belong
// to this user.
bool UsableFolder(const std::string& path, mode_t mode, bool isPrivate)
{
  if (mkdir(path.c_str(), mode) == 0)
    chmod(path.c_str(), mode); // the umask took bits away
  else if (errno != EEXIST)
    return false;
  struct stat info;
  if (lstat(path.c_str(), &info) != 0)
    return false;
  if (!S_ISDIR(info.st_mode) || (isPrivate && info.st_uid != geteuid())) {
    errno = EACCES;
    return false;
  }
  return access(path.c_str(), W_OK | X_OK) == 0;
}

// Opens the lock file, creating it readable for every user (a read-only
// descriptor is enough for flock). Never follows a link or opens anything
// but a regular file.
int OpenLockFile(const std::string& path)
{
  constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  for (;;) {
    int fd = open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
      // Opening a file someone else made in a shared folder must not pass
      // O_CREAT, which protected folders refuse.
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
      if (fd >= 0)
        fchmod(fd, 0644);
      else if (errno == EEXIST)
        continue;
    }
    if (fd < 0)
      RaiseCannotCreate(errno);
    struct stat info;
    if (fstat(fd, &info) != 0) {
      const int error = errno;
      close(fd);
      RaiseCannotCreate(error);
    }
    if (!S_ISREG(info.st_mode)) {
      close(fd);
      throw Exception("Cannot Create Mutex : " + path + " is not a regular file");
    }
    return fd;
  }
}

// Whether the descriptor's file is the one now at path: a releaser may have
// removed it while this process waited for its lock.
bool IsFileAt(int fd, const std::string& path)
{
  struct stat opened;
  struct stat current;
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &current) == 0 && opened.st_dev == current.st_dev &&
    opened.st_ino == current.st_ino;
}

} // namespace

std::string TFileMutex::MutexName(const std::string& AFileName)
{
  const std::size_t length = Platform::Utf8Length(AFileName);
  std::string tail =
    length > MutexNameTail ? AFileName.substr(Platform::Utf8ByteOffset(AFileName, length - MutexNameTail)) : AFileName;
  std::erase(tail, '\\');
  return "Global\\" + tail;
}

std::string TFileMutex::LockFileName(const std::string& AFileName)
{
  const std::string mutexName = MutexName(AFileName);
  const std::vector<std::string> pieces = FileNamePieces(mutexName);
  std::size_t bytes = 0;
  for (const std::string& piece : pieces)
    bytes += piece.size();
  std::string name;
  if (bytes <= MaxFileNameBytes) {
    for (const std::string& piece : pieces)
      name += piece;
    return name;
  }
  // The end of a path tells most about it; the hash keeps names apart.
  const std::string prefix = StableHash(mutexName) + "-";
  auto first = pieces.end();
  std::size_t kept = prefix.size();
  while (first != pieces.begin() && kept + (first - 1)->size() <= MaxFileNameBytes) {
    --first;
    kept += first->size();
  }
  name = prefix;
  for (auto piece = first; piece != pieces.end(); ++piece)
    name += *piece;
  return name;
}

std::string TFileMutex::LockFolder()
{
  if (const std::string folder = Environment("QUENVALE_LOCK_DIR"); !folder.empty()) {
    if (!UsableFolder(folder, 01777, false))
      RaiseCannotCreate(errno);
    return folder;
  }
  const std::string shared = "/run/lock/quenvale";
  if (UsableFolder(shared, 01777, false))
    return shared;
  if (const std::string runtime = Platform::TSpecialFolders::Runtime(); !runtime.empty()) {
    const std::string folder = runtime + "/quenvale";
    if (UsableFolder(folder, 0700, true))
      return folder;
  }
  const std::string folder = Platform::TSpecialFolders::Temporary() + "/quenvale-" + std::to_string(geteuid());
  if (!UsableFolder(folder, 0700, true))
    RaiseCannotCreate(errno);
  return folder;
}

bool TFileMutex::Acquire(const std::string& AFileName)
{
  using namespace std::chrono;
  Release();
  const std::string path = LockFolder() + "/" + LockFileName(AFileName);
  const auto deadline = steady_clock::now() + milliseconds(FTimeout);
  for (;;) {
    const int fd = OpenLockFile(path);
    LockBefore(fd, deadline, AFileName);
    if (IsFileAt(fd, path)) {
      FMutexHandle = fd;
      FLockPath = path;
      return true;
    }
    // Its holder removed the file on release: lock the one now there.
    close(fd);
  }
}

void TFileMutex::LockBefore(int fd, std::chrono::steady_clock::time_point deadline, const std::string& AFileName)
{
  using namespace std::chrono;
  milliseconds pause(1);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
      return;
    const int error = errno;
    if (error == EINTR)
      continue;
    if (error != EWOULDBLOCK) {
      close(fd);
      throw Exception(SystemMessage(error));
    }
    const auto now = steady_clock::now();
    if (now >= deadline) {
      close(fd);
      throw Exception("Timed out waiting " + std::to_string(FTimeout) + "ms for lock on file " + AFileName);
    }
    std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, milliseconds(50));
  }
}

void TFileMutex::Release()
{
  if (FMutexHandle < 0)
    return;
  // Removed while still locked, so the folder keeps no file per path ever
  // locked; a process waiting on it finds it gone and opens a new one. A
  // file another user made in the shared folder stays (it is not ours to
  // remove).
  if (IsFileAt(FMutexHandle, FLockPath))
    unlink(FLockPath.c_str());
  flock(FMutexHandle, LOCK_UN);
  close(FMutexHandle);
  FMutexHandle = -1;
  FLockPath.clear();
}

} // namespace Kavlo
