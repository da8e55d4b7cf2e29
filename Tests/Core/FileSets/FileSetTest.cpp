/*
 * Builds small directory trees on disk, points one file-set object at them and checks which
 * entries a search lists, with what sizes and in what order, and how the list is rendered. A test
 * fills the tree, adds patterns through Include and Exclude, runs Search and reads the outcome
 * back through Found or FoundInOrder as paths relative to the base. Search prepares without an
 * action; tests that expand variables or stop a search early call RefreshFileSet with a fake
 * action instead. The last tests leave searching aside and check property access, child lists and
 * lookup by name.
 */
#include "FileSetTestSupport.h"

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unistd.h>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// An aggregate, so a table row can stop early: {"*.txt"} stays in the base directory and takes
// files and directories, {"*.txt", true} also descends.
struct TPatternSpec
{
  const char* Item;
  bool Recurse = false;
  TIncludedAttributes Attributes = TIncludedAttributes::FilesAndDirectories;
};

// GoogleTest constructs a new fixture for every test, so each test starts with its own tree and a
// file set without patterns.
class FileSetTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Types already registered are skipped, so this can run before every test in the process.
    RegisterFileSetTypes();
    FileSet = std::make_shared<TZBFileSetObject>();
    FileSet->SetName("Sources");
    FileSet->SetBaseDirectory(Tree.Base());
  }

  // The fixture tree of the search tests.
  void MakeTree() const
  {
    // These two sizes matter to several tests: they add up to 40, and they are the only files
    // above the 5 bytes that the size filter test asks for. Files made with plain File hold a
    // single byte.
    Tree.FileOfSize("a.txt", 10);
    Tree.FileOfSize("b.txt", 30);
    Tree.File("c.log");
    Tree.File("x.bak");
    // A hidden file next to a hidden directory: the file is matched like its neighbours, while the
    // directory below is entered only when RecurseHiddenSystem is set.
    Tree.File(".hidden.txt");
    Tree.File(".git/config.txt");
    // The src, obj and gen directories each occur in the base and again further down, so a pattern
    // tied to the base gives a different result from one that matches at any depth.
    Tree.File("src/main.txt");
    Tree.File("src/y.bak");
    Tree.File("src/x/deep.txt");
    Tree.File("a/src/one.txt");
    Tree.File("a/b/src/two.txt");
    Tree.File("obj/o.txt");
    Tree.File("a/obj/p.txt");
    Tree.File("gen/g.cs");
    Tree.File("gen/keep.txt");
    Tree.File("a/gen/h.cs");
    ::symlink(Tree.Path("src").c_str(), Tree.Path("link").c_str()); // never followed
  }

  // Can be const although it changes the file set, because only the pointer is const in a const
  // method, not the object it points to.
  void Include(const TPatternSpec& spec) const
  {
    const IZBFileSetPatternPtr pattern = FileSet->GetPatternList()->AddFileSetPattern();
    pattern->SetItem(spec.Item);
    pattern->SetRecurse(spec.Recurse);
    pattern->SetIncludedAttributes(spec.Attributes);
  }
  // Sets the item alone; the expectations below show that an exclusion applies at every depth
  // without Recurse being set.
  void Exclude(const char* item) const { FileSet->GetExcludePatternList()->AddFileSetPattern()->SetItem(item); }

  // Prepares without an action and searches.
  void Search() const
  {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
    // whatever the list holds.
    ASSERT_TRUE(FileSet->Prepare(nullptr));
    FileSet->Refresh();
  }

  // The entries found, relative to the base, sorted.
  std::set<std::string> Found() const
  {
    std::set<std::string> found;
    // Cuts off the base and the slash after it: with the base "/tmp/t", "/tmp/t/src/main.txt"
    // becomes "src/main.txt". This holds only while the file set's base is Tree.Base(), so the
    // test that searches through a link compares full names.
    for (const TFileSetEntry& entry : FileSet->GetFileList())
      found.insert(entry.FileName.substr(Tree.Base().size() + 1));
    return found;
  }
  // Keeps the list's own order and any repeated entry, which Found loses by collecting into a set.
  std::vector<std::string> FoundInOrder() const
  {
    std::vector<std::string> found;
    for (const TFileSetEntry& entry : FileSet->GetFileList())
      found.push_back(entry.FileName.substr(Tree.Base().size() + 1));
    return found;
  }

  // Declared before FileSet, so it is constructed first and destroyed after the fixture has let go
  // of the file set.
  TFileTree Tree;
  std::shared_ptr<TZBFileSetObject> FileSet;
};

