#include "Platform/Kavlo.Platform.FileNames.h"

#include <gtest/gtest.h>

using namespace Kavlo::Platform;

TEST(FileNames, PartsOfAName)
{
  struct TCase
  {
    const char* Name;
    const char* Path;
    const char* FileName;
    const char* Extension;
  };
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
  EXPECT_EQ(ChangeFileExt("/a/p.qvp5", "."), "/a/p.");
  EXPECT_EQ(ChangeFileExt("/a/p.qvp5", ""), "/a/p");
}

TEST(FileNames, TrailingDelimiters)
{
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a"), "a");
}
