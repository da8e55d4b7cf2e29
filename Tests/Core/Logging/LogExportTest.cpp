/*
 * Runs a known build into a fresh log and compares its exports, as XML or text, with stored files
 * or literal strings. The fixture opens the archive, writes the run and keeps its build ID; a test
 * then exports by that ID and reads the written file back. Values that change with the machine or
 * the export are masked before comparing. The last test writes a second build by hand, to follow
 * how a failure inside a try block is marked once a catch block has run.
 */
#include "Core/Logging/LogReadSupport.h"

#include "Platform/Services/Kavlo.Platform.Services.Xml.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using namespace Kavlo;
using namespace LogTest;
using Kavlo::Testing::TTempFolder;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;
using O = Kavlo::TZBLogExportOption;

namespace {

std::string Fixture(const std::string& name)
{
  return TTempFolder::Read(Kavlo::Testing::FixturePath("Logging/") + name);
}

// The export with what differs between machines and exports masked: the
// computer's name and address and the group IDs.
std::string Masked(const std::string& text)
{
  // The pattern expects the two attributes side by side in this order; in another order they would
  // go unmasked and fail the comparison.
  std::string result = std::regex_replace(text, std::regex("computerName=\"[^\"]*\" ipAddress=\"[^\"]*\""),
                                          "computerName=\"HOST\" ipAddress=\"0.0.0.0\"");
  return std::regex_replace(result, std::regex(" id=\"\\{[0-9A-F-]{36}\\}\""), " id=\"{GROUP}\"");
}

const TZBLogExportOptions cFull = {O::eoIncludeXMLRoot,         O::eoIncludeActionOutput,  O::eoIncludeActionType,
                                   O::eoIncludeActionStartTime, O::eoIncludeActionEndTime, O::eoIncludeActionRunTime};

class LogExport : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Archive->Open(Folder.File("Export.log5"), false, nullptr));
    WriteScriptedRun(*Archive);
    BuildID = Archive->GetLatestBuildHistoryItem()->GetBuildID();
  }

  // Exports the build in BuildID to the test's folder and returns the file's bytes. The ampersand
  // in the project name gives the XML something to escape. The check is an EXPECT because ASSERT
  // macros need a function returning void.
  std::string Export(TExportFormat format, TZBLogExportOptions options, const std::string& name)
  {
    std::string output = Folder.File(name);
    EXPECT_TRUE(Archive->ExportBuildLog(format, BuildID, "", "/projects/Nightly & Co.qvp5", output, options));
    return TTempFolder::Read(output);
  }

  // Declared before the archive and so destroyed after it: the folder outlives the open log.
  TTempFolder Folder;
  std::shared_ptr<TZBLogArchive> Archive = std::make_shared<TZBLogArchive>();
  std::string BuildID;
};

} // namespace

TEST_F(LogExport, TheXMLOfARunIsExact)
{
  const std::string xml = Export(TExportFormat::efXML, cFull, "run.xml");
  EXPECT_EQ(Masked(xml), Fixture("run.xml"));
  EXPECT_THAT(xml, StartsWith("\xEF\xBB\xBF<?xml version = \"1.0\" encoding=\"UTF-8\"?>\r\n"));
  // Every group has an ID of its own.
  const std::regex groupID(" id=\"\\{[^\"]*\\}\"");
  EXPECT_EQ(std::distance(std::sregex_iterator(xml.begin(), xml.end(), groupID), std::sregex_iterator()), 2);
  const auto document = Platform::TXmlDocument::Create();
  // The parser gets the text without its first three bytes, the UTF-8 byte order mark.
  ASSERT_TRUE(document->LoadXML(xml.substr(3))) << document->ParseError().Reason;
  EXPECT_EQ(document->DocumentElement().GetAttribute("elapsedtime"), "02h03m04s");
}

TEST_F(LogExport, TheTextOfARunIsExact)
{
  EXPECT_EQ(Export(TExportFormat::efText, {O::eoIncludeXMLRoot, O::eoIncludeActionOutput}, "run.txt"),
            Fixture("run.txt"));
}

