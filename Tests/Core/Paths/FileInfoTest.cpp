/*
 * Checks file helpers against real files: checksums, new temporary files, time stamps and name
 * comparison. The fixture redirects TMPDIR into a folder made for the test, so names that the
 * helpers choose can be predicted and compared in full. Failure is reported in two ways, and the
 * tests pin down which applies: some calls raise an exception, others return false or zero.
 */
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Kavlo;
using Platform::EncodeDateTime;

namespace {

// A TDateTime counts days, so a millisecond is a small fraction of 1. Times are compared within
// this tolerance because the conversion to and from file times need not give the same double.
constexpr double OneMillisecond = 1.0 / Platform::MSecsPerDay;

// The temporary path points into a folder of the test's own.
class FileInfo : public ::testing::Test
{
protected:
  void SetUp() override { FEnvironment.Set("TMPDIR", FFolder.Path()); }

  // True for a regular file of size 0 with mode exactly 0600. The stat result comes first in the
  // chain, since info holds nothing usable when stat fails. Masking with 0777 removes the file
  // type bits before the comparison.
  static bool IsEmptyPrivateFile(const std::string& name)
  {
    struct stat info;
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
      (info.st_mode & 0777) == 0600;
  }

  // Declared before the environment so that it is destroyed after it; the folder outlives the
  // variable that points into it.
  Testing::TTempFolder FFolder;
  Testing::TScopedEnvironment FEnvironment;
};

} // namespace

TEST_F(FileInfo, FileCRCIsTheStandardCRC32)
{
  // The result is a dollar sign and eight upper-case hex digits, padded with zeros as the empty
  // file shows. CBF43926 is the well-known check value of CRC-32 for "123456789".
  EXPECT_EQ(TFileInfo::GetFileCRC(FFolder.Write("empty", "")), "$00000000");
  EXPECT_EQ(TFileInfo::GetFileCRC(FFolder.Write("abc", "abc")), "$352441C2");
  EXPECT_EQ(TFileInfo::GetFileCRC(FFolder.Write("check", "123456789")), "$CBF43926");
  // Larger than one read block: the blocks must chain.
  EXPECT_EQ(TFileInfo::GetFileCRC(FFolder.Write("large", std::string(200000, 'a'))),
            TFileInfo::GetFileCRC(FFolder.Write("same", std::string(200000, 'a'))));
  // Differs from "large" in the last byte alone, so the final, partly filled block must count too.
  // The file "large" was written by the comparison above.
  EXPECT_NE(TFileInfo::GetFileCRC(FFolder.Write("large2", std::string(199999, 'a') + "b")),
            TFileInfo::GetFileCRC(FFolder.File("large")));
  // Raises, so a missing file cannot be mistaken for an empty one with its zero checksum.
  EXPECT_THROW(TFileInfo::GetFileCRC(FFolder.File("missing")), Platform::EOSError);
}

TEST_F(FileInfo, UniqueTempFileCountsUpFromThePlainName)
{
  // Each call creates the file it names, which is why the same arguments give log.txt and then
  // log1.txt. With log2.txt put there by hand, the next free number is 3, and the existing file
  // keeps its content.
  EXPECT_EQ(TFileInfo::GetUniqueTempFile("log", ".txt"), FFolder.File("log.txt"));
  EXPECT_EQ(TFileInfo::GetUniqueTempFile("log", ".txt"), FFolder.File("log1.txt"));
  FFolder.Write("log2.txt", "kept");
  EXPECT_EQ(TFileInfo::GetUniqueTempFile("log", ".txt"), FFolder.File("log3.txt"));
  EXPECT_TRUE(IsEmptyPrivateFile(FFolder.File("log.txt")));
  EXPECT_EQ(Testing::TTempFolder::Read(FFolder.File("log2.txt")), "kept");
  // A name that contains a folder part is refused, as it could place the file outside the
  // temporary folder.
  EXPECT_THROW(TFileInfo::GetUniqueTempFile("../log", ".txt"), Platform::EArgumentException);

  // The test has made neither of these two folders, yet a name is still returned; with an empty
  // extension it is the bare x.
  FEnvironment.Set("TMPDIR", FFolder.File("gone/deeper"));
  EXPECT_EQ(TFileInfo::GetUniqueTempFile("x", ""), FFolder.File("gone/deeper/x"));
}

TEST_F(FileInfo, TemporaryFileNamesAreNewEmptyFiles)
{
  const std::string first = TFileInfo::GetTemporaryFileName("zbo");
  const std::string second = TFileInfo::GetTemporaryFileName("zbo", "");
  EXPECT_NE(first, second);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(first.rfind(FFolder.File("zbo"), 0), 0u) << first;
  EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
  EXPECT_TRUE(IsEmptyPrivateFile(first));
  EXPECT_TRUE(IsEmptyPrivateFile(second));

  Testing::TTempFolder other;
  // A folder passed in replaces the temporary one, here with a trailing slash that must not be
  // doubled. Unlike a missing TMPDIR above, a missing folder given by the caller raises.
  const std::string elsewhere = TFileInfo::GetTemporaryFileName("ZB", other.Path() + "/");
  EXPECT_EQ(elsewhere.rfind(other.File("ZB"), 0), 0u) << elsewhere;
  EXPECT_THROW(TFileInfo::GetTemporaryFileName("ZB", other.File("missing")), Platform::EOSError);
}

