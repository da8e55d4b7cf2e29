/*
 * Exercises the file set actions on files in a temporary folder. A define action owns a file set
 * object and registers it with the project under a name; the other actions carry that name and
 * look the object up when they run. Running the define action or a refresh gathers the matching
 * files, which the later actions render, log or delete. The tests compare return values, messages
 * in order, the variable Out or the disk, and check that the entry lock was given back.
 */
#include "ActionTestSupport.h"

#include "Core/Actions/FileSets/Kavlo.Core.Actions.FileSets.h"
#include "Core/FileSets/FileSetTestSupport.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace Kavlo;
using namespace Kavlo::Testing;
using Platform::Variant;

namespace {

namespace fs = std::filesystem;

// A project with the file set "Src" over a temporary folder, taking what
// its pattern matches, and the variable Out.
struct TFileSetFixture : TActionFixture<TZBFileSetDefineAction>
{
  TTempFolder Folder;
  // Registers the types before the object is constructed and before the constructor body adds a
  // pattern to it.
  std::shared_ptr<TZBFileSetObject> FileSet = [] {
    RegisterFileSetTypes();
    return std::make_shared<TZBFileSetObject>();
  }();

  // The sorting is fixed so that listings compare exactly, whatever order the folder is read in.
  // Double quotes and CRLF are the file set's own settings, which an action takes up when told to
  // use the defaults.
  explicit TFileSetFixture(const char* pattern = "*.txt")
  {
    Add(Project->Variables, "Out", TVariableType::btVariant, "");
    FileSet->SetBaseDirectory(Folder.Path());
    FileSet->SetSortBy(TFileSetSorting::fsNameASCII);
    FileSet->SetSortAscending(true);
    FileSet->SetOutputQuoting(TFileSetQuoteType::qtDouble);
    FileSet->SetOutputSeparator(TFileSetSepType::spCRLF);
    FileSet->GetPatternList()->AddFileSetPattern()->SetItem(pattern);
    Action->SetFileSetName("Src");
    Action->AddChildObject(FileSet);
  }

  template <class A>
  std::shared_ptr<A> User(const std::string& name = "Src")
  {
    // The name is not looked up here: an unknown one gives an action that fails when run.
    const auto action = NewAction<A>();
    action->FileSetName = name;
    return action;
  }

  std::string Out() { return Platform::VarToStr(Project->Variables->GetVariableValue("Out")); }
  // True after a run means that the action did not give its lock back.
  bool Locked() { return Project->ObjectList->HasEntryLock(FileSet); }

  // The messages less the file set's own note of its base directory.
  TMessages Reported() const
  {
    TMessages messages = Messages();
    std::erase_if(messages,
                  [](const auto& message) { return message.first.starts_with("Fileset Base directory is : "); });
    return messages;
  }
};

TEST(FileSetDefineAction, GathersAndListsItsFiles)
{
  TFileSetFixture run;
  run.Folder.Write("a.txt", "abc");
  run.Folder.Write("b.txt", "");
  run.Folder.Write("c.log", "");
  // Naming the action and attaching the child register the object before any run, and the lookup
  // of "src" ignores case.
  EXPECT_EQ(run.Project->ObjectService->GetRegisteredObject("src", "FileSetObject"), run.FileSet);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.FileSet->GetCount(), 2);
  EXPECT_EQ(run.Context->Texts("GroupStart"), std::vector<std::string>{"Found 2 files"});
  EXPECT_EQ(run.Context->Texts("GroupEnd").size(), 1u);
  const TMessages messages = run.Reported();
  ASSERT_EQ(messages.size(), 3u);
  const std::string& listing = messages[0].first;
  // rfind from position 0 can match just at the start, so 0 means the listing begins with this
  // text. The date varies and is not compared.
  EXPECT_EQ(listing.rfind(run.Folder.File("a.txt") + ", Size:3, Date:", 0), 0u) << listing;
  EXPECT_NE(listing.find("\r\n" + run.Folder.File("b.txt") + ", Size:0, Date:"), std::string::npos) << listing;
  EXPECT_EQ(messages[1], std::make_pair(std::string("Files ASCII sorted by name"), TStatusTag::Information));
  EXPECT_EQ(messages[2], std::make_pair(std::string("FileSet Src defined."), TStatusTag::Success));