TEST_F(LogExport, ErrorsOnlyKeepsTheListsAndTheFailedActionsWithTheirLines)
{
  EXPECT_EQ(Masked(Export(TExportFormat::efXML, {O::eoErrorActionsOnly, O::eoIncludeActionOutput}, "errors.xml")),
            Fixture("errors.xml"));
}

TEST_F(LogExport, AnActionListOrAnActionAloneIsAFragment)
{
  std::string output = Folder.File("list.xml");
  // The empty option set leaves out eoIncludeXMLRoot, so the result is a fragment.
  ASSERT_TRUE(Archive->ExportBuildLogTarget(TExportFormat::efXML, BuildID, "", "p", CleanupListID, output, {}));
  EXPECT_EQ(TTempFolder::Read(output), Fixture("list.xml"));

  // Without recurse, one line per instance and nothing below it.
  output = Folder.File("action.txt");
  ASSERT_TRUE(Archive->ExportBuildLogAction(TExportFormat::efText, BuildID, "", "p", GroupID, false, output,
                                            {O::eoIncludeActionOutput}));
  EXPECT_EQ(TTempFolder::Read(output), "\xEF\xBB\xBF[12:00:02]  Action : Build step [Completed]\r\n");
  // The output name is used again, so the text below also shows that the earlier export is
  // replaced, not added to. Children are indented two spaces further than their group.
  ASSERT_TRUE(Archive->ExportBuildLogAction(TExportFormat::efText, BuildID, "", "p", GroupID, true, output, {}));
  EXPECT_EQ(TTempFolder::Read(output),
            "\xEF\xBB\xBF[12:00:02]  Action : Build step [Completed]\r\n"
            "[12:00:03]    Action : Compile & link [Error]\r\n"
            "[12:00:07]    Action : Hidden failure [Error Ignored]\r\n");
}

TEST_F(LogExport, AnEmptyXMLNameBecomesATemporaryFileAndBadRequestsAreRefused)
{
  std::string output;
  // The call fills in the empty name, so it needs a variable to write to. The test removes the
  // file itself, since it did not choose the place.
  ASSERT_TRUE(Archive->ExportBuildLog(TExportFormat::efXML, BuildID, "", "p", output, {}));
  EXPECT_THAT(std::filesystem::path(output).filename().string(), StartsWith("ZB"));
  EXPECT_FALSE(TTempFolder::Read(output).empty());
  std::filesystem::remove(output);

  const std::string kept = Folder.Write("kept.txt", "old");
  std::string name = kept;
  // Both refusals must come before the existing file is deleted, as the check of its content below
  // shows.
  EXPECT_THAT([&] { Archive->ExportBuildLog(TExportFormat::efHTML, BuildID, "", "p", name, {}); },
              ThrowsMessage<Exception>("HTML not supported at this level!"));
  EXPECT_THAT([&] { Archive->ExportBuildLog(static_cast<TExportFormat>(7), BuildID, "", "p", name, {}); },
              ThrowsMessage<Exception>("Unexpected export format at this level!"));
  EXPECT_EQ(TTempFolder::Read(kept), "old");

  // A folder under the output's name plays the old file that cannot be deleted.
  std::filesystem::create_directories(Folder.File("busy"));
  name = Folder.File("busy");
  EXPECT_THAT([&] { Archive->ExportBuildLog(TExportFormat::efText, BuildID, "", "p", name, {}); },
              ThrowsMessage<Exception>("Unable to delete existing build history file: " + name));
  EXPECT_THROW(Archive->ExportBuildLogAction(TExportFormat::efText, BuildID, "", "p", "not a guid", false, name, {}),
               Exception);
  Archive->Close();
  // The name still points at the folder, yet the closed archive returns false instead of throwing,
  // so it gives up before reaching the deletion.
  EXPECT_FALSE(Archive->ExportBuildLog(TExportFormat::efText, BuildID, "", "p", name, {}));
}

