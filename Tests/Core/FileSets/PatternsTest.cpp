/*
 * Checks the file set pattern code at two levels. Table tests feed plain text to the free
 * functions that split a pattern, match a name against a mask and pack a file time, and compare
 * the answers. The fixture tests register the file set types first and then work on pattern and
 * list objects: defaults, the attribute views, expansion through an action, and index handling.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"
#include "FileSetTestSupport.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// Text and DefaultMask are the inputs, the other three fields the parts expected from them.
struct TSplitCase
{
  const char* Text;
  const char* DefaultMask;
  const char* Mask;
  const char* Rooted;
  const char* Fragment;
};

TEST(FileSetPatternSplit, SplitsMaskRootedDirectoryAndFragment)
{
  const TSplitCase cases[] = {
    {"*.txt", "*.*", "*.txt", "", ""},
    {"  *.txt  ", "*.*", "*.txt", "", ""},
    {"", "*.*", "*.*", "", ""},
    {"", "", "", "", ""},
    {"/src/*.txt", "*.*", "*.txt", "/src", ""},
    {"/src/sub/", "*.*", "*.*", "/src/sub", ""},
    {"src/*.txt", "*.*", "*.txt", "", "/src/"},
    {"a/b/*.c", "*.*", "*.c", "", "/a/b/"},
    {"src/", "*.*", "*.*", "", "/src/"},
    {"obj/", "", "", "", "/obj/"},
    {"/obj/", "", "", "/obj", ""},
    {"/gen/*.cs", "", "*.cs", "/gen", ""},
    {"../up/*.c", "*.*", "*.c", "", "/../up/"},
  };
  for (const TSplitCase& c : cases) {
    const TFileSetPatternParts parts = SplitFileSetPattern(c.Text, c.DefaultMask);
    EXPECT_EQ(parts.Mask, c.Mask) << c.Text;
    EXPECT_EQ(parts.RootedDirectory, c.Rooted) << c.Text;
    EXPECT_EQ(parts.Fragment, c.Fragment) << c.Text;
  }
}

struct TMaskCase
{
  const char* Name;
  const char* Mask;
  // True reads "[...]" as a set of characters, false as plain text.
  bool WithSets;
  bool Matches;
};

TEST(FileSetMasks, MatchWholeNamesExactly)
{
  // A star may take nothing or many characters, but the mask has to cover the whole name. In
  // "report-2026.log" the first star takes "-" and the last ".log", while "a.txt.bak" fails
  // "*.txt" because ".bak" is left over.
  const TMaskCase cases[] = {
    {"readme", "*.*", false, true}, // "*.*" takes names without a dot too
    {".hidden", "*.*", true, true},
    {"a.txt", "*.txt", false, true},
    {"a.TXT", "*.txt", false, false}, // case counts
    {"a.txt.bak", "*.txt", false, false},
    {"a.txt", "?.txt", false, true},
    {"ab.txt", "?.txt", false, false},
    {"\xC3\xA9.txt", "?.txt", false, true}, // one character of two bytes
    {"report-2026.log", "report*2026*", false, true},
    {"abc", "a*b*c*", false, true},
    {"abd", "a*c", false, false},
    {"b1.log", "[abc]1.log", true, true},
    {"d1.log", "[a-c]1.log", true, false},
    {"d1.log", "[!a-c]1.log", true, true},
    {"b1.log", "[!a-c]1.log", true, false},
    {"[x].txt", "[x].txt", false, true}, // without sets "[" is a plain character
    {"x.txt", "[x].txt", false, false},
  };
  for (const TMaskCase& c : cases)
    EXPECT_EQ(MatchesFileMask(c.Name, c.Mask, c.WithSets), c.Matches) << c.Name << " ~ " << c.Mask;
}

TEST(FileSetMasks, UnclosedSetIsAnError)
{
  EXPECT_THROW(MatchesFileMask("a", "[a", true), EFileSetMaskError);
  // Without sets the bracket is an ordinary character, so the same mask is valid and merely fails
  // to match.
  EXPECT_FALSE(MatchesFileMask("a", "[a", false));
}

TEST(FileSetDates, PackAndUnpackLocalTime)
{
  // 2026-12-13 10:20:31 UTC; unpacked as local time to the even second below.
  const std::int64_t stamp = 1796984431;
  const std::int32_t packed = PackFileDate(stamp);
  // -1 is the answer for a time that can't be packed, so there is nothing to unpack after it.
  ASSERT_NE(packed, -1);
  struct tm local
  {};
  const time_t seconds = stamp;
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0. Clearing the lowest bit of the seconds turns 31
  // into 30, since the packed form keeps even seconds only.
  const Platform::TDateTime expected = Platform::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                                local.tm_hour, local.tm_min, local.tm_sec & ~1, 0);
  EXPECT_DOUBLE_EQ(FileDateToDateTime(packed), expected);
  EXPECT_EQ(PackFileDate(0), -1); // 1970 lies before the packed range
  EXPECT_EQ(FileDateToDateTime(-1), -1.0);
}

class FileSetPatternTest : public ::testing::Test
{
protected:
  void SetUp() override { RegisterFileSetTypes(); }
};

TEST_F(FileSetPatternTest, NewPatternIsNotRecursiveAndTakesFilesAndDirectories)
{
  TZBFileSetPatternList list;
  // Both ways of adding run here, so the list holds two patterns afterwards.
  for (const IZBFileSetPatternPtr& pattern : {list.AddFileSetPattern(), list.AddPattern()}) {
    EXPECT_FALSE(pattern->GetRecurse());
    EXPECT_EQ(pattern->GetIncludedAttributes(), TIncludedAttributes::FilesAndDirectories);
    EXPECT_FALSE(pattern->GetDirectoriesOnly());
  }
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(FileSetPatternTest, DirectoriesOnlyIsAViewOfIncludedAttributes)
{
  TZBFileSetPattern pattern;
  pattern.SetDirectoriesOnly(true);
  EXPECT_EQ(pattern.GetIncludedAttributes(), TIncludedAttributes::DirectoriesOnly);
  pattern.SetIncludedAttributes(TIncludedAttributes::FilesAndDirectories);
  // Switching the view off leaves FilesOnly, even when the attributes were FilesAndDirectories
  // before.
  pattern.SetDirectoriesOnly(false);
  EXPECT_EQ(pattern.GetIncludedAttributes(), TIncludedAttributes::FilesOnly);
}

TEST_F(FileSetPatternTest, PrepareExpandsUnderALabelNamingCommentOrItem)
{
  auto action = std::make_shared<TFakeAction>();
  action->Texts["EXT"] = "txt";
  TZBFileSetPattern pattern;
  pattern.SetItem("*.%EXT%");
  // The flag only chooses the word "Include" or "Exclude" in the error message.
  ASSERT_TRUE(pattern.Prepare(action, true));
  EXPECT_EQ(pattern.GetExpandedItem(), "*.txt");

  pattern.SetItem("%EMPTY%");
  action->Texts["EMPTY"] = "";
  EXPECT_FALSE(pattern.Prepare(action, true));
  EXPECT_TRUE(action->HasMessage(TStatusTag::Error, "Include pattern \"%EMPTY%\" is empty"));
  // A comment, once set, replaces the item text as the label in messages.
  pattern.SetComment("sources");
  EXPECT_FALSE(pattern.Prepare(action, false));
  EXPECT_TRUE(action->HasMessage(TStatusTag::Error, "Exclude pattern \"sources\" is empty"));

  EXPECT_TRUE(pattern.Prepare(nullptr, true)); // without an action the item is taken as it is
  EXPECT_EQ(pattern.GetExpandedItem(), "%EMPTY%");
}

TEST_F(FileSetPatternTest, ScriptMethodsIgnoreIndexesOutsideTheList)
{
  TZBFileSetPatternList list, other;
  const IZBFileSetPatternPtr first = list.AddPattern();
  const IZBFileSetPatternPtr second = list.AddPattern();
  const IZBFileSetPatternPtr foreign = other.AddPattern();

  EXPECT_EQ(list.IndexOf(Platform::Variant(IInterfacePtr(second))), 1);
  EXPECT_EQ(list.IndexOf(Platform::Variant(IInterfacePtr(foreign))), -1);
  EXPECT_EQ(list.IndexOf(Platform::Variant(std::string("text"))), -1);
  EXPECT_EQ(list.GetPattern(0), first);
  EXPECT_EQ(list.GetPattern(2), nullptr);
  EXPECT_EQ(list.GetPattern(-1), nullptr);
  // For the same bad index GetPattern answers null, but GetFileSetPattern throws.
  EXPECT_THROW(list.GetFileSetPattern(2), Exception);

  list.Delete(5);
  list.Delete(-1);
  EXPECT_EQ(list.GetCount(), 2);
  // Deleting closes the gap, so the second pattern moves to index 0.
  list.Delete(0);
  EXPECT_EQ(list.GetPattern(0), second);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(FileSetPatternTest, ChildrenAreThePatternsInOrder)
{
  TZBFileSetPatternList list, copy;
  list.AddPattern()->SetItem("a");
  list.AddPattern()->SetItem("b");
  list.GetChildren([&](const ISerializablePtr& child) { copy.AddChildObject(child); });
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetFileSetPattern(0)->GetItem(), "a");
  EXPECT_EQ(copy.GetFileSetPattern(1)->GetItem(), "b");
}

} // namespace
