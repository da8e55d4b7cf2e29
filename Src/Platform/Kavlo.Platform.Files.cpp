/*
 * Replaces files by filling a temporary file beside the target and renaming it over.
 * WriteFileAtomically runs the whole sequence: CreateTemporaryFor makes the file, a stream fills
 * it, ReplaceWithTemporary finishes it; streaming writers call the first and last themselves. Both
 * pass the name through WriteTarget, so they settle on the same file behind a symbolic link as
 * long as the link does not change in between. CreateTemporaryFor also clears out what dead
 * writers left for the same target.
 */
#include "Platform/Kavlo.Platform.Files.h"

#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

namespace Kavlo::Platform {

namespace {

[[noreturn]] void RaiseCreateError(const std::string& fileName, int errorCode)
{
  throw EFCreateError("Cannot create file \"" + fileName + "\". " + std::strerror(errorCode));
}

// Where writing fileName ends up: through a symbolic link, the file it names.
std::filesystem::path WriteTarget(const std::string& fileName)
{
  std::error_code ignored;
  std::filesystem::path target = fileName;
  // rename would replace the link itself, so the link is resolved first and the file behind it is
  // replaced.
  if (std::filesystem::is_symlink(target, ignored))
    target = std::filesystem::weakly_canonical(target, ignored);
  return target;
}

// Gives the file the permissions of target when it exists and flushes it to
// disk. 0 or the error.
int PrepareToReplace(const std::string& temporaryName, const std::filesystem::path& target)
{
  const int handle = ::open(temporaryName.c_str(), O_WRONLY | O_CLOEXEC);
  if (handle < 0)
    return errno;
  int errorCode = 0;
  struct stat existing;
  // A failing stat is taken as "no old file", and the temporary file keeps the mode it was created
  // with.
  if (::stat(target.c_str(), &existing) == 0 && ::fchmod(handle, existing.st_mode & 07777) != 0)
    errorCode = errno;
  // The flush comes before the rename, so the target's name is not given to contents still waiting
  // to reach the disk.
  if (errorCode == 0 && ::fsync(handle) != 0)
    errorCode = errno;
  // The first error is the one reported; a failed close counts only when nothing failed before it.
  if (::close(handle) != 0 && errorCode == 0)
    errorCode = errno;
  return errorCode;
}

bool AllDigits(std::string_view text)
{
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// No save takes this long: a temporary file untouched for longer was left
// behind, even when its process id now belongs to another process.
constexpr auto StaleAge = std::chrono::hours(24);

bool UntouchedFor(const std::filesystem::directory_entry& entry, std::filesystem::file_time_type::duration age)
{
  std::error_code error;
  const auto written = entry.last_write_time(error);
  // A file whose time cannot be read counts as recent and so is kept.
  return !error && std::filesystem::file_time_type::clock::now() - written > age;
}

// Removes the temporary files of target left by writers that died before
// they could rename or remove them: "." name "." process id "." number
// ".tmp", whose process no longer runs or that nobody wrote for a day.
// Files of live writers stay.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& targetName)
{
  const std::string prefix = "." + targetName + ".";
  constexpr std::string_view suffix = ".tmp";
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    // The length test stops prefix and suffix from sharing a dot. For target "a", ".a.tmp" matches
    // both, but its 6 characters are fewer than 3 + 4, and the unsigned length computed below
    // would wrap.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
      continue;
    const std::string_view middle =
      std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // For ".a.12.345.tmp" the middle is "12.345": process id 12, number 345. Names of another
    // shape are left alone.
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || !AllDigits(middle.substr(0, dot)) || !AllDigits(middle.substr(dot + 1)))
      continue;
    pid_t pid = 0;
    // An id too large for pid_t makes from_chars fail, and the file is then kept.
    if (std::from_chars(middle.data(), middle.data() + dot, pid).ec != std::errc() || pid <= 0)
      continue;
    // This process's own files count as live, since another thread may be writing one; only their
    // age can remove them.
    const bool writerGone = pid != ::getpid() && !ProcessRuns(pid);
    if (!writerGone && !UntouchedFor(*entry, StaleAge))
      continue;
    std::error_code ignored;
    std::filesystem::remove(entry->path(), ignored);
  }
}

} // namespace

bool ProcessRuns(int processId)
{
  // Signal 0 delivers nothing and only tests whether the process exists; EPERM means that it does.
  return processId > 0 && (::kill(processId, 0) == 0 || errno == EPERM);
}

std::string ReadFileBytes(const std::string& fileName)
{
  return TFileStream(fileName, fmOpenRead).ReadToEnd();
}

void WriteFileAtomically(const std::string& fileName, std::string_view bytes)
{
  const std::string temporaryName = CreateTemporaryFor(fileName);
  try {
    // The stream object is destroyed at the end of this statement, before ReplaceWithTemporary
    // opens the file again.
    TFileStream(temporaryName, fmOpenWrite).WriteBuffer(bytes);
  } catch (const EOSError& error) {
    RemoveTemporary(temporaryName);
    RaiseCreateError(fileName, error.ErrorCode());
  } catch (const EStreamError&) {
    RemoveTemporary(temporaryName);
    RaiseCreateError(fileName, EIO);
  }
  ReplaceWithTemporary(temporaryName, fileName);
}

std::string CreateTemporaryFor(const std::string& fileName)
{
  const std::filesystem::path target = WriteTarget(fileName);
  // rename cannot cross file systems, so the temporary file goes into the target's own folder. A
  // bare name such as "a.txt" has no parent path and uses ".".
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  return MakeTemporary([&] {
    RemoveStaleTemporaries(folder, target.filename().string());
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = ".";
      name += target.filename().string();
      name += '.';
      name += std::to_string(::getpid());
      name += '.';
      name += std::to_string(random() % 1000000000);
      name += ".tmp";
      name = (folder / name).string();
      // O_EXCL makes the open fail with EEXIST when the name is taken, so two writers cannot get
      // the same file. Only that error leads to another number, for at most 100 attempts.
      const int handle = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (handle >= 0) {
        ::close(handle);
        return name;
      }
      if (errno != EEXIST)
        break;
    }
    RaiseCreateError(fileName, errno);
  });
}

void ReplaceWithTemporary(const std::string& temporaryName, const std::string& fileName)
{
  const std::filesystem::path target = WriteTarget(fileName);
  int errorCode = PrepareToReplace(temporaryName, target);
  if (errorCode == 0)
    PutTemporaryInPlace(temporaryName, [&] {
      // errorCode is captured by reference, so a failed rename reaches the cleanup below just as a
      // failed preparation does.
      if (::rename(temporaryName.c_str(), target.c_str()) != 0)
        errorCode = errno;
    });
  if (errorCode != 0) {
    RemoveTemporary(temporaryName);
    RaiseCreateError(fileName, errorCode);
  }
}

} // namespace Kavlo::Platform