// Two try blocks: the first fails in a list it calls and its catch runs;
// the second fails and only its finally runs. Only the first's failures,
// the called list among them, are marked handled.
TEST_F(LogExport, FailuresACatchBlockHandledAreMarkedHandled)
{
  using S = TZBActionStatus;
  const std::string list = "{C0000000-0000-0000-0000-000000000001}";
  const std::string called = "{C0000000-0000-0000-0000-000000000002}";
  // Works for one digit: eleven zeros and the number make up the last twelve characters of the
  // GUID.
  const auto id = [](int number) { return "{D0000000-0000-0000-0000-00000000000" + std::to_string(number) + "}"; };
  const auto action = [&](int number, const std::string& parent, const std::string& inList, const std::string& type,
                          const std::string& name, int second) {
    Archive->Receiver_StartAction(id(number), "", parent, inList, name, type, name, 1, parent.empty() ? 0 : 1, 1,
                                  S::bsRunning, At(second), false);
  };
  const auto end = [&](int number, const std::string& inList, S status, int second) {
    Archive->Receiver_EndAction(id(number), inList, 1, 1, status != S::bsError, status, At(second), false);
  };
  Archive->Receiver_StartBuild("Handled", At(0), false, "", false, "tester");
  Archive->Receiver_StartActionList(list, "", "Main", 1, 0, At(0));
  action(1, "", list, "TZBTryAction", "try the list", 1);
  // The try block ends before its children start, so the parent ID, not the time span, ties them
  // to it.
  end(1, list, S::bsCompleted, 1);
  action(2, id(1), list, "TRunActionListAction", "run the list", 2);
  // The called list hangs under action 2, and action 3 has no parent of its own, so the path from
  // the failure to the try block runs 3, called list, 2, 1.
  Archive->Receiver_StartActionList(called, id(2), "Called", 1, 1, At(2));
  action(3, "", called, "TZBRaiseExceptionAction", "fail in the list", 3);
  end(3, called, S::bsError, 3);
  Archive->Receiver_EndActionList(called, 1, At(3), false);
  end(2, list, S::bsError, 4);
  action(4, "", list, "TZBExceptAction", "catch it", 5);
  end(4, list, S::bsCompleted, 5);
  action(5, "", list, "TZBTryAction", "try again", 6);
  end(5, list, S::bsCompleted, 6);
  action(6, id(5), list, "TZBRaiseExceptionAction", "fail again", 7);
  end(6, list, S::bsError, 7);
  action(7, "", list, "TZBFinallyAction", "finally", 8);
  end(7, list, S::bsCompleted, 8);
  Archive->Receiver_EndActionList(list, 1, At(9), false);
  Archive->Receiver_EndBuild(false, At(10), false, id(6), 1);
  // Replaces the ID stored by SetUp, so Export below takes this build.
  BuildID = Archive->GetLatestBuildHistoryItem()->GetBuildID();

  const std::string xml = Export(TExportFormat::efXML, {}, "handled.xml");
  // Looks for the mark in the start tag alone. The name goes into the pattern as it is and so must
  // hold no regex characters; an element not found fails the test and counts as unmarked.
  const auto handled = [&xml](const std::string& element, const std::string& name) {
    const std::regex start("<" + element + " name=\"" + name + "\"[^>]*>");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(xml, match, start)) << name;
    return match.str().find(" handled=\"1\"") != std::string::npos;
  };
  EXPECT_TRUE(handled("action", "run the list"));
  EXPECT_TRUE(handled("actionlist", "Called"));
  EXPECT_TRUE(handled("action", "fail in the list"));
  // Action 6 failed under the second try block, where a finally runs but nothing catches, so its
  // failure stays unhandled.
  EXPECT_FALSE(handled("action", "fail again"));
  EXPECT_FALSE(handled("actionlist", "Main"));
  EXPECT_FALSE(handled("action", "try the list"));
  EXPECT_FALSE(handled("action", "catch it"));
}