using TNames = std::set<std::string>;

struct TSearchCase
{
  const char* Name;
  std::vector<TPatternSpec> Includes;
  std::vector<const char*> Excludes;
  // Passed to SetRecurseHiddenSystem; true lets the search enter .git.
  bool HiddenSystem;
  TNames Expected;
};

// Runs every row against the same tree and the same file set, so a row must set everything it
// depends on.
TEST_F(FileSetTest, PatternsExclusionsAndRecursionSelectTheSpecifiedEntries)
{
  MakeTree();
  // Every .txt file of the tree except .git/config.txt, which lies in a hidden directory. Nothing
  // appears under link/, since the search does not enter it.
  const TNames allTxt = {"a.txt",         "b.txt",           ".hidden.txt", "src/main.txt", "src/x/deep.txt",
                         "a/src/one.txt", "a/b/src/two.txt", "obj/o.txt",   "a/obj/p.txt",  "gen/keep.txt"};
  // Works on a copy, so allTxt stays complete for the rows that follow.
  auto without = [&](std::initializer_list<const char*> names) {
    TNames result = allTxt;
    for (const char* name : names)
      result.erase(name);
    return result;
  };
  auto with = [&](std::initializer_list<const char*> names) {
    TNames result = allTxt;
    result.insert(names.begin(), names.end());
    return result;
  };
  const TSearchCase cases[] = {
    {"mask in the base only", {{"*.txt"}}, {}, false, {"a.txt", "b.txt", ".hidden.txt"}},
    {"mask everywhere but hidden directories", {{"*.txt", true}}, {}, false, allTxt},
    {"hidden directories on request", {{"*.txt", true}}, {}, true, with({".git/config.txt"})},
    {"fragment", {{"src/*.txt"}}, {}, false, {"src/main.txt", "a/src/one.txt", "a/b/src/two.txt"}},
    {"fragment recursive",
     {{"src/*.txt", true}},
     {},
     false,
     {"src/main.txt", "src/x/deep.txt", "a/src/one.txt", "a/b/src/two.txt"}},
    {"rooted", {{"/src/*.txt"}}, {}, false, {"src/main.txt"}},
    {"rooted recursive", {{"/src/*.txt", true}}, {}, false, {"src/main.txt", "src/x/deep.txt"}},
    {"fragment with the default mask", {{"gen/"}}, {}, false, {"gen/g.cs", "gen/keep.txt", "a/gen/h.cs"}},
    {"exclude a directory name anywhere", {{"*.txt", true}}, {"obj/"}, false, without({"obj/o.txt", "a/obj/p.txt"})},
    {"exclude one rooted directory", {{"*.txt", true}}, {"/obj/"}, false, without({"obj/o.txt"})},
    {"exclude a mask everywhere", {{"*.bak", true}}, {"*.bak"}, false, {}},
    {"exclude a mask in a rooted directory", {{"*.cs", true}}, {"/gen/*.cs"}, false, {"a/gen/h.cs"}},
    {"exclude a mask in a fragment",
     {{"*.txt", true}},
     {"src/*.txt"},
     false,
     without({"src/main.txt", "src/x/deep.txt", "a/src/one.txt", "a/b/src/two.txt"})},
    {"exclude a mask with a set", {{"*.txt", true}}, {"[ab].txt"}, false, without({"a.txt", "b.txt"})},
    {"directories only", {{"src", true, TIncludedAttributes::DirectoriesOnly}}, {}, false, {"src", "a/src", "a/b/src"}},
    // A link to a directory is a directory, listed but never entered.
    {"files only",
     {{"*", false, TIncludedAttributes::FilesOnly}},
     {},
     false,
     {"a.txt", "b.txt", "c.log", "x.bak", ".hidden.txt"}},
    {"files and directories",
     {{"*"}},
     {},
     false,
     {"a.txt", "b.txt", "c.log", "x.bak", ".hidden.txt", "link", ".git", "src", "a", "obj", "gen"}},
    {"a path found twice is listed once",
     {{"*.txt"}, {"a.*"}, {"/src/*.txt"}},
     {},
     false,
     {"a.txt", "b.txt", ".hidden.txt", "src/main.txt"}},
  };
  for (const TSearchCase& c : cases) {
    // Both lists are emptied first, or the patterns of earlier rows would add to this one.
    FileSet->GetPatternList()->Clear();
    FileSet->GetExcludePatternList()->Clear();
    for (const TPatternSpec& include : c.Includes)
      Include(include);
    for (const char* exclude : c.Excludes)
      Exclude(exclude);
    FileSet->SetRecurseHiddenSystem(c.HiddenSystem);
    Search();
    EXPECT_EQ(Found(), c.Expected) << c.Name;
    // The count catches what the set comparison cannot: in the last row a.txt matches both "*.txt"
    // and "a.*", and a second entry for it would vanish in Found but raise the count above 4.
    EXPECT_EQ(FileSet->GetCount(), static_cast<int>(c.Expected.size())) << c.Name;
  }
}