  run.ClearMessages();
  // A second run gathers afresh: the two files appear once, now b before a. With dates and sizes
  // off, the whole text can be compared.
  run.Action->IncludeDateSizeInLog = false;
  run.FileSet->SetSortAscending(false);
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.Reported().at(0).first, run.Folder.File("b.txt") + "\r\n" + run.Folder.File("a.txt"));
  EXPECT_EQ(run.Reported().at(1).first, "Files ASCII sorted by name (Descending)");
}

TEST(FileSetDefineAction, NoFilesSucceedsUnlessTold)
{
  for (const bool failIfNoFiles : {false, true}) {
    TFileSetFixture run;
    run.Action->FailIfNoFiles = failIfNoFiles;
    EXPECT_EQ(run.Run(), !failIfNoFiles);
    const TMessages messages = run.Reported();
    // The information line comes in both cases; the option adds the error after it and makes the
    // run fail.
    EXPECT_EQ(messages.at(0), std::make_pair(std::string("No files found"), TStatusTag::Information));
    if (failIfNoFiles) {
      EXPECT_EQ(messages.at(1),
                std::make_pair(std::string("Unable to define fileset, no files found."), TStatusTag::Error));
    }
  }
}

TEST(FileSetDefineAction, RefusesBadDefinitionsAndKeepsNamesFree)
{
  // Each case expects exactly one message, so a definition is refused at the first rule it breaks.
  const struct
  {
    const char* Name;
    bool WithFileSet;
    const char* Message;
  } cases[] = {
    {"", true, "File set name is blank"},
    {"Src", false, "File set object is nil - have you set the file set name?"},
    {"My Src", true, "File Set names cannot contain spaces."},
  };
  for (const auto& c : cases) {
    TActionFixture<TZBFileSetDefineAction> run;
    run.Action->SetFileSetName(c.Name);
    if (c.WithFileSet) {
      RegisterFileSetTypes();
      run.Action->AddChildObject(std::make_shared<TZBFileSetObject>());
    }
    EXPECT_FALSE(run.Run()) << c.Name;
    EXPECT_EQ(run.Messages(), (TMessages{{c.Message, TStatusTag::Error}})) << c.Name;
  }

  TFileSetFixture run;
  const auto other = run.NewAction<TZBFileSetDefineAction>();
  const auto otherSet = std::make_shared<TZBFileSetObject>();
  other->AddChildObject(otherSet);
  // "SRC" collides with the fixture's "Src", as names compare without case. The prefix goes before
  // the name as typed, and the file set object is renamed with its action.
  other->SetFileSetName("SRC");
  EXPECT_EQ(other->GetFileSetName(), "Copy_of_SRC");
  EXPECT_EQ(otherSet->Get_Name(), "Copy_of_SRC");
  other->SetBaseDirectory("/tmp");
  EXPECT_EQ(otherSet->GetBaseDirectory(), "/tmp");
  EXPECT_EQ(ObjectOfScriptValue(other->GetFileSet()), otherSet);
  // This must both free the name in the project and cut the action's link to its file set;
  // otherSet still keeps the object alive here.
  other->BeforeDeletion();
  EXPECT_EQ(run.Project->ObjectService->GetRegisteredObject("Copy_of_SRC", "FileSetObject"), nullptr);
  EXPECT_TRUE(other->GetFileSet().IsNull());
}

