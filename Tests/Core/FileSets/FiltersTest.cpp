/*
 * Tests the filters one at a time and without a search: a test writes files, sets up a filter and
 * asks through Passes whether a single entry gets through. The fixture takes each record from the
 * search's own directory class, so the filters see sizes, dates and attributes as a search would
 * report them. Filters that use the action are prepared with a fake one, whose messages are
 * checked as well. The last tests cover the registry that creates filters by type name and the
 * index methods of the filter list.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "FileSetTestSupport.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

class FileSetFilterTest : public ::testing::Test
{
protected:
  void SetUp() override { RegisterFileSetTypes(); }

  // The search record of a file of the tree, as the search reports it.
  TFileSetSearchRec Entry(const std::string& relative) const
  {
    const std::filesystem::path path(Tree.Path(relative));
    // The directory object is made for the parent, and Stat then gets only the last part of the
    // path.
    TFileSetDirectory directory(path.parent_path().string());
    TFileSetSearchRec record;
    const bool isDirectory = std::filesystem::is_directory(path);
    EXPECT_TRUE(directory.Stat({path.filename().string(), isDirectory, false}, record)) << relative;
    return record;
  }
  std::string DirectoryOf(const std::string& relative) const
  {
    // The slash at the end matters, because directory and name reach the filter separately: a path
    // text such as "/src/" could not match a file directly in src without it.
    return std::filesystem::path(Tree.Path(relative)).parent_path().string() + "/";
  }
  // Reads the record anew on each call, so a mode or date changed just before is taken into
  // account.
  bool Passes(IZBFileSetFilter& filter, const std::string& relative) const
  {
    return filter.TestMatch(Entry(relative), DirectoryOf(relative));
  }

  TFileTree Tree;
  std::shared_ptr<TFakeAction> Action = std::make_shared<TFakeAction>();
};

// In large.txt 65533 dots precede the text, so "nee" ends the first block of 65536 bytes and "dle"
// begins the next; the text is found only if the search carries over from block to block.
TEST_F(FileSetFilterTest, ContainsFindsTextInAnyEncodingAcrossBlocks)
{
  Tree.File("plain.txt", "alpha Needle omega");
  // The literal is split because a hexadecimal escape takes in all hexadecimal digits that follow,
  // and c, a and f are such digits.
  Tree.File("utf8bom.txt",
            "\xEF\xBB\xBF"
            "caf\xC3\xA9 needle");
  // FF FE marks little-endian UTF-16 and FE FF big-endian; the encoder's bytes follow the mark.
  Tree.File("utf16.txt", "\xFF\xFE" + Platform::TEncoding::Unicode()->GetBytes("a NEEDLE b"));
  Tree.File("utf16be.txt", "\xFE\xFF" + Platform::TEncoding::BigEndianUnicode()->GetBytes("big needle endian"));
  Tree.File("ansi.txt", "caf\xE9 needle"); // Windows-1252
  // The text straddles the 64 KiB block boundary.
  Tree.File("large.txt", std::string(64 * 1024 - 3, '.') + "needle" + std::string(100, '.'));
  Tree.File("without.txt", "nothing here");
  // A directory named like the text shows that a name alone does not count as content.
  Tree.Directory("needle");

  TZBFileSetFilterContains filter;
  // Case is ignored by default, so "Needle" and "NEEDLE" match too.
  filter.SetCompareText("needle");
  ASSERT_TRUE(filter.Prepare(Action));
  for (const char* name : {"plain.txt", "utf8bom.txt", "utf16.txt", "utf16be.txt", "ansi.txt", "large.txt"})
    EXPECT_TRUE(Passes(filter, name)) << name;
  EXPECT_FALSE(Passes(filter, "without.txt"));
  EXPECT_FALSE(Passes(filter, "needle")); // directories never contain text

  // Now only the exact spelling counts: plain.txt has "Needle" and utf16.txt "NEEDLE", while
  // utf16be.txt holds it in lower case. Prepare is repeated after each change of the settings.
  filter.SetCaseSensitive(true);
  ASSERT_TRUE(filter.Prepare(Action));
  EXPECT_FALSE(Passes(filter, "plain.txt"));
  EXPECT_FALSE(Passes(filter, "utf16.txt"));
  EXPECT_TRUE(Passes(filter, "utf16be.txt"));

  // The text is given in UTF-8, where the last letter takes the two bytes C3 A9. In ansi.txt the
  // same letter is the single byte E9, so comparing raw bytes would miss it.
  filter.SetCompareText("caf\xC3\xA9"); // non-ASCII text, found in UTF-8 and in Windows-1252 files
  ASSERT_TRUE(filter.Prepare(Action));
  EXPECT_TRUE(Passes(filter, "utf8bom.txt"));
  EXPECT_TRUE(Passes(filter, "ansi.txt"));
  EXPECT_FALSE(Passes(filter, "plain.txt"));
}

// Mode 0 makes opening the file fail for an ordinary user, and a failed read leaves a warning, as
// the next test shows. The empty message list therefore indicates that no read was tried.
TEST_F(FileSetFilterTest, ContainsWithEmptyTextPassesWithoutReading)
{
  Tree.File("secret.txt", "x");
  ::chmod(Tree.Path("secret.txt").c_str(), 0);
  TZBFileSetFilterContains filter;
  ASSERT_TRUE(filter.Prepare(Action));
  EXPECT_TRUE(Passes(filter, "secret.txt"));
  EXPECT_TRUE(Action->Messages.empty());
}

TEST_F(FileSetFilterTest, ContainsSkipsUnreadableAndSpecialFiles)
{
  // A file gone between the search and the test cannot be read: a warning.
  TZBFileSetFilterContains filter;
  filter.SetCompareText("needle");
  ASSERT_TRUE(filter.Prepare(Action));
  // Filled in by hand, because Entry needs a file that exists.
  TFileSetSearchRec gone;
  gone.Name = "gone.txt";
  // Regular files carry this attribute, so the record looks like an ordinary file that has since
  // disappeared.
  gone.Attr = faArchive;
  EXPECT_FALSE(filter.TestMatch(gone, Tree.Base() + "/"));
  ASSERT_EQ(Action->Messages.size(), 1u);
  EXPECT_EQ(Action->Messages[0].first, TStatusTag::Warning);
  EXPECT_NE(Action->Messages[0].second.find("gone.txt"), std::string::npos);

  // A pipe is never opened: reading it would wait for a writer.
  ASSERT_EQ(::mkfifo(Tree.Path("pipe").c_str(), 0600), 0);
  // The test would hang here, not fail, if the filter opened the pipe for reading.
  EXPECT_FALSE(Passes(filter, "pipe"));
}

TEST_F(FileSetFilterTest, PathContainsMatchesTextOrRegularExpression)
{
  // Src and src must be two directories, which takes a file system that distinguishes case.
  Tree.File("Src/main.c");
  Tree.File("src/util.c");
  Tree.File("doc/readme");

  struct TCase
  {
    const char* Text;
    bool IsRegExp;
    bool CaseSensitive;
    bool Main, Util, Readme;
  };
  // The pattern ending in "$" matches only if the file name is part of the tested path, after its
  // directory. With case sensitivity "/Src/" leaves out src/util.c.
  const TCase cases[] = {
    {"/src/", false, false, true, true, false},
    {"/src/", false, true, false, true, false},
    {"/Src/[a-z]+\\.c$", true, false, true, true, false},
    {"/Src/[a-z]+\\.c$", true, true, true, false, false},
    {"", true, true, true, true, true}, // an empty text passes everything
  };
  for (const TCase& c : cases) {
    // A new filter for each row, so no setting carries over from the row before.
    TZBFileSetFilterPathContains filter;
    filter.SetCompareText(c.Text);
    filter.SetIsRegexp(c.IsRegExp);
    filter.SetCaseSensitive(c.CaseSensitive);
    ASSERT_TRUE(filter.Prepare(Action));
    EXPECT_EQ(Passes(filter, "Src/main.c"), c.Main) << c.Text;
    EXPECT_EQ(Passes(filter, "src/util.c"), c.Util) << c.Text;
    EXPECT_EQ(Passes(filter, "doc/readme"), c.Readme) << c.Text;
  }

  // A malformed expression passes Prepare and raises its error only when the first entry is
  // tested.
  TZBFileSetFilterPathContains invalid;
  invalid.SetCompareText("(unclosed");
  invalid.SetIsRegexp(true);
  ASSERT_TRUE(invalid.Prepare(Action));
  EXPECT_THROW(Passes(invalid, "doc/readme"), ERegularExpressionError);
}

TEST_F(FileSetFilterTest, AttribsSetterKeepsOneLetterPerPosition)
{
  // The stored form has four places in the order R, S, H, A, with a dot where no letter was given.
  // Thus "rH" becomes "r.H.", and "ASHR" is put in order as "RSHA". When a letter is repeated the
  // later one wins, "rR" giving "R...", and characters other than these four are dropped.
  const std::pair<const char*, const char*> cases[] = {
    {"rH", "r.H."}, {"", "...."}, {"ASHR", "RSHA"}, {"rR", "R..."}, {"xyz a", "...a"},
  };
  for (const auto& [value, stored] : cases) {
    TZBFileSetFilterAttribs filter;
    filter.SetAttribs(value);
    EXPECT_EQ(filter.GetAttribs(), stored) << value;
  }
}

TEST_F(FileSetFilterTest, AttribsTestModeBitsAndDotFiles)
{
  Tree.File("plain.txt");
  Tree.File(".hidden");
  // Without any write permission the file counts as read-only.
  Tree.File("locked.txt");
  ::chmod(Tree.Path("locked.txt").c_str(), 0444);
  Tree.Directory("dir");

  struct TCase
  {
    const char* Attribs;
    bool Plain, Hidden, Locked, Dir;
  };
  // A capital letter requires the attribute and a small one forbids it. For "rhA" the hidden file
  // fails on h, the locked one on r and the directory on A, which leaves plain.txt. The row "s"
  // passes all four, since none of them has the system attribute.
  const TCase cases[] = {
    {"", true, true, true, true}, // never set: nothing required
    {"....", true, true, true, true},   {"H", false, true, false, false},
    {"h", true, false, true, true},     {"R", false, false, true, false},
    {"r", true, true, false, true},     {"A", true, true, true, false}, // regular files carry the archive bit
    {"a", false, false, false, true},   {"s", true, true, true, true},
    {"rhA", true, false, false, false},
  };
  for (const TCase& c : cases) {
    TZBFileSetFilterAttribs filter;
    // The row with an empty text skips the setter, to test a filter that was never given a value;
    // the row "...." covers one that was set to require nothing.
    if (*c.Attribs)
      filter.SetAttribs(c.Attribs);
    EXPECT_EQ(Passes(filter, "plain.txt"), c.Plain) << c.Attribs;
    EXPECT_EQ(Passes(filter, ".hidden"), c.Hidden) << c.Attribs;
    EXPECT_EQ(Passes(filter, "locked.txt"), c.Locked) << c.Attribs;
    EXPECT_EQ(Passes(filter, "dir"), c.Dir) << c.Attribs;
  }
}

TEST_F(FileSetFilterTest, SizeComparesInUnitsWithoutRounding)
{
  Tree.FileOfSize("empty", 0);
  // The sizes sit at and between unit boundaries: 1536 bytes is one and a half KB, and mbplus is a
  // single byte over 1 MB.
  Tree.FileOfSize("k1536", 1536);
  Tree.FileOfSize("mb", 1048576);
  Tree.FileOfSize("mbplus", 1048577);

  struct TCase
  {
    TSizeCompare Compare;
    std::uint32_t Size;
    TFileSizeUnits Units;
    const char* Name;
    bool Passes;
  };
  // The unit multiplies the filter's size and the file is compared in bytes. So 1536 equals
  // neither 1 KB (1024) nor 2 KB (2048) but lies between them, and 1048577 is already more than 1
  // MB, which dividing the file size would hide.
  const TCase cases[] = {
    {TSizeCompare::scEqual, 0, TFileSizeUnits::fsuBytes, "empty", true},
    {TSizeCompare::scEqual, 0, TFileSizeUnits::fsuBytes, "k1536", false},
    {TSizeCompare::scMore, 1, TFileSizeUnits::fsuMBs, "mbplus", true},
    {TSizeCompare::scMore, 1, TFileSizeUnits::fsuMBs, "mb", false},
    {TSizeCompare::scEqual, 1, TFileSizeUnits::fsuMBs, "mb", true},
    {TSizeCompare::scEqual, 1, TFileSizeUnits::fsuKBs, "k1536", false},
    {TSizeCompare::scEqual, 2, TFileSizeUnits::fsuKBs, "k1536", false},
    {TSizeCompare::scLess, 2, TFileSizeUnits::fsuKBs, "k1536", true},
    {TSizeCompare::scMore, 1, TFileSizeUnits::fsuKBs, "k1536", true},
    {TSizeCompare::scLess, 1, TFileSizeUnits::fsuGBs, "mbplus", true},
  };
  for (const TCase& c : cases) {
    TZBFileSetFilterSize filter;
    filter.SetCompareBy(c.Compare);
    filter.SetSize(c.Size);
    filter.SetUnits(c.Units);
    EXPECT_EQ(Passes(filter, c.Name), c.Passes) << c.Name << " " << static_cast<int>(c.Compare) << " " << c.Size;
  }
}

// Sets the zone to UTC for the duration of each test, so a file time in seconds since 1970 and a
// date built by EncodeDateTime mean the same moment on any machine.
class FileSetDateFilterTest : public FileSetFilterTest
{
protected:
  TScopedTimeZone Zone{"UTC"};
};

TEST_F(FileSetDateFilterTest, ComparesTheChosenDateWithinTheGranularity)
{
  // 2026-06-01 12:00:00 UTC.
  const std::int64_t noon = 1780315200;
  Tree.File("noon");
  Tree.SetModified("noon", noon);
  const Platform::TDateTime noonDate = Platform::EncodeDateTime(2026, 6, 1, 12, 0, 0, 0);

  struct TCase
  {
    TFilterWhen When;
    std::uint32_t Granularity;
    double Offset; // of the filter's date from the file's, in seconds
    bool Passes;
  };
  // Equality allows a difference of up to the granularity, in seconds and in both directions: with
  // 3600, offsets of 3599 and -3600 pass and 3602 fails. For swBefore a positive offset passes,
  // because the filter's date then lies after the file's.
  const TCase cases[] = {
    {TFilterWhen::swEqual, 0, 0, true},        {TFilterWhen::swEqual, 0, 2, false},
    {TFilterWhen::swEqual, 3600, 3599, true},  {TFilterWhen::swEqual, 3600, -3600, true},
    {TFilterWhen::swEqual, 3600, 3602, false}, {TFilterWhen::swBefore, 0, 10, true},
    {TFilterWhen::swBefore, 0, -10, false},    {TFilterWhen::swAfter, 0, -10, true},
    {TFilterWhen::swAfter, 0, 10, false},
  };
  for (const TCase& c : cases) {
    TZBFileSetFilterDate filter;
    filter.SetFileDateAttrib(TFileDateAttrib::daModified);
    filter.SetWhen(c.When);
    filter.SetGranularity(c.Granularity);
    // A TDateTime counts days, so seconds are divided by the length of a day; 3600 seconds add
    // 1/24.
    filter.SetTheDateTime(noonDate + c.Offset / Platform::SecsPerDay);
    ASSERT_TRUE(filter.Prepare(Action));
    EXPECT_EQ(Passes(filter, "noon"), c.Passes) << static_cast<int>(c.When) << " " << c.Offset;
  }
}

TEST_F(FileSetDateFilterTest, TakesADateVariableOrExpandsAndParsesText)
{
  Tree.File("noon");
  Tree.SetModified("noon", 1780315200);
  const Platform::TDateTime noonDate = Platform::EncodeDateTime(2026, 6, 1, 12, 0, 0, 0);
  // WHEN exists only as a value and not in Texts, so the filter must fetch the date itself;
  // expanding it as text would fail as an unknown variable.
  Action->Values["WHEN"] = Platform::Variant::FromDate(noonDate);
  // This value is a string and not a date, so the filter has to pass over it and parse the
  // expanded text, which holds the real date.
  Action->Values["TEXT"] = Platform::Variant(std::string("ignored"));
  Action->Texts["TEXT"] = "2026-06-01 12:00:00";
  Action->Texts["BAD"] = "not a date";

  TZBFileSetFilterDate filter;
  filter.SetFileDateAttrib(TFileDateAttrib::daModified);
  filter.SetWhen(TFilterWhen::swEqual);
  // Both ways of writing a variable are accepted, also with spaces around them. The fake action
  // expands only the percent form, so the second text works only through the variable's value.
  for (const char* text : {"%WHEN%", " $(WHEN) ", "%TEXT%"}) {
    filter.SetTheDateTimeAsStr(text);
    ASSERT_TRUE(filter.Prepare(Action)) << text;
    EXPECT_TRUE(Passes(filter, "noon")) << text;
  }
  EXPECT_TRUE(Action->HasMessage(TStatusTag::Information, "Date filter using date: 2026-06-01 12:00:00"));

  filter.SetTheDateTimeAsStr("%BAD%");
  // A text that expands but is no date makes Prepare return false and report an error.
  EXPECT_FALSE(filter.Prepare(Action));
  ASSERT_FALSE(Action->Messages.empty());
  EXPECT_EQ(Action->Messages.back().first, TStatusTag::Error);
  // Finding the prefix at position 0 means that the message starts with it; the rest of the
  // wording is left open.
  EXPECT_EQ(Action->Messages.back().second.rfind("Error converting string to date/time: ", 0), 0u);

  // An empty text falls back to TheDateTime.
  filter.SetTheDateTimeAsStr("");
  filter.SetTheDateTime(noonDate);
  ASSERT_TRUE(filter.Prepare(Action));
  EXPECT_TRUE(Passes(filter, "noon"));
}

TEST_F(FileSetFilterTest, RegistryCreatesTheFiveKindsByName)
{
  const IZBFileSetFilterRegistryPtr registry = TCoreFileSets::FilterRegistry();
  std::vector<std::string> names;
  for (const TFileSetFilterType& type : registry->GetFilterTypes())
    names.push_back(type.TypeName);
  // The comparison includes the order in which the registry lists the types.
  EXPECT_EQ(names, (std::vector<std::string>{"Contains", "Path Contains", "Attributes", "Date/Time", "Size"}));

  // Lookup ignores case, yet the filter reports its name in the registered spelling. An unknown
  // name gives null.
  const IZBFileSetFilterPtr filter = registry->CreateFilter("path contains");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->GetTypeName(), "Path Contains");
  EXPECT_EQ(filter->GetFilterInfo(), "Select files where the path contains a particular text string");
  EXPECT_EQ(registry->CreateFilter("Colour"), nullptr);

  // The number of types must stay at five, also because other tests use the same registry and
  // count them.
  registry->RegisterFilter(&TZBFileSetFilterSize::ClassMeta()); // a name already present keeps its class
  EXPECT_EQ(registry->GetFilterTypes().size(), 5u);
  EXPECT_EQ(registry->GetFrameClass("Size"), nullptr);
}

TEST_F(FileSetFilterTest, RegistryRefusesARegistrationWithoutAClass)
{
  const IZBFileSetFilterRegistryPtr registry = TCoreFileSets::FilterRegistry();
  const TClassMeta* sizeClass = &TZBFileSetFilterSize::ClassMeta();
  const TClassMeta* someFrame = &TZBFileSetFilterList::ClassMeta(); // any class stands in for a frame
  // Each call is wrapped in a function so that it runs inside the try block below and not while
  // the table is built.
  const std::pair<std::function<void()>, std::string> cases[] = {
    {[&] { registry->RegisterFilter(nullptr); }, "RegisterFilter needs a filter class"},
    {[&] { registry->RegisterFrame(nullptr, someFrame); }, "RegisterFrame needs a filter class"},
    {[&] { registry->RegisterFrame(sizeClass, nullptr); }, "RegisterFrame needs a frame class"},
  };
  for (const auto& [registration, expected] : cases) {
    try {
      registration();
      // Records a failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << "no error, expected: " << expected;
    } catch (const Platform::EArgumentNilException& error) {
      EXPECT_EQ(error.Message(), expected);
    }
  }
  // The refused calls must leave nothing behind: the types are still five, and Size has no frame
  // class.
  EXPECT_EQ(registry->GetFilterTypes().size(), 5u);
  EXPECT_EQ(registry->GetFrameClass("Size"), nullptr);
}

TEST_F(FileSetFilterTest, ListScriptMethods)
{
  TZBFileSetFilterList list, other;
  const IZBFileSetFilterPtr size = list.AddFilter("Size");
  ASSERT_NE(size, nullptr);
  // An unknown type name gives null and adds nothing to the list.
  EXPECT_EQ(list.AddFilter("Unknown"), nullptr);
  EXPECT_EQ(list.GetCount(), 1);
  const IZBFileSetFilterPtr date = list.AddFilter("Date/Time");
  // Of the same kind as the first filter but held by another list, so IndexOf has to compare
  // objects and not types.
  const IZBFileSetFilterPtr foreign = other.AddFilter("Size");
  auto pattern = std::make_shared<TZBFileSetPattern>();

  EXPECT_EQ(list.IndexOf(Platform::Variant(IInterfacePtr(date))), 1);
  EXPECT_EQ(list.IndexOf(Platform::Variant(IInterfacePtr(foreign))), -1);
  // An object that is not a filter at all counts as not found and raises no error.
  EXPECT_EQ(list.IndexOf(Platform::Variant(IInterfacePtr(pattern))), -1);
  // Indexes past the end are tolerated here: GetFilter answers null, and Delete leaves the list as
  // it was.
  EXPECT_EQ(list.GetFilter(2), nullptr);
  list.Delete(7);
  EXPECT_EQ(list.GetCount(), 2);
  // The filters behind a deleted one move up, so the date filter goes from index 1 to 0.
  list.Delete(0);
  EXPECT_EQ(list.GetFilter(0), date);
}

} // namespace
