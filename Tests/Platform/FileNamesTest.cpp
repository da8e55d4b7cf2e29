/*
 * Checks how file names are taken apart, changed and expanded. The first two tests work on text
 * alone and need no such files on disk. The last one builds real folders and a symbolic link,
 * because going up with ".." depends on where the link leads.
 */
#include "Platform/Kavlo.Platform.FileNames.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Kavlo::Platform;
using Kavlo::Testing::TTempFolder;

TEST(FileNames, PartsOfAName)
{
  struct TCase
  {
    const char* Name;
    const char* Path;
    const char* FileName;
    const char* Extension;
  };
  // An extension starts at the last dot after the last "/": "/a.d/c" has none, and ".profile" is
  // all extension.
  const TCase cases[] = {
    {"/a/b/c.txt", "/a/b/", "c.txt", ".txt"}, {"/a.d/c", "/a.d/", "c", ""},
    {"c.tar.gz", "", "c.tar.gz", ".gz"},      {"/a/", "/a/", "", ""},
    {".profile", "", ".profile", ".profile"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.Name), c.Path) << c.Name;
    EXPECT_EQ(ExtractFileName(c.Name), c.FileName) << c.Name;
    EXPECT_EQ(ExtractFileExt(c.Name), c.Extension) << c.Name;
  }
  EXPECT_EQ(ChangeFileExt("/a.d/c", ".log5"), "/a.d/c.log5");
  // A lone dot stays as the new ending, while an empty extension takes the dot away too.
  EXPECT_EQ(ChangeFileExt("/a/p.qvp5", "."), "/a/p.");
  EXPECT_EQ(ChangeFileExt("/a/p.qvp5", ""), "/a/p");
}

TEST(FileNames, TrailingDelimiters)
{
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  // The root keeps its delimiter, as it would otherwise become an empty name.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a"), "a");
}

TEST(FileNames, AsOpenedGoesUpFromALinksTarget)
{
  const TTempFolder temp;
  // The temporary folder may itself lie behind a link, which would spoil the comparison with
  // resolved names.
  const std::string root = std::filesystem::canonical(temp.Path()).string();
  std::filesystem::create_directories(root + "/target/inner/deeper");
  std::filesystem::create_directories(root + "/other");
  std::filesystem::create_directory_symlink("../target/inner", root + "/other/link");
  struct TCase
  {
    std::string Name;
    std::string Opened;
  };
  // "/other/link" leads to "/target/inner", whose parent is "/target". Cutting the text instead
  // would give "/other/p.qvp5".
  const TCase cases[] = {
    {"/other/link/../p.qvp5", "/target/p.qvp5"},
    {"/other/link/./../p.qvp5", "/target/p.qvp5"},
    {"/other/link/deeper/../../p.qvp5", "/target/p.qvp5"},
    {"/other/link/deeper/..", "/target/inner"},
    {"/other/../other/link/p.qvp5", "/other/link/p.qvp5"},
    // Without "..", the links stay as written.
    {"/other/link/p.qvp5", "/other/link/p.qvp5"},
    {"/other/./link//deeper/", "/other/link/deeper/"},
    // A name through a folder that does not exist names nothing.
    {"/other/missing/../p.qvp5", "/other/missing/../p.qvp5"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ExpandFileNameAsOpened(root + c.Name), root + c.Opened) << c.Name;
  EXPECT_EQ(ExpandFileNameAsOpened(""), "");
}