TEST_F(FileSetTest, RecordsSizesDiscoveryOrderAndTotal)
{
  MakeTree();
  // The question mark stands for one character, so only a.txt and b.txt match; c.log and x.bak
  // have other extensions.
  Include({"?.txt"});
  Search();
  const TFileSetFileList& list = FileSet->GetFileList();
  // An ASSERT rather than an EXPECT, as the loop and the total make sense only for exactly these
  // two entries.
  ASSERT_EQ(list.size(), 2u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].Rec.OriginalOrder, static_cast<std::int64_t>(i));
    // Which file comes first depends on how the file system lists the directory, so the expected
    // size is chosen by name, not by index.
    EXPECT_EQ(list[i].Rec.Size, list[i].FileName.ends_with("a.txt") ? 10 : 30);
    EXPECT_NE(list[i].Rec.Time, 0);
  }
  EXPECT_EQ(FileSet->GetTotalSize(), 40);

  // Reset empties the list but leaves the total, which is therefore separate state and not a sum
  // over the current entries.
  FileSet->Reset();
  EXPECT_EQ(FileSet->GetCount(), 0);
  EXPECT_EQ(FileSet->GetTotalSize(), 40); // kept until the next search
}

// A search by name alone reads sizes and dates on first use: the total
// must survive a reset that comes first, and a file removed in between
// stays listed without a size or a date.
TEST_F(FileSetTest, SizesReadAfterTheSearchSurviveAResetAndARemovedFile)
{
  MakeTree();
  Include({"?.txt"});
  Search();
  // Nothing has asked for a size yet, unlike in the test above, so the total has to be secured
  // before the entries go.
  FileSet->Reset();
  EXPECT_EQ(FileSet->GetTotalSize(), 40);

  Search();
  // The file goes after the search but before the list is read, so its size and date are first
  // wanted when it no longer exists.
  ASSERT_EQ(::unlink(Tree.Path("b.txt").c_str()), 0);
  const TFileSetFileList& list = FileSet->GetFileList();
  ASSERT_EQ(list.size(), 2u);
  const auto removed = std::find_if(list.begin(), list.end(),
                                    [](const TFileSetEntry& entry) { return entry.FileName.ends_with("b.txt"); });
  ASSERT_NE(removed, list.end());
  // The missing file counts as 0 bytes, which leaves the 10 bytes of a.txt as the total. Its date
  // converts to -1.0.
  EXPECT_EQ(removed->Rec.Size, 0);
  EXPECT_EQ(FileDateToDateTime(removed->Rec.Time), -1.0);
  EXPECT_EQ(FileSet->GetTotalSize(), 10);
}

TEST_F(FileSetTest, BaseDirectoryWithTrailingDelimiterThroughALinkOrEmpty)
{
  MakeTree();
  Include({"a.txt"});
  // A second folder keeps the link outside the searched tree.
  TTempFolder elsewhere;
  const std::string linked = elsewhere.File("base");
  ASSERT_EQ(::symlink(Tree.Base().c_str(), linked.c_str()), 0);
  // A link given as the base is searched, unlike a link met inside the tree. The names found keep
  // the link's path and are not resolved to the real directory.
  FileSet->SetBaseDirectory(linked);
  Search();
  ASSERT_EQ(FileSet->GetCount(), 1);
  EXPECT_EQ(FileSet->GetFileName(0), linked + "/a.txt");

  // Surplus slashes are dropped, so the name has one slash between base and file.
  FileSet->SetBaseDirectory(Tree.Base() + "//");
  Search();
  EXPECT_EQ(FileSet->GetFileName(0), Tree.Base() + "/a.txt");

  // Without an action an empty base still prepares and then finds nothing. Through RefreshFileSet
  // with an action, an empty base is an error, as a later test shows.
  FileSet->SetBaseDirectory("");
  Search();
  EXPECT_EQ(FileSet->GetCount(), 0);
}

