#include "Core/Classes/Kavlo.Core.Classes.FileMutex.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Kavlo;
namespace fs = std::filesystem;

namespace {

// Points the lock folder at a fresh temporary folder for one test.
class FileMutexTest : public ::testing::Test
{
protected:
  FileMutexTest() { FEnvironment.Set("QUENVALE_LOCK_DIR", FLockFolder.string()); }

  std::size_t LockFileCount() const
  {
    return std::distance(fs::directory_iterator(FLockFolder), fs::directory_iterator());
  }

  Testing::TTempFolder FRoot;
  const fs::path FLockFolder = FRoot.File("locks");
  Testing::TScopedEnvironment FEnvironment;
};

std::string AcquireError(TFileMutex& mutex, const std::string& path)
{
  try {
    mutex.Acquire(path);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(acquired)";
}

} // namespace

TEST_F(FileMutexTest, SecondObjectWaitsAndTimesOutUntilTheFirstReleases)
{
  const std::string path = "/projects/Build Main.qvp5";
  TFileMutex first;
  EXPECT_EQ(first.GetTimeout(), 40000u);
  ASSERT_TRUE(first.Acquire(path));

  TFileMutex second;
  second.SetTimeout(50);
  EXPECT_EQ(AcquireError(second, path), "Timed out waiting 50ms for lock on file " + path);

  // Another file is not held.
  EXPECT_TRUE(second.Acquire(path + ".qvpInf"));

  first.Release();
  EXPECT_TRUE(second.Acquire(path));
  // The folder was made on demand and holds the lock file of the one lock
  // held; released, it holds none.
  EXPECT_EQ(LockFileCount(), 1u);
  second.Release();
  EXPECT_EQ(LockFileCount(), 0u);
}

// Takers that waited on a file its holder removed take the new one, so two
// holders never overlap; the folder is empty at the end.
TEST_F(FileMutexTest, TakersRacingWithReleasesNeverHoldTheLockTogether)
{
  const std::string path = "/projects/busy.qvp5";
  std::atomic<int> inside = 0;
  std::atomic<int> overlaps = 0;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread)
    threads.emplace_back([&] {
      TFileMutex mutex;
      for (int round = 0; round < 300; ++round) {
        mutex.Acquire(path);
        if (inside.fetch_add(1) != 0)
          ++overlaps;
        std::this_thread::yield();
        inside.fetch_sub(1);
        mutex.Release();
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(LockFileCount(), 0u);
}

TEST_F(FileMutexTest, ExcludesAnotherProcess)
{
  const std::string path = "/projects/shared.qvp5";
  int held[2];
  int done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFileMutex mutex;
    mutex.Acquire(path);
    char byte = 'x';
    if (write(held[1], &byte, 1) != 1 || read(done[0], &byte, 1) != 1)
      _exit(2);
    mutex.Release();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(held[0], &byte, 1), 1);

  TFileMutex mutex;
  mutex.SetTimeout(30);
  EXPECT_EQ(AcquireError(mutex, path), "Timed out waiting 30ms for lock on file " + path);

  // Waits while the child still holds the lock, then gets it.
  mutex.SetTimeout(TFileMutex::DefaultTimeout);
  ASSERT_EQ(write(done[1], &byte, 1), 1);
  EXPECT_TRUE(mutex.Acquire(path));

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (const int fd : {held[0], held[1], done[0], done[1]})
    close(fd);
}

TEST_F(FileMutexTest, ReleaseAndReacquire)
{
  TFileMutex mutex;
  mutex.Release(); // never acquired
  ASSERT_TRUE(mutex.Acquire("/a/first"));
  // Acquiring another file gives up the first.
  ASSERT_TRUE(mutex.Acquire("/a/second"));
  TFileMutex other;
  other.SetTimeout(0);
  EXPECT_TRUE(other.Acquire("/a/first"));
  mutex.Release();
  mutex.Release();
  EXPECT_TRUE(other.Acquire("/a/second"));
}

TEST(FileMutexName, KeepsTheLast253CharactersWithoutBackslashes)
{
  const std::string long300 = "/" + std::string(99, 'a') + std::string(200, 'b');
  const std::string umlauts = std::string(60, 'x') + [] {
    std::string text;
    for (int i = 0; i < 250; ++i)
      text += "\xC3\xBC"; // ü: one character, two bytes
    return text;
  }();
  const struct
  {
    std::string Path;
    std::string Expected;
  } cases[] = {
    {"/home/user/Main.qvp5", "Global\\/home/user/Main.qvp5"},
    {"C:\\Builds\\Main.qvp5", "Global\\C:BuildsMain.qvp5"},
    {long300, "Global\\" + long300.substr(47)},
    // Cut first, then backslashes go: the name gets shorter.
    {std::string(10, 'c') + std::string(250, '\\') + "end", "Global\\end"},
    {umlauts, "Global\\" + umlauts.substr(57)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TFileMutex::MutexName(c.Path), c.Expected) << c.Path.substr(0, 40);
}

TEST(FileMutexName, LockFileNameIsOnePlainFileName)
{
  std::string manyEscapes;
  for (int i = 0; i < 120; ++i)
    manyEscapes += "/%";
  const std::string paths[] = {
    "/home/user/Main.qvp5",
    "/100% done/..",
    "/tab\there\x01/\xFF\xFE",
    "/" + std::string(600, 'z') + "/Main.qvp5",
    manyEscapes,
  };
  for (const std::string& path : paths) {
    const std::string name = TFileMutex::LockFileName(path);
    SCOPED_TRACE(name);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
    for (const char c : name)
      EXPECT_GE(static_cast<unsigned char>(c), 0x20);
  }
  EXPECT_EQ(TFileMutex::LockFileName("/home/user/Main.qvp5"), "Global%5C%2Fhome%2Fuser%2FMain.qvp5");
  // A long name keeps its end, and the hash keeps ends that match apart.
  const std::string longName = TFileMutex::LockFileName(paths[3]);
  EXPECT_TRUE(longName.ends_with("%2FMain.qvp5"));
  EXPECT_NE(longName, TFileMutex::LockFileName("/" + std::string(600, 'y') + "/Main.qvp5"));
  // Paths that differ only before their last 253 characters share a mutex.
  EXPECT_EQ(longName, TFileMutex::LockFileName("/other" + std::string(600, 'z') + "/Main.qvp5"));
}

TEST_F(FileMutexTest, LongPathsLockInsideTheFolder)
{
  const std::string path = "/" + std::string(400, 'q') + "/../../Main.qvp5";
  TFileMutex first;
  ASSERT_TRUE(first.Acquire(path));
  TFileMutex second;
  second.SetTimeout(0);
  EXPECT_EQ(AcquireError(second, path), "Timed out waiting 0ms for lock on file " + path);
  EXPECT_EQ(LockFileCount(), 1u);
  EXPECT_TRUE(fs::is_regular_file(fs::directory_iterator(FLockFolder)->path()));
}

TEST_F(FileMutexTest, UnusableLockFilesAndFoldersFailClearly)
{
  const std::string path = "/projects/p.qvp5";
  TFileMutex mutex;

  // A link planted in the lock file's place is never followed.
  fs::create_directories(FLockFolder);
  fs::create_symlink(FRoot.File("elsewhere"), FLockFolder / TFileMutex::LockFileName(path));
  EXPECT_EQ(AcquireError(mutex, path).rfind("Cannot Create Mutex : ", 0), 0u);
  EXPECT_FALSE(fs::exists(FRoot.File("elsewhere")));

  // A lock folder that is a file.
  const fs::path file = FRoot.File("plain-file");
  {
    std::ofstream(file) << "x";
  }
  FEnvironment.Set("QUENVALE_LOCK_DIR", file.string());
  EXPECT_EQ(AcquireError(mutex, path).rfind("Cannot Create Mutex : ", 0), 0u);
}
