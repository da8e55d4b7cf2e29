/*
 * Checks path helpers of two sorts. The first works on the text of a path alone, joining,
 * shortening or splitting it, and is tested with tables of base, path and expected result; the
 * folders named there need not exist. The second looks at the file system or the environment, to
 * find programs, create folders or locate the running program, and is tested in a temporary
 * folder.
 */
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.FileNames.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Kavlo;

namespace {

// Shared by three tests whose functions do not agree on argument order: CompressRelativePath takes
// the base first, while ExpandRelativePath and ExtractRelativePath take the path first.
struct TPathCase
{
  const char* Base;
  const char* Path;
  const char* Expected;
};

} // namespace

TEST(Paths, CompressRelativePathResolvesInsideTheBaseOnly)
{
  // A ".." is resolved as long as the result stays inside the base: c/./../d shrinks to d, but
  // ../c is appended as it stands. Without a base, surplus ".." parts are kept in a relative path
  // (a/../../b gives ../b) and dropped at the root (/a/../../b gives /b). A path that would shrink
  // to nothing, such as a/.., is returned unchanged. A trailing slash survives.
  const TPathCase cases[] = {
    {"/a/b", "c/./../d", "/a/b/d"},
    {"/a/b", "../c", "/a/b/../c"},     // would leave the base
    {"/a/b", "../bc", "/a/b/../bc"},   // a sibling that shares the base's text is outside too
    {"/a", "/x", "/x"},                // rooted elsewhere
    {"/a/b", "/a/b/c/../d", "/a/b/d"}, // rooted inside
    {"/a/b/", "c//d/", "/a/b/c/d/"},
    {"/a/./b", "c", "/a/b/c"},
    {"/", "x/../../y", "/y"},
    {"a/b", "c/../d", "a/b/d"},
    {"a", "..", "a/.."},
    {"/a", "", ""},
    {"", "", ""},
    {"", "a/b/../c", "a/c"},
    {"", "a/../../b", "../b"},
    {"", "/a/../../b", "/b"},
    {"", "a/..", "a/.."},
    {"", "./", "./"},
    {"", "/", "/"},
  };
  for (const TPathCase& c : cases)
    EXPECT_EQ(TPathUtils::CompressRelativePath(c.Base, c.Path), c.Expected) << c.Base << " + " << c.Path;
  // The form with one argument gives what an empty base would.
  EXPECT_EQ(TPathUtils::CompressRelativePath("x/./y/"), "x/y/");
}

TEST(Paths, ExpandRelativePathWorksOnTheTextAndLeavesTheCurrentFolder)
{
  // Kept to build the expected results and, at the end, to show that no call changed the process's
  // current folder.
  const std::string current = Platform::GetCurrentDir();
  // Here ".." may climb out of the base, unlike in CompressRelativePath, and stops at the root: /a
  // with ../../.. gives /. An empty path stays empty and does not turn into the base.
  const TPathCase cases[] = {
    {"/base", "x/../y", "/base/y"},
    {"/base/", "./x//y", "/base/x/y"},
    {"/base", "/abs/./z", "/abs/z"},
    {"/a", "../../..", "/"},
    {"/a", "d/", "/a/d/"},
    {"/a", "", ""},
    {"/no/such/folder", "f.txt", "/no/such/folder/f.txt"},
  };
  for (const TPathCase& c : cases)
    EXPECT_EQ(TPathUtils::ExpandRelativePath(c.Path, c.Base), c.Expected) << c.Base << " + " << c.Path;

  // A relative base is itself resolved against the current folder: rel/sub/.. becomes rel, and x
  // is added to that. An empty base means the current folder.
  EXPECT_EQ(TPathUtils::ExpandRelativePath("x", "rel/sub/.."), current + "/rel/x");
  EXPECT_EQ(TPathUtils::ExpandRelativePath("x", ""), current + "/x");
  EXPECT_EQ(Platform::ExpandFileName("."), current);
  EXPECT_EQ(Platform::GetCurrentDir(), current);
}

TEST(Paths, RootedAndRelativePaths)
{
  for (const char* rooted : {"/", "/x", "//server/share"}) {
    EXPECT_TRUE(TPathUtils::IsPathRooted(rooted)) << rooted;
    EXPECT_FALSE(TPathUtils::IsRelativePath(rooted)) << rooted;
  }
  // A leading slash is what decides, so a drive letter with a backslash is an ordinary relative
  // name here, and so is the empty path.
  for (const char* relative : {"", "x", "./x", "../x", "x/y", "C:\\x"}) {
    EXPECT_FALSE(TPathUtils::IsPathRooted(relative)) << relative;
    EXPECT_TRUE(TPathUtils::IsRelativePath(relative)) << relative;
  }
}