// One entry is found, so 1 is the first index past the end. GetFileName answers an empty string on
// either side of the range, while GetFile throws.
TEST_F(FileSetTest, IndexesOutsideTheList)
{
  MakeTree();
  Include({"a.txt"});
  Search();
  EXPECT_EQ(FileSet->GetFileName(0), Tree.Path("a.txt"));
  EXPECT_EQ(FileSet->GetFile(0), Tree.Path("a.txt"));
  EXPECT_EQ(FileSet->GetFileName(-1), "");
  EXPECT_EQ(FileSet->GetFileName(1), "");
  EXPECT_THROW(FileSet->GetFile(1), Exception);
}

TEST_F(FileSetTest, RefreshFileSetPreparesThroughTheActionAndFilters)
{
  MakeTree();
  auto action = std::make_shared<TFakeAction>();
  action->Texts["ROOT"] = Tree.Base();
  action->Texts["EXT"] = "txt";
  // Both the base and the pattern hold variables, so the search works only if Prepare expands the
  // two through the action; the pattern becomes "*.txt".
  FileSet->SetBaseDirectory("%ROOT%");
  Include({"*.%EXT%", true});
  auto size = std::make_shared<TZBFileSetFilterSize>();
  size->SetCompareBy(TSizeCompare::scMore);
  size->SetSize(5);
  FileSet->GetFilterList()->AddFileSetFilter(size);
  auto path = std::make_shared<TZBFileSetFilterPathContains>();
  path->SetCompareText("/b");
  // An entry must pass both filters. a.txt is large enough but lacks "/b" in its path, and
  // a/b/src/two.txt has "/b" but only one byte, which leaves b.txt.
  FileSet->GetFilterList()->AddFileSetFilter(path);

  FileSet->RefreshFileSet(action);
  EXPECT_EQ(Found(), (TNames{"b.txt"}));
  EXPECT_EQ(FileSet->GetExpandedBaseDirectory(), Tree.Base());
  EXPECT_TRUE(action->HasMessage(TStatusTag::Information, "Fileset Base directory is : " + Tree.Base()));

  // The variable still exists but is empty, so expansion itself succeeds and the error comes from
  // the check for an empty result.
  action->Texts["ROOT"] = "";
  // EXPECT_THROW checks only the type, so the inner handler compares the message and throws the
  // same exception on.
  EXPECT_THROW(
    {
      try {
        FileSet->RefreshFileSet(action);
      } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Failed to prepare FileSet.");
        throw;
      }
    },
    Exception);
  // The earlier result, b.txt, must not survive a failed preparation.
  EXPECT_EQ(FileSet->GetCount(), 0);
  EXPECT_TRUE(action->HasMessage(TStatusTag::Error, "BaseDirectory is empty"));
  EXPECT_THROW(FileSet->RefreshFileSet(nullptr), Exception);
}

// How many entries are found before the stop depends on how often the search asks for it, so the
// test checks only that there are some and fewer than 50.
TEST_F(FileSetTest, AStopLeavesTheEntriesFoundSoFarUnsorted)
{
  for (int i = 0; i < 50; ++i)
    Tree.FileOfSize("f" + std::to_string(i), static_cast<std::size_t>(i));
  Include({"*"});
  // Sorting by descending size is requested so that a sort, had it run, could show up as entries
  // out of their discovery order in the final loop.
  FileSet->SetSortBy(TFileSetSorting::fsSize);
  FileSet->SetSortAscending(false);
  auto action = std::make_shared<TFakeAction>();
  action->StopAfterChecks = 20;
  FileSet->RefreshFileSet(action);
  const int found = FileSet->GetCount();
  EXPECT_GT(found, 0);
  EXPECT_LT(found, 50);
  for (int i = 0; i < found; ++i)
    EXPECT_EQ(FileSet->GetFileList()[static_cast<std::size_t>(i)].Rec.OriginalOrder, i);
}