TEST(FileSetActions, ToVariableRendersTheList)
{
  using Q = TFileSetQuoteType;
  using S = TFileSetSepType;
  // A default flag overrules the field beside it: the third case asks for no quotes and no
  // separator, yet gets the fixture's double quotes and CRLF. In the last case spOther with an
  // empty text passes, since the file set's separator is used instead.
  const struct
  {
    bool DefaultQuote;
    bool DefaultSeparator;
    Q Quote;
    S Separator;
    const char* SeparatorChar;
    const char* Expected; // with {a} and {b} for the two files
  } cases[] = {
    {false, false, Q::qtNone, S::spComma, "", "{a},{b}"},
    {false, false, Q::qtSingle, S::spOther, " + ", "'{a}' + '{b}'"},
    {true, true, Q::qtNone, S::spNone, "", "\"{a}\"\r\n\"{b}\""},
    {true, false, Q::qtNone, S::spSemiColon, "", "\"{a}\";\"{b}\""},
    {false, true, Q::qtNone, S::spOther, "", "{a}\r\n{b}"},
  };
  for (const auto& c : cases) {
    TFileSetFixture run;
    run.Folder.Write("a.txt", "");
    run.Folder.Write("b.txt", "");
    ASSERT_TRUE(run.Run());
    run.ClearMessages();
    const auto toVariable = run.User<TZBFileSetToVariableAction>();
    toVariable->ZBVariable = "Out";
    toVariable->UseDefaultQuote = c.DefaultQuote;
    toVariable->UseDefaultSeparator = c.DefaultSeparator;
    toVariable->QuoteType = c.Quote;
    toVariable->SeparatorType = c.Separator;
    toVariable->SeparatorChar = c.SeparatorChar;
    ASSERT_TRUE(run.Run(*toVariable)) << c.Expected;
    std::string expected = c.Expected;
    expected.replace(expected.find("{a}"), 3, run.Folder.File("a.txt"));
    expected.replace(expected.find("{b}"), 3, run.Folder.File("b.txt"));
    EXPECT_EQ(run.Out(), expected);
    EXPECT_EQ(run.Reported(),
              (TMessages{{"Using FileSet: Src", TStatusTag::Information},
                         {"Setting variable: Out", TStatusTag::Information},
                         {"Success", TStatusTag::Success}}));
    EXPECT_FALSE(run.Locked());
  }
}

TEST(FileSetActions, ToVariableNeedsASeparatorAndAVariable)
{
  TFileSetFixture run;
  const auto toVariable = run.User<TZBFileSetToVariableAction>();
  // The empty separator is refused before the variable is looked at. Choosing spComma gets past
  // that check, so the blank variable fails next.
  toVariable->SeparatorType = TFileSetSepType::spOther;
  toVariable->ZBVariable = "Out";
  EXPECT_FALSE(run.Run(*toVariable));
  toVariable->SeparatorType = TFileSetSepType::spComma;
  toVariable->ZBVariable.clear();
  EXPECT_FALSE(run.Run(*toVariable));
  const auto missing = run.User<TZBFileSetToVariableAction>("Nothing");
  EXPECT_FALSE(run.Run(*missing));
  // The messages of three runs add up. The unknown name gives no "Using FileSet" line, as that
  // follows a successful lookup.
  EXPECT_EQ(run.Reported(),
            (TMessages{{"Using FileSet: Src", TStatusTag::Information},
                       {"Separator is empty", TStatusTag::Error},
                       {"Using FileSet: Src", TStatusTag::Information},
                       {"Error: Variable not set", TStatusTag::Error},
                       {"File set object not found: Nothing", TStatusTag::Error}}));
  EXPECT_EQ(toVariable->GetDescription(), "FileSet to Variable [ Src ] -> [  ]");
}

TEST(FileSetActions, RefreshAndLogFiles)
{
  TFileSetFixture run;
  run.Folder.Write("a.txt", "");
  const auto refresh = run.User<TZBFileSetRefreshAction>();
  // The define action is not run here: a refresh gathers by itself, one file now and two once
  // b.txt is written.
  ASSERT_TRUE(run.Run(*refresh));
  run.Folder.Write("b.txt", "");
  ASSERT_TRUE(run.Run(*refresh));
  const auto log = run.User<TZBFileSetLogFilesAction>();
  ASSERT_TRUE(run.Run(*log));
  EXPECT_EQ(run.Reported(),
            (TMessages{{"Using FileSet: Src", TStatusTag::Information},
                       {"Files found: 1", TStatusTag::Information},
                       {"FileSet Src refreshed", TStatusTag::Success},
                       {"Using FileSet: Src", TStatusTag::Information},
                       {"Files found: 2", TStatusTag::Information},
                       {"FileSet Src refreshed", TStatusTag::Success},
                       {"Using FileSet: Src", TStatusTag::Information},
                       {run.Folder.File("a.txt") + "\r\n" + run.Folder.File("b.txt"), TStatusTag::Information},
                       {"Logged 2 files", TStatusTag::Success}}));
}