TEST_F(FileInfo, ModifiedAndAccessedTimesAreSetAndReadApart)
{
  const std::string file = FFolder.Write("f.txt", "12345");
  const TDateTime modified = EncodeDateTime(2020, 5, 17, 10, 20, 31, 500);
  const TDateTime accessed = EncodeDateTime(2021, 6, 18, 11, 21, 32, 250);
  // The two times are set by separate calls with different values, so a call that wrote both would
  // be caught when they are read back.
  ASSERT_TRUE(SetFileTimes(file, accessed, TFileTimes::ftAccessed));
  ASSERT_TRUE(SetFileTimes(file, modified, TFileTimes::ftModified));

  TDateTime created = 0, readModified = 0, readAccessed = 0;
  ASSERT_TRUE(GetFileTimes(file, created, readModified, readAccessed));
  EXPECT_NEAR(readModified, modified, OneMillisecond);
  EXPECT_NEAR(readAccessed, accessed, OneMillisecond);
  EXPECT_NEAR(TFileInfo::GetFileDateTime(file), modified, OneMillisecond);
  TDateTime one = 0;
  ASSERT_TRUE(GetFileTimes(file, one, TFileTimes::ftAccessed));
  EXPECT_NEAR(one, accessed, OneMillisecond);

  std::int64_t size = 0;
  TDateTime infoCreated = 0, infoModified = 0;
  ASSERT_TRUE(TFileInfo::GetFileInfo(file, infoCreated, infoModified, size));
  EXPECT_EQ(size, 5);
  // GetFileInfo returns a coarser time than the other calls: 31.5 seconds comes back as 30, which
  // fits steps of two seconds rounded down.
  EXPECT_NEAR(infoModified, EncodeDateTime(2020, 5, 17, 10, 20, 30, 0), OneMillisecond);
  // A creation time of 0 is accepted as well, and then there is nothing to compare.
  if (created != 0) {
    EXPECT_GT(created, modified); // made now, long after the time set above
  }
}

TEST_F(FileInfo, CreationTimeCannotBeSet)
{
  const std::string file = FFolder.Write("f.txt", "");
  // Read beforehand to show that the refused calls change nothing. The overload with three times
  // must refuse before it sets the other two. Exact equality is fine here, as both values come
  // from reading the same stamp.
  const TDateTime before = TFileInfo::GetFileDateTime(file);
  const TDateTime when = EncodeDateTime(2001, 1, 1, 0, 0, 0, 0);
  EXPECT_THROW(SetFileTimes(file, when, TFileTimes::ftCreated), Platform::ENotAvailableOnPlatform);
  EXPECT_THROW(SetFileTimes(file, when, when, when), Platform::ENotAvailableOnPlatform);
  EXPECT_EQ(TFileInfo::GetFileDateTime(file), before);
}

TEST_F(FileInfo, MissingFilesAndFolders)
{
  const std::string missing = FFolder.File("missing");
  // Started at 1 so that the zeros below prove the failing call cleared them.
  TDateTime created = 1, modified = 1, accessed = 1;
  EXPECT_FALSE(GetFileTimes(missing, created, modified, accessed));
  EXPECT_EQ(created + modified + accessed, 0);
  EXPECT_FALSE(SetFileTimes(missing, EncodeDateTime(2001, 1, 1, 0, 0, 0, 0), TFileTimes::ftModified));

  EXPECT_EQ(TFileInfo::GetFileDateTime(missing), 0);
  // A folder counts as no file: it gives 0 here and false from GetFileInfo.
  EXPECT_EQ(TFileInfo::GetFileDateTime(FFolder.Path()), 0);
  std::int64_t size = 0;
  EXPECT_FALSE(TFileInfo::GetFileInfo(missing, created, modified, size));
  EXPECT_FALSE(TFileInfo::GetFileInfo(FFolder.Path(), created, modified, size));
}

TEST(FileNamesCompared, IsFileSameExceptExt)
{
  struct TCase
  {
    const char* First;
    const char* Second;
    bool Same;
  };
  // Just the last extension is ignored, so p.x.y and p.x.z both become p.x. A dot in a folder name
  // is no extension: cutting /a.b/p and /a.c/p at their last dot would leave /a for both and
  // wrongly match. Case matters.
  const TCase cases[] = {
    {"/a/p.qvp5", "/a/p.log5", true}, {"/a/p", "/a/p.log5", true}, {"/a/p.x.y", "/a/p.x.z", true},
    {"/a/P.x", "/a/p.x", false},      {"/a.b/p", "/a.c/p", false}, {"/a/p.x", "/b/p.x", false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TFileInfo::IsFileSameExceptExt(c.First, c.Second), c.Same) << c.First << " " << c.Second;
}
