/*
 * Checks saving through a temporary file that then takes the target's place, and the removal of
 * temporary files left behind. A temporary name carries its target's name and its writer's process
 * id, so a later save can tell whose it is and whether that writer still runs. The tests use
 * forked children both as writers that have ended and as a process that stops halfway through its
 * writes.
 */
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

using namespace Kavlo::Platform;
using Kavlo::Testing::TTempFolder;

namespace {

// The id of a process that has ended.
pid_t EndedProcess()
{
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  // Until it is waited for, an ended child still holds its process id and would look alive.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

std::set<std::string> Entries(const std::string& folder)
{
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

} // namespace

TEST(Files, AtomicWriteLeavesOnlyTheTargetAndKeepsItsPermissions)
{
  TTempFolder folder;
  const std::string target = folder.Write("data.txt", "old");
  // Rights narrower than a new file usually gets show that they were carried over from the old
  // target.
  std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  WriteFileAtomically(target, "new");
  EXPECT_EQ(TTempFolder::Read(target), "new");
  EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{"data.txt"});
  EXPECT_EQ(std::filesystem::status(target).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const std::string temporary = CreateTemporaryFor(target);
  const std::string name = std::filesystem::path(temporary).filename().string();
  EXPECT_TRUE(name.starts_with(".data.txt." + std::to_string(::getpid()) + ".")) << name;
  EXPECT_TRUE(name.ends_with(".tmp")) << name;
}

TEST(Files, SavesRemoveTemporaryFilesThatDeadWritersLeftOfTheSameTarget)
{
  const std::string dead = std::to_string(EndedProcess());
  // The parent process stands for another writer that is still running.
  const std::string live = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  struct TCase
  {
    std::string Name;
    bool Removed;
    bool Old = false; // untouched for two days
  };
  // A file goes when its name has the full pattern for this target and its writer is dead or the
  // file is old. ".data.txt.backup." followed by an id belongs to the target "data.txt.backup",
  // and a name without the second number or the leading dot does not fit the pattern.
  const std::vector<TCase> cases = {
    {".data.txt." + dead + ".12345.tmp", true},
    {".data.txt." + live + ".12345.tmp", false},      // its writer still runs
    {".data.txt." + own + ".12345.tmp", false},       // another save of this process
    {".data.txt." + live + ".23456.tmp", true, true}, // the process id went to another process
    {".data.txt." + own + ".23456.tmp", true, true},
    {".other.txt." + live + ".23456.tmp", false, true},
    {".other.txt." + dead + ".12345.tmp", false}, // another target
    {".data.txt.backup." + dead + ".1.tmp", false},
    {".data.txt." + dead + ".tmp", false},
    {".data.txt." + dead + ".12345.tmp.keep", false},
    {"data.txt." + dead + ".12345.tmp", false},
  };
  TTempFolder folder;
  const std::string target = folder.Write("data.txt", "old");
  for (const TCase& c : cases) {
    folder.Write(c.Name, "left behind");
    // The time is set after the write, which would otherwise make the file new again.
    if (c.Old)
      std::filesystem::last_write_time(folder.File(c.Name),
                                       std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  }

  WriteFileAtomically(target, "new");

  EXPECT_EQ(TTempFolder::Read(target), "new");
  for (const TCase& c : cases)
    EXPECT_EQ(std::filesystem::exists(folder.File(c.Name)), !c.Removed) << c.Name;
}

TEST(Files, AProcessEndingAbruptlyRemovesTheTemporaryFilesItWrites)
{
  TTempFolder folder;
  const std::string target = folder.Path() + "/data.txt";
  const std::string other = folder.Path() + "/other.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    // One temporary file put in place, one removed, two half written.
    ReplaceWithTemporary(CreateTemporaryFor(target), target);
    RemoveTemporary(CreateTemporaryFor(other));
    CreateTemporaryFor(target);
    CreateTemporaryFor(other);
    // _exit runs no destructors or exit handlers, so the two half-written files go only through
    // this call. The file already put in place must survive it.
    RemoveTemporariesBeforeExit();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that failed earlier could leave the same folder contents, so its exit code is checked
  // first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Entries(folder.Path()), std::set<std::string>{"data.txt"});
}