TEST(Paths, ExtractRelativePathRemovesABaseFolderOnly)
{
  // The base must match whole folder names, with or without its trailing slash: /a/b is a prefix
  // of the text /a/bc but not its parent. When the base does not match or is empty, the path comes
  // back as it was.
  const TPathCase cases[] = {
    {"/a/b/", "/a/b/c.txt", "c.txt"},
    {"/a/b", "/a/b/c/d.txt", "c/d.txt"},
    {"/a/b", "/a/bc/d.txt", "/a/bc/d.txt"},
    {"/a/b", "/A/b/c.txt", "/A/b/c.txt"}, // names compare exactly
    {"/a/b", "/a/b", ""},
    {"/", "/x", "x"},
    {"", "/x", "/x"},
  };
  for (const TPathCase& c : cases)
    EXPECT_EQ(TPathUtils::ExtractRelativePath(c.Path, c.Base), c.Expected) << c.Base << " / " << c.Path;
}

TEST(Paths, GetParentDir)
{
  // The results fit one rule: drop a single trailing slash, then cut after the last one left. So
  // /a/b/ gives /a/, while a/b// becomes a/b/ and stays so. The root and a name without a slash
  // return themselves.
  const std::pair<const char*, const char*> cases[] = {
    {"/a/b/", "/a/"}, {"/a/b", "/a/"}, {"/a", "/"}, {"/", "/"}, {"name", "name"}, {"a/b//", "a/b/"},
  };
  for (const auto& [path, parent] : cases)
    EXPECT_EQ(TPathUtils::GetParentDir(path), parent) << path;
}

TEST(Paths, SearchPathFindsExecutableFilesOnly)
{
  Testing::TTempFolder folder;
  ASSERT_TRUE(TPathUtils::ForceDirectories(folder.File("bin/deep")));
  // The three entries differ in what disqualifies them: tool is an executable file, data lacks the
  // execute permission, and deep has that permission but is a folder. Testing the permission bits
  // alone would accept deep.
  const std::string tool = folder.Write("bin/tool", "#!/bin/sh\n");
  ::chmod(tool.c_str(), 0755);
  folder.Write("bin/data", "not a program");
  ::chmod(folder.File("bin/deep").c_str(), 0755);

  std::string found;
  // The list begins with empty entries, then names a folder without the tool, so the search has to
  // pass over these before it succeeds. The slash after bin must not be doubled in the result.
  EXPECT_TRUE(TPathUtils::SearchPath("tool", "::" + folder.Path() + ":" + folder.File("bin/"), found));
  EXPECT_EQ(found, tool);
  EXPECT_FALSE(TPathUtils::SearchPath("data", folder.File("bin"), found));
  EXPECT_FALSE(TPathUtils::SearchPath("deep", folder.File("bin"), found));
  EXPECT_FALSE(TPathUtils::SearchPath("", folder.File("bin"), found));

  // Cleared because found may still hold the expected path from the first search. A name that
  // includes a folder is found without a search list, and its "./" part is removed.
  found.clear();
  EXPECT_TRUE(TPathUtils::SearchPath(folder.File("bin/./tool"), "", found));
  EXPECT_EQ(found, tool);

  Testing::TScopedEnvironment environment;
  environment.Set("PATH", folder.File("bin"));
  EXPECT_EQ(TPathUtils::GetAppPathForApplication("tool"), tool);
  EXPECT_EQ(TPathUtils::GetAppPathForApplication("missing"), "");
}

TEST(Paths, ForceDirectoriesAndDirectoryExists)
{
  Testing::TTempFolder folder;
  const std::string deep = folder.File("x/y/z/");
  EXPECT_FALSE(TPathUtils::DirectoryExists(deep));
  EXPECT_TRUE(TPathUtils::ForceDirectories(deep));
  EXPECT_TRUE(TPathUtils::DirectoryExists(deep));
  // Succeeds again on folders that exist already, so callers need not check first.
  EXPECT_TRUE(TPathUtils::ForceDirectories(deep));

  const std::string file = folder.Write("file", "");
  EXPECT_FALSE(TPathUtils::DirectoryExists(file));
  // A regular file stands where a parent folder is needed, so nothing can be created below it.
  EXPECT_FALSE(TPathUtils::ForceDirectories(file + "/below"));
  EXPECT_FALSE(TPathUtils::DirectoryExists(""));
}

TEST(Paths, AppPathIsTheFolderOfTheRunningProgram)
{
  const std::string appPath = TPathUtils::GetAppPath();
  ASSERT_FALSE(appPath.empty());
  EXPECT_EQ(appPath.back(), '/');
  // The name of the test program is fixed here. If the build gives it another name, this check
  // fails although GetAppPath is right.
  EXPECT_EQ(::access((appPath + "Tests.Core.Paths").c_str(), X_OK), 0) << appPath;
}
