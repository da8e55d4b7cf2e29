/*
 * Loads lists of changed files from XML and from a build server's change sets, and checks how they
 * read back as text, as XML and through script dispatch. The fixture gives each test a fresh list
 * and a temporary folder, and the list is flattened to one string so that a single comparison
 * covers its entries and their order. The accessor test at the end works on the shared list
 * instead and shuts it down when done, so that its entry does not reach later tests.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/Scripting/ScriptingTestSupport.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace ScriptingTest;

namespace {

const std::string Fixtures = Kavlo::Testing::FixturePath("BuildServer/");

// Joins name, version, user, action and comment with bars and ends each entry with a newline.
// Empty fields keep their bars, so an entry with just the name "a" gives "a||||" and a value in
// the wrong field shows up.
std::string Listed(IZBTriggerFiles& list)
{
  std::string text;
  for (int i = 0; i < list.GetCount(); ++i) {
    const IZBTriggerFileInfoPtr item = list.GetItem(i);
    text += item->GetFileName() + "|" + item->GetVersion() + "|" + item->GetUserName() + "|" + item->GetAction() + "|" +
      item->GetComment() + "\n";
  }
  return text;
}

class TriggerFilesTest : public ::testing::Test
{
protected:
  IZBTriggerFilesPtr List = NewTriggerFiles();
  Testing::TTempFolder Folder;
};

} // namespace

TEST_F(TriggerFilesTest, LoadsTheEntriesOfATriggerFileList)
{
  ASSERT_TRUE(List->LoadFromFile(Fixtures + "triggers.xml"));
  EXPECT_EQ(Listed(*List),
            "src/Parser.cpp|7|jdoe|Modified|Fix the parser\n"
            "docs/readme.txt||||Only a comment\n");
  EXPECT_EQ(List->GetTriggerName(), "Nightly");
  EXPECT_EQ(List->GetFileName(), Fixtures + "triggers.xml");
  // ToString has its own layout: no version, the action before the user, and a carriage return
  // with each line feed.
  EXPECT_EQ(List->ToString(), "src/Parser.cpp|Modified|jdoe|Fix the parser\r\ndocs/readme.txt|||Only a comment\r\n");
  // Two entries make 0 and 1 the valid indexes; one past either end gives null instead of
  // throwing.
  EXPECT_EQ(List->GetItem(2), nullptr);
  EXPECT_EQ(List->GetItem(-1), nullptr);
}

TEST_F(TriggerFilesTest, ReloadingKeepsWhatTheNewFileDoesNotSay)
{
  ASSERT_TRUE(List->LoadFromFile(Fixtures + "triggers.xml"));
  const std::string unnamed =
    Folder.Write("unnamed.xml",
                 "<TriggerOutput><ArrayOfModifications><FileModificationItem name=\"a\"/></ArrayOfModifications>"
                 "</TriggerOutput>");
  // The entries are replaced, not appended to: two become one.
  ASSERT_TRUE(List->LoadFromFile(unnamed));
  EXPECT_EQ(List->GetTriggerName(), "Nightly") << "a list without a trigger name keeps the last one";
  EXPECT_EQ(Listed(*List), "a||||\n");

  // The missing file has to be tried before the broken one, which empties the list and would hide
  // whether the entry survived.
  EXPECT_FALSE(List->LoadFromFile(Folder.File("missing.xml")));
  EXPECT_EQ(List->GetCount(), 1) << "a missing file changes nothing";

  EXPECT_FALSE(List->LoadFromFile(Folder.Write("broken.xml", "<TriggerOutput><ArrayOf")));
  EXPECT_EQ(List->GetCount(), 0) << "a file that does not parse empties the list";
  // A failed load leaves the file name at the last file that loaded.
  EXPECT_EQ(List->GetFileName(), unnamed);
}

TEST_F(TriggerFilesTest, AnEntryWritesItselfAsOneXmlElement)
{
  // The arguments follow the order name, version, user, action, comment. The empty user yields no
  // value element at all, and double quotes are escaped in the name attribute but stay as they are
  // in element text.
  List->Add("a&b \"c\" 'd'.txt", "1<2", "", "Mod>ified", "x & y \"q\"");
  List->Add("empty.txt", "", "", "", "");
  EXPECT_EQ(List->GetItem(0)->ToXMLString(),
            "<FileModificationItem name=\"a&amp;b &quot;c&quot; &#39;d&#39;.txt\"><values>"
            "<value type=\"Version\">1&lt;2</value><value type=\"Action\">Mod&gt;ified</value>"
            "<value type=\"Comment\">x &amp; y \"q\"</value></values></FileModificationItem>");
  EXPECT_EQ(List->GetItem(1)->ToXMLString(),
            "<FileModificationItem name=\"empty.txt\"><values></values></FileModificationItem>");

  // An entry writes just its own element, so the two outer elements the loader looks for are added
  // by hand. The user that was left out comes back as an empty string.
  const std::string written = Folder.Write("round.xml",
                                           "<TriggerOutput><ArrayOfModifications>" + List->GetItem(0)->ToXMLString() +
                                             "</ArrayOfModifications></TriggerOutput>");
  const IZBTriggerFilesPtr reread = NewTriggerFiles();
  ASSERT_TRUE(reread->LoadFromFile(written));
  EXPECT_EQ(Listed(*reread), "a&b \"c\" 'd'.txt|1<2||Mod>ified|x & y \"q\"\n");
}

TEST_F(TriggerFilesTest, TakesTheFilesOfTheBuildServersChangeSets)
{
  const IPontivarContextPtr context = NewPontivarContext();
  ASSERT_TRUE(context->LoadFromFile(Fixtures + "context.xml"));
  // This entry must be gone afterwards, which shows that the context's files replace the list.
  List->Add("stale", "", "", "", "");
  EXPECT_TRUE(List->LoadFromPontivarContext(context));
  EXPECT_EQ(Listed(*List),
            "src/Parser.cpp|a1b2c3|Jo Doe|Modified|Fix the <parser> & its tests\n"
            "tests/ParserTest.cpp|a1b2c3|Jo Doe|Added|Fix the <parser> & its tests\n"
            "docs/readme.txt|d4e5|rroe|Deleted|Spelt with three m's\n"
            "build.sh|f6||Modified|Plain text comment\n");

  EXPECT_FALSE(List->LoadFromPontivarContext(NewPontivarContext()));
  EXPECT_FALSE(List->LoadFromPontivarContext(nullptr));
  EXPECT_EQ(List->GetCount(), 4) << "a context without change sets changes nothing";
}

TEST_F(TriggerFilesTest, ScriptsReadTheListAndItsEntries)
{
  ASSERT_TRUE(List->LoadFromFile(Fixtures + "triggers.xml"));
  // Script names match without regard to case: "count" and "FILENAME" both resolve.
  EXPECT_EQ(Get(*List, "count").Result, Variant(2));
  EXPECT_EQ(Get(*List, "TriggerName").Result, Variant("Nightly"));
  EXPECT_EQ(CallMethod(*List, "ToString").Result, Variant(List->ToString()));
  const IDispatchPtr entry = CallMethod(*List, "Item", {Variant(1)}).Result.AsDispatch();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Get(*entry, "FILENAME").Result, Variant("docs/readme.txt"));
  EXPECT_EQ(Get(*entry, "Comment").Result, Variant("Only a comment"));
  EXPECT_EQ(CallMethod(*entry, "ToString").Result, Variant("docs/readme.txt|||Only a comment"));
  const TCall past = CallMethod(*List, "Item", {Variant(2)});
  EXPECT_EQ(past.Code, S_OK) << "past the end is nothing, not an error";
  EXPECT_EQ(past.Result.AsDispatch(), nullptr);
  EXPECT_EQ(IDOf(*List, "Items"), DISPID_UNKNOWN);
  // Scripts can read an entry's comment but not assign it.
  EXPECT_EQ(Put(*entry, "Comment", Variant("x")).Code, E_FAIL);
}

TEST(TriggerFilesAccessor, ShutDownGivesANewEmptyListAndHoldersKeepTheOld)
{
  // Holding the pointer keeps the old list alive past the shutdown, so both lists can be compared.
  const IZBTriggerFilesPtr held = TriggerFiles();
  EXPECT_EQ(TriggerFiles(), held);
  held->Add("a", "", "", "", "");
  ShutDownTriggerFiles();
  EXPECT_EQ(TriggerFiles()->GetCount(), 0);
  EXPECT_EQ(held->GetCount(), 1);
  ShutDownTriggerFiles();
}