TEST_F(FileSetTest, SortsByEachKeyInBothDirections)
{
  // The names tell the orders apart: f10 precedes f2 by characters but follows it by number. F1
  // after e3 shows that case is ignored, since a plain byte comparison puts capitals first.
  const std::pair<const char*, std::size_t> files[] = {{"f10.txt", 5}, {"f2.txt", 50}, {"F1.txt", 20}, {"e3.txt", 1}};
  for (const auto& [name, size] : files)
    Tree.FileOfSize(name, size);
  // One date in 2050: its packed form has the top bit set.
  Tree.SetModified("f10.txt", 1700000000);
  // Reading that top bit as a sign would make this the earliest date, yet the ascending fsDate row
  // expects f2.txt last.
  Tree.SetModified("f2.txt", 2540000000);
  Tree.SetModified("F1.txt", 1600000000);
  Tree.SetModified("e3.txt", 1650000000);
  Include({"*.txt"});
  Search();
  // Discovery order varies with the file system, so it is recorded here instead of being written
  // into the table.
  const std::vector<std::string> discovered = FoundInOrder();

  struct TSortCase
  {
    TFileSetSorting By;
    bool Ascending;
    std::vector<std::string> Expected;
  };
  // The fsNone row stands last on purpose: the list has been rearranged by then, so the row passes
  // only if the original order is restored, even with Ascending false.
  const TSortCase cases[] = {
    {TFileSetSorting::fsSize, false, {"f2.txt", "F1.txt", "f10.txt", "e3.txt"}},
    {TFileSetSorting::fsSize, true, {"e3.txt", "f10.txt", "F1.txt", "f2.txt"}},
    {TFileSetSorting::fsDate, true, {"F1.txt", "e3.txt", "f10.txt", "f2.txt"}},
    {TFileSetSorting::fsDate, false, {"f2.txt", "f10.txt", "e3.txt", "F1.txt"}},
    {TFileSetSorting::fsNameASCII, true, {"e3.txt", "F1.txt", "f10.txt", "f2.txt"}},
    {TFileSetSorting::fsNameNatural, true, {"e3.txt", "F1.txt", "f2.txt", "f10.txt"}},
    {TFileSetSorting::fsNameNatural, false, {"f10.txt", "f2.txt", "F1.txt", "e3.txt"}},
    {TFileSetSorting::fsNone, false, discovered},
  };
  // The search is not repeated; each row sorts the list as the previous row left it.
  for (const TSortCase& c : cases) {
    FileSet->SetSortBy(c.By);
    FileSet->SetSortAscending(c.Ascending);
    FileSet->SortFileSet();
    EXPECT_EQ(FoundInOrder(), c.Expected) << static_cast<int>(c.By) << " " << c.Ascending;
  }
}

TEST_F(FileSetTest, RendersWithQuotesAndSeparators)
{
  // Without entries the result is an empty string, not a pair of quotes.
  EXPECT_EQ(FileSet->GetFileListAsString(), "");
  for (const char* name : {"a", "b", "c"})
    Tree.File(name);
  Include({"*"});
  FileSet->SetSortBy(TFileSetSorting::fsNameASCII);
  FileSet->SetSortAscending(true);
  ASSERT_TRUE(FileSet->Prepare(nullptr));
  FileSet->Refresh();
  // The strings below depend on the order of the names, so the list is sorted explicitly after the
  // search.
  FileSet->SortFileSet();
  const std::string a = Tree.Path("a"), b = Tree.Path("b"), c = Tree.Path("c");

  // The defaults are double quotes and a comma.
  EXPECT_EQ(FileSet->GetFileListAsString(), "\"" + a + "\",\"" + b + "\",\"" + c + "\"");
  EXPECT_EQ(FileSet->GetFileListAsString(TFileSetQuoteType::qtNone, TFileSetSepType::spNone), a + b + c);
  EXPECT_EQ(FileSet->GetFileListAsString(TFileSetQuoteType::qtSingle, TFileSetSepType::spCRLF),
            "'" + a + "'\r\n'" + b + "'\r\n'" + c + "'");
  EXPECT_EQ(FileSet->GetFileListAsString(TFileSetQuoteType::qtNone, std::string(" | ")), a + " | " + b + " | " + c);
  // No separator text has been given, so spOther puts nothing between the quoted names and their
  // quotes touch.
  EXPECT_EQ(FileSet->GetFileListAsString(TFileSetSepType::spOther), "\"" + a + "\"\"" + b + "\"\"" + c + "\"");
  // These setters change what the call without arguments uses. An explicit quote type in the last
  // call replaces only the quoting and keeps the semicolon.
  FileSet->SetOutputQuoting(TFileSetQuoteType::qtNone);
  FileSet->SetOutputSeparator(TFileSetSepType::spSemiColon);
  EXPECT_EQ(FileSet->GetFileListAsString(), a + ";" + b + ";" + c);
  EXPECT_EQ(FileSet->GetFileListAsString(TFileSetQuoteType::qtDouble), "\"" + a + "\";\"" + b + "\";\"" + c + "\"");
}