TEST(FileSetActions, DeleteRemovesTheFilesAndStopsAtAFailure)
{
  for (const bool ignoreFailures : {false, true}) {
    TFileSetFixture run;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      run.Folder.Write(name, "x");
    ASSERT_TRUE(run.Run());
    fs::remove(run.Folder.File("b.txt")); // gone before the delete reaches it
    run.ClearMessages();
    const auto remove = run.User<TZBFileSetDeleteAction>();
    // The list still names b.txt, so its delete fails midway. Without the option the action stops
    // there and c.txt stays. With it the same text is logged as information, c.txt goes too, and
    // the count is 2 because the failed file is left out.
    remove->IgnoreDeleteFailures = ignoreFailures;
    remove->LogEachFileDelete = true;
    EXPECT_EQ(run.Run(*remove), ignoreFailures);
    const std::string failure = "Delete failed (No such file or directory) : " + run.Folder.File("b.txt");
    TMessages expected{{"Using FileSet: Src", TStatusTag::Information},
                       {"Deleted: " + run.Folder.File("a.txt"), TStatusTag::Information},
                       {failure, ignoreFailures ? TStatusTag::Information : TStatusTag::Error}};
    if (ignoreFailures) {
      expected.emplace_back("Deleted: " + run.Folder.File("c.txt"), TStatusTag::Information);
      expected.emplace_back("Deleted 2 files.", TStatusTag::Success);
    }
    EXPECT_EQ(run.Reported(), expected);
    EXPECT_EQ(fs::exists(run.Folder.File("c.txt")), !ignoreFailures);
    EXPECT_EQ(run.Context->Texts("GroupEnd"), std::vector<std::string>{"Files deleted"});
    EXPECT_FALSE(run.Locked());
  }
}

TEST(FileSetActions, PurgeFoldersRemovesTreesButNeverFollowsLinks)
{
  TFileSetFixture run("*");
  TTempFolder outside;
  outside.Write("keep.txt", "x");
  run.Folder.Write("top.txt", "x");
  fs::create_directories(run.Folder.File("dir/sub"));
  run.Folder.Write("dir/one.txt", "x");
  run.Folder.Write("dir/sub/two.txt", "x");
  // A purge that walked through this link would delete keep.txt outside the tree. It must remove
  // the link itself and leave the target.
  ASSERT_EQ(::symlink(outside.Path().c_str(), run.Folder.File("dir/sub/link").c_str()), 0);
  // Without write permission on dir/sub an ordinary user cannot remove its entries, so the purge
  // has to restore it first.
  fs::permissions(run.Folder.File("dir/sub"), fs::perms::owner_read | fs::perms::owner_exec);
  ASSERT_TRUE(run.Run());
  run.ClearMessages();
  const auto remove = run.User<TZBFileSetDeleteAction>();
  remove->PurgeFolders = true;
  ASSERT_TRUE(run.Run(*remove));
  EXPECT_FALSE(fs::exists(run.Folder.File("dir")));
  EXPECT_FALSE(fs::exists(run.Folder.File("top.txt")));
  EXPECT_TRUE(fs::exists(outside.File("keep.txt")));
  // Four is the number of entries that are not folders: top.txt, one.txt, two.txt and the link.
  EXPECT_EQ(run.Reported().back(), std::make_pair(std::string("Deleted 4 files."), TStatusTag::Success));

  // Without PurgeFolders a directory is no file to delete.
  TFileSetFixture plain("*");
  fs::create_directories(plain.Folder.File("dir"));
  ASSERT_TRUE(plain.Run());
  const auto keep = plain.User<TZBFileSetDeleteAction>();
  EXPECT_FALSE(plain.Run(*keep));
  EXPECT_TRUE(fs::exists(plain.Folder.File("dir")));
}

} // namespace

namespace {

TEST(FileSetDefineAction, TerminatingAlsoSignalsTheStop)
{
  TFileSetFixture run;
  run.Folder.Write("a.txt", "");
  EXPECT_TRUE(run.Action->GetCanTerminate());
  // The steps are called by hand so that the termination falls between start and execution. A
  // matching file exists, so the false result cannot come from an empty file set.
  run.Action->StartAction(run.Context);
  run.Action->TerminateAction();
  EXPECT_TRUE(run.Action->IsStopSignalled());
  EXPECT_FALSE(run.Action->DoExecute());
  run.Action->EndAction(false);
}

} // namespace