TEST_F(FileSetTest, PropertiesByName)
{
  EXPECT_EQ(FileSet->Get_Category(), "FileSetObject");
  FileSet->SetSortBy(TFileSetSorting::fsDate);
  // Names are matched without regard to case, and an enumeration comes back as the name of its
  // value.
  EXPECT_EQ(FileSet->GetPropertyAsString("sortby", false), "fsDate");
  EXPECT_EQ(FileSet->GetPropertyAsString("Name", false), "Sources");
  EXPECT_TRUE(FileSet->HasProperty("RecurseHiddenSystem"));
  // FileList can be reached in code but not by property name. The second argument decides whether
  // that gives an empty string or an exception.
  EXPECT_FALSE(FileSet->HasProperty("FileList"));
  EXPECT_EQ(FileSet->GetPropertyAsString("FileList", false), "");
  try {
    FileSet->GetPropertyAsString("FileList", true);
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Object does not have a property named : FileList");
  }
}

// The include and exclude lists share one interface, so only their names can tell them apart when
// they are added to another file set.
TEST_F(FileSetTest, ChildrenAreTheThreeListsPlacedByName)
{
  // One distinct item per list makes it visible later which list ended up where.
  Include({"*.c"});
  Exclude("*.o");
  FileSet->GetFilterList()->AddFileSetFilter(std::make_shared<TZBFileSetFilterSize>());
  std::vector<ISerializablePtr> children;
  FileSet->GetChildren([&](const ISerializablePtr& child) { children.push_back(child); });
  ASSERT_EQ(children.size(), 3u);

  // Read back in another order, with the include list's name in lower case.
  std::dynamic_pointer_cast<IZBFileSetPatternList>(children[0])->SetName("patternlist");
  auto copy = std::make_shared<TZBFileSetObject>();
  // Adding the filters first and the include patterns last would mix up the lists if they were
  // placed by position.
  for (const std::size_t i : {2u, 1u, 0u})
    copy->AddChildObject(children[i]);
  EXPECT_EQ(copy->GetPatternList()->GetFileSetPattern(0)->GetItem(), "*.c");
  EXPECT_EQ(copy->GetExcludePatternList()->GetFileSetPattern(0)->GetItem(), "*.o");
  EXPECT_EQ(copy->GetFilterList()->GetCount(), 1);
}

TEST_F(FileSetTest, FileSetListFindsByNameWithAsciiCase)
{
  auto list = std::make_shared<TZBFileSetList>();
  auto other = std::make_shared<TZBFileSetObject>();
  other->SetName("Other");
  list->AddFileSet(FileSet);
  list->AddFileSet(other);
  // Lookup by name ignores case and answers null for an unknown name, while an index past the end
  // throws.
  EXPECT_EQ(list->FindFileSet("SOURCES"), FileSet);
  EXPECT_EQ(list->FindFileSet("other"), other);
  EXPECT_EQ(list->FindFileSet("none"), nullptr);
  EXPECT_EQ(list->GetFileSet(1), other);
  EXPECT_THROW(list->GetFileSet(2), Exception);
  EXPECT_TRUE(TFileSetCodeCompletion::IsFileSetClass(TZBFileSetObject::ClassMeta()));
  EXPECT_FALSE(TFileSetCodeCompletion::IsFileSetClass(TZBFileSetPattern::ClassMeta()));
  // The pattern list is hidden from code completion, also when its name is written in lower case.
  EXPECT_FALSE(TFileSetCodeCompletion::ShowInCodeCompletion("patternlist"));
  EXPECT_TRUE(TFileSetCodeCompletion::ShowInCodeCompletion("Count"));
}

} // namespace
