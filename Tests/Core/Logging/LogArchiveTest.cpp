/*
 * Plays the part of a running build against TZBLogArchive and compares what ends up in the SQLite
 * file. A test opens a log in its own folder, calls the Receiver_ methods in the order of a run
 * (build, list, actions with their messages, ends), closes the archive and reads the tables back
 * as text with Query and Single. Build, list and action rows form a tree through ParentID,
 * messages point to their row in the same way, and the history has one row per build that outlives
 * the deletion of its tree. At(n) stands for n seconds after 12:00:00.
 */
#include "Core/Logging/LogTestSupport.h"

#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.Owner.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace Kavlo;
using namespace LogTest;
using Kavlo::Testing::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class LogArchive : public ::testing::Test
{
protected:
  // The tables take their names from the file name without its extension, and the space in the
  // default name is why the queries put them in quotes. EXPECT is used since the ASSERT macros
  // cannot return from a function with a result; a failed open is therefore reported and the test
  // goes on.
  std::string OpenNew(const std::string& name = "My Project.log5")
  {
    const std::string file = Folder.File(name);
    EXPECT_TRUE(Archive->Open(file, false, nullptr)) << Archive->GetErrorMessage();
    return file;
  }

  // The order of these members matters. The archive takes its time source from Clock and so must
  // be initialized after it, and members are destroyed in reverse, so the fixture lets go of the
  // archive before the folder.
  TTempFolder Folder;
  TManualClock Clock;
  std::shared_ptr<TZBLogArchive> Archive = std::make_shared<TZBLogArchive>(Clock.Source());
};

} // namespace

TEST_F(LogArchive, ANewLogHoldsFourEmptyTablesAndTheVersionRow)
{
  const std::string file = OpenNew();
  Archive->Close();
  // The name filter leaves out the tables SQLite keeps for itself, such as sqlite_sequence, which
  // exists because row IDs are handed out with AUTOINCREMENT.
  EXPECT_THAT(
    Query(file, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name LIKE 'My Project%' ORDER BY name"),
    ElementsAre(TRow{"My Project"}, TRow{"My Project:ZBAdmin"}, TRow{"My Project:ZBBuildHistory"},
                TRow{"My Project:ZBMessages"}));
  EXPECT_THAT(Query(file, "SELECT * FROM \"My Project:ZBAdmin\""), ElementsAre(TRow{"Version", "109"}));
  for (const char* table : {"My Project", "My Project:ZBMessages", "My Project:ZBBuildHistory"})
    EXPECT_EQ(Single(file, std::string("SELECT count(*) FROM \"") + table + "\""), "0") << table;
  EXPECT_EQ(Single(file, "PRAGMA journal_mode"), "delete");
  // Every index carries its table's name in front.
  for (const TRow& index :
       Query(file, "SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL"))
    EXPECT_EQ(index[0].rfind(index[1] + ":", 0), 0u) << index[0];
  EXPECT_EQ(Single(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'My Project:ZBMessages:ParentID Index'"),
            "1");
}

TEST_F(LogArchive, TheMainTableRefusesASecondRowForOneActionInstance)
{
  OpenNew();
  Archive->Receiver_StartBuild("Build", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
  Archive->Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning, At(2),
                                false);
  // Same build, same ID and same instance number 1 as the running action. The error has to come
  // out of this very call, not later when the log is closed. The same ID with another instance
  // number is accepted, as other tests here show.
  EXPECT_THROW(Archive->Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", 1, 0, 1,
                                             TZBActionStatus::bsRunning, At(2), false),
               EZBLogDatabaseError);
}

TEST_F(LogArchive, ARunBecomesATreeOfRowsWithItsHistory)
{
  const std::string file = OpenNew();
  WriteSmallRun(*Archive, "First", false);
  Archive->Close();

  // LogIDs follow the order of the starts, so a parent has a lower ID than its children: build 1,
  // list 2, group 3, child 4. HasChildErrors is set on the group and the list above the failed
  // child, but stays null on the child itself and on the build row.
  const std::vector<TRow> rows =
    Query(file,
          "SELECT LogID, ParentID, ActionID, OriginalActionID, Instance, LogType, StartTime, EndTime, Result,"
          " ItemName, ActionName, ActionType, Status, Hidden, HasChildErrors FROM \"My Project\" ORDER BY LogID");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            (TRow{"1", "null", "null", "null", "null", "1", "2025-12-09 12:00:00.000", "2025-12-09 12:00:08.000", "0",
                  "First", "null", "null", "null", "null", "null"}));
  EXPECT_EQ(rows[1],
            (TRow{"2", "1", ListID, "null", "1", "2", "2025-12-09 12:00:01.000", "2025-12-09 12:00:07.000", "0", "Main",
                  "null", "null", "null", "null", "1"}));
  EXPECT_EQ(rows[2],
            (TRow{"3", "2", GroupID, OriginalID, "1", "3", "2025-12-09 12:00:02.000", "2025-12-09 12:00:06.000", "0",
                  "Group title", "Group", "TZBGroupAction", "5", "0", "1"}));
  EXPECT_EQ(rows[3],
            (TRow{"4", "3", ChildID, "null", "1", "3", "2025-12-09 12:00:03.000", "2025-12-09 12:00:05.000", "0",
                  "Child title", "Child", "TZBChildAction", "6", "0", "null"}));
  EXPECT_THAT(Query(file, "SELECT ParentID, Message, Tag FROM \"My Project:ZBMessages\""),
              ElementsAre(TRow{"4", "child says First", "0"}));
  // The two actions are counted by status: the child as the one error, the group as the one
  // success, although the Result of the group's row is 0. LastError is put together from the
  // failed action's title, its name in brackets and the message it logged, parted by CRLF.
  EXPECT_THAT(
    Query(file,
          "SELECT LogID, StartTime, EndTime, Result, Deleted, BuildAutoStarted, BuildStopped,"
          " StartedBy, BuildTitle, ErrorActionID, LastError, TotalActions, SuccessfulActions,"
          " SkippedActions, ErrorActions, IgnoredActions FROM \"My Project:ZBBuildHistory\""),
    ElementsAre(TRow{"1", "2025-12-09 12:00:00.000", "2025-12-09 12:00:08.000", "0", "0", "0", "0", "tester", "First",
                     ChildID, "Action \"Child title\" [Child] failed.\r\nchild says First", "2", "1", "0", "1", "0"}));
}

TEST_F(LogArchive, EndsCountActionsByStatusAndOnlyNonGroupFailuresFailTheList)
{
  const std::string file = OpenNew();
  Archive->Receiver_StartBuild("Counts", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
  const TZBActionStatus statuses[] = {TZBActionStatus::bsSkipped,      TZBActionStatus::bsCompletedSkipped,
                                      TZBActionStatus::bsCompleted,    TZBActionStatus::bsError,
                                      TZBActionStatus::bsErrorIgnored, TZBActionStatus::bsRunning};
  int instance = 0;
  for (TZBActionStatus status : statuses) {
    // All six starts use the same ID, so the instance number has to rise for the archive to accept
    // them.
    ++instance;
    Archive->Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", instance, 0, 1, TZBActionStatus::bsRunning,
                                  At(2), false);
    // A group end counts nothing and never fails the list.
    Archive->Receiver_EndAction(ChildID, ListID, instance, 1, false, TZBActionStatus::bsError, At(3), true);
    Archive->Receiver_EndAction(ChildID, ListID, instance, 1, status != TZBActionStatus::bsError, status, At(3), false);
  }
  Archive->Receiver_EndBuild(true, At(9), false, "", 0);
  Archive->Close();
  // Six ends in order: bsSkipped and bsCompletedSkipped both count as skipped (2), then one
  // success, one error and one ignored error. bsRunning adds to the total alone, which is why the
  // parts sum to 5 and not 6. The six group ends add nothing.
  EXPECT_THAT(Query(file,
                    "SELECT TotalActions, SkippedActions, SuccessfulActions, ErrorActions, IgnoredActions"
                    " FROM \"My Project:ZBBuildHistory\""),
              ElementsAre(TRow{"6", "2", "1", "1", "1"}));
  // The build itself was ended with success, so the 0 in the list's row comes from the failed
  // action.
  EXPECT_EQ(Single(file, "SELECT Result FROM \"My Project\" WHERE LogType = 2"), "0");
}

TEST_F(LogArchive, GroupMarkersNestAndTheStartTakesTheEndLevel)
{
  const std::string file = OpenNew();
  Archive->Receiver_StartBuild("Groups", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
  Archive->Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning, At(2),
                                false);
  Archive->Receiver_StartMessageGroup(ChildID, 1, "Outer", TMessageGroupType::gtConsole, TStatusTag::Information);
  Archive->Receiver_StartMessageGroup(ChildID, 1, "Inner", TMessageGroupType::gtTestResults, TStatusTag::Information);
  Archive->Receiver_LogMessage(ChildID, 1, "inside", TStatusTag::Warning, At(3));
  // Ends pair with the innermost open group. This Warning therefore goes back to the start row of
  // "Inner" and the Error after it to that of "Outer"; both starts were logged as Information.
  Archive->Receiver_EndMessageGroup(ChildID, 1, TStatusTag::Warning);
  Archive->Receiver_EndMessageGroup(ChildID, 1, TStatusTag::Error);
  // With an empty ID and instance 0 the line is attached to the build row, LogID 1, and not to the
  // list, which is row 2.
  Archive->Receiver_LogTargetMessage("", 0, TStatusTag::Success, "list line");
  Archive->Receiver_EndBuild(true, At(9), false, "", 0);
  Archive->Close();
  EXPECT_THAT(Query(file, "SELECT ParentID, Message, Tag FROM \"My Project:ZBMessages\" ORDER BY MessageID"),
              ElementsAre(TRow{"3", "@STARTGROUP@1@Outer", "3"}, TRow{"3", "@STARTGROUP@3@Inner", "2"},
                          TRow{"3", "inside", "2"}, TRow{"3", "@ENDGROUP", "2"}, TRow{"3", "@ENDGROUP", "3"},
                          TRow{"1", "list line", "1"}));
}

TEST_F(LogArchive, TextsAreStoredUnchangedAndIDsMustBeGUIDs)
{
  const std::string file = OpenNew();
  // Holds both kinds of quote, a line break and a piece of SQL. It is passed wherever free text is
  // accepted and must come back character for character, with the main table still there.
  const std::string title = "It's \"quoted\"\r\n'); DROP TABLE \"My Project\"; --";
  Archive->Receiver_StartBuild(title, At(0), false, "", false, "o'brien");
  Archive->Receiver_SetLogTitle(title + " again");
  Archive->Receiver_StartActionList(ListID, "", title, 1, 0, At(1));
  Archive->Receiver_StartAction(ChildID, "", "", ListID, title, title, title, 1, 0, 1, TZBActionStatus::bsRunning,
                                At(2), false);
  // Instance -1 still finds the action, which was started as instance 1. Only its ItemName
  // changes; ActionName and ActionType keep the first text, as checked below.
  Archive->Receiver_SetActionLogTitle(ChildID, -1, "renamed '" + title);
  // An ID in lower case is the same GUID.
  std::string lower = ChildID;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(c));
  Archive->Receiver_LogMessage(lower, 1, title, TStatusTag::Information, At(3));
  Archive->Receiver_EndBuild(true, At(9), false, "", 0);

  // A text where an ID belongs is refused before anything is written.
  Archive->Receiver_StartBuild("Second", At(10), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(11));
  // Written as try and catch rather than EXPECT_THROW because the message is checked too: it has
  // to name the field that was refused.
  try {
    Archive->Receiver_StartAction("x' OR '1'='1", "", "", ListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning,
                                  At(12), false);
    ADD_FAILURE() << "an ID that is no GUID was accepted";
  } catch (const Exception& error) {
    EXPECT_THAT(error.Message(), HasSubstr("ActionID is not a GUID"));
  }
  Archive->Receiver_EndBuild(true, At(19), false, "", 0);
  Archive->Close();

  // The doubled quote is how SQL writes o'brien inside a literal. The filter picks the first
  // build, as the second was started with an empty name. Its history title is the one set by
  // Receiver_SetLogTitle, not the one given at the start.
  EXPECT_EQ(Single(file, "SELECT BuildTitle FROM \"My Project:ZBBuildHistory\" WHERE StartedBy = 'o''brien'"),
            title + " again");
  // Rows above the build level in LogID order: the first build's list with its title untouched,
  // its renamed action, and the second build's list. The refused action has left no row.
  EXPECT_THAT(Query(file, "SELECT ItemName FROM \"My Project\" WHERE LogType > 1 ORDER BY LogID"),
              ElementsAre(TRow{title}, TRow{"renamed '" + title}, TRow{"Main"}));
  EXPECT_THAT(Query(file, "SELECT ActionName, ActionType FROM \"My Project\" WHERE LogType = 3"),
              ElementsAre(TRow{title, title}));
  EXPECT_THAT(Query(file, "SELECT Message FROM \"My Project:ZBMessages\""), ElementsAre(TRow{title}));
}

TEST_F(LogArchive, AFailedWriterCallSkipsTheRestOfItsBuild)
{
  const std::string file = OpenNew();
  EXPECT_TRUE(Archive->GetBuildLogComplete());
  Archive->Receiver_StartBuild("Broken", At(0), false, "", false, "");
  EXPECT_TRUE(Archive->GetBuildLogComplete());
  // No action with this ID has been started in the build, so the line has no row to belong to. The
  // call throws, and from here on the writer calls of this build return without writing.
  EXPECT_THROW(Archive->Receiver_LogMessage(ChildID, 1, "no such action", TStatusTag::Error, At(1)), Exception);
  EXPECT_FALSE(Archive->GetBuildLogComplete());
  Archive->Receiver_LogTargetMessage("", 0, TStatusTag::Information, "skipped");
  Archive->Receiver_EndBuild(true, At(2), false, "", 0);
  EXPECT_FALSE(Archive->GetBuildLogComplete()) << "the build's log stays incomplete after its end";
  // A new build clears the failed state: its records are written again and the log counts as
  // complete.
  WriteSmallRun(*Archive, "Next");
  EXPECT_TRUE(Archive->GetBuildLogComplete());

  // A failed call of a reader (a query, an export) is its caller's
  // failure: the build goes on being written to its end.
  Archive->Receiver_StartBuild("Read", At(10), false, "", false, "");
  // The first call is given text that is no build ID, the second a real build ID with 0 as the
  // next argument. Both must throw to their caller and leave the build being written alone.
  EXPECT_THROW(Archive->GetLogItems("not a build ID", 0, false), Exception);
  EXPECT_THROW(Archive->GetLogItems(Archive->GetLatestBuildHistoryItem()->GetBuildID(), 0, false), Exception);
  Archive->Receiver_EndBuild(true, At(11), false, "", 0);
  EXPECT_TRUE(Archive->GetBuildLogComplete());
  Archive->Close();
  // Neither the line that threw nor the "skipped" line after it was stored. "Read" logged no
  // lines, so the one from "Next" is all there is.
  EXPECT_THAT(Query(file, "SELECT Message FROM \"My Project:ZBMessages\""), ElementsAre(TRow{"child says Next"}));
  // The build whose writer call failed never reached its end.
  EXPECT_THAT(Query(file, "SELECT BuildTitle, EndTime FROM \"My Project:ZBBuildHistory\" ORDER BY StartTime, rowid"),
              ElementsAre(TRow{"Broken", "null"}, TRow{"Next", "2025-12-09 12:00:08.000"},
                          TRow{"Read", "2025-12-09 12:00:11.000"}));
}

TEST_F(LogArchive, OldBuildsBeyondTheMaximumLoseTheirRowsButKeepHistory)
{
  const std::string file = OpenNew();
  Archive->SetMaxEntries(2);
  // "Two" starts first; "One" and "Three" start in the same millisecond.
  WriteSmallRun(*Archive, "Two", true, 0);
  WriteSmallRun(*Archive, "One", true, 10);
  WriteSmallRun(*Archive, "Three", true, 10);
  WriteSmallRun(*Archive, "Four", true, 20);
  Archive->Close();
  // Two of four builds may stay. "Two" goes first as the earliest start. "One" and "Three" share a
  // start time, and then the one written first, "One", goes. Their history rows stay, marked
  // Deleted with LogID 0. The comparison LogID = 0 yields 1 or 0, which spares the test from
  // knowing the row numbers.
  EXPECT_THAT(
    Query(file, "SELECT BuildTitle, Deleted, LogID = 0 FROM \"My Project:ZBBuildHistory\" ORDER BY rowid"),
    ElementsAre(TRow{"Two", "1", "1"}, TRow{"One", "1", "1"}, TRow{"Three", "0", "0"}, TRow{"Four", "0", "0"}));
  EXPECT_THAT(Query(file, "SELECT ItemName FROM \"My Project\" WHERE LogType = 1 ORDER BY LogID"),
              ElementsAre(TRow{"Three"}, TRow{"Four"}));
  EXPECT_THAT(Query(file, "SELECT Message FROM \"My Project:ZBMessages\" ORDER BY MessageID"),
              ElementsAre(TRow{"child says Three"}, TRow{"child says Four"}));
}

TEST_F(LogArchive, DeletingABuildTakesOnlyTheMessagesOfItsOwnRows)
{
  const std::string file = OpenNew();
  // "Gone" starts later but is written first; its restart then adds rows
  // after those of "Kept".
  WriteSmallRun(*Archive, "Gone", true, 100);
  WriteSmallRun(*Archive, "Kept");
  // The true after the time makes this a restart: it continues the build with the latest start,
  // "Gone", although "Kept" was written last. The title given here is dropped. The new list is
  // instance 2 because instance 1 of the same ID already belongs to that build.
  Archive->Receiver_StartBuild("ignored", At(200), true, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Again", 2, 0, At(201));
  Archive->Receiver_LogTargetMessage(ListID, 2, TStatusTag::Information, "restarted line");
  Archive->Receiver_EndBuild(true, At(202), false, "", 0);
  Archive->Close();
  const std::string goneID =
    Single(file, "SELECT BuildID FROM \"My Project:ZBBuildHistory\" WHERE BuildTitle = 'Gone'");
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"My Project\" WHERE BuildID = '" + goneID + "' AND LogType = 1"), "1")
    << "a restart adds no build row";

  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  // A small run takes four rows, so "Gone" has 1 to 4, "Kept" has 5 to 8, and the restarted list
  // follows at 9. Deleting everything between the first and last row of "Gone" would take the
  // message of "Kept" with it; the build ID has to decide.
  Archive->DeleteBuildLog(goneID);
  // Text that is no GUID is refused with an exception, and the message of "Kept" must still be
  // there afterwards.
  EXPECT_THROW(Archive->DeleteBuildLog("'; DELETE FROM \"My Project\"; --"), Exception);
  Archive->Close();
  EXPECT_THAT(Query(file, "SELECT Message FROM \"My Project:ZBMessages\""), ElementsAre(TRow{"child says Kept"}));
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"My Project\" WHERE BuildID = '" + goneID + "'"), "0");
  EXPECT_THAT(Query(file, "SELECT BuildTitle, Deleted FROM \"My Project:ZBBuildHistory\" ORDER BY rowid"),
              ElementsAre(TRow{"Gone", "1"}, TRow{"Kept", "0"}));
}

TEST_F(LogArchive, ARunningActionIsSeenByReadersAndKeepsItsPlaceInTheTree)
{
  const std::string file = OpenNew();
  Archive->Receiver_StartBuild("Live", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
  Archive->Receiver_StartAction(GroupID, "", "", ListID, "Group", "TZBGroupAction", "Group title", 1, 0, 1,
                                TZBActionStatus::bsRunning, At(2), false);
  Archive->Receiver_StartAction(ChildID, "", GroupID, ListID, "Child", "TZBChildAction", "Child title", 1, 1, 1,
                                TZBActionStatus::bsRunning, At(3), false);
  Archive->Receiver_LogMessage(ChildID, 1, "child line", TStatusTag::Information, At(4));

  // A reader in the writer's process sees the running actions as they stand.
  const std::string buildID = Archive->GetLatestBuildHistoryItem()->GetBuildID();
  const IZBLogItemCollectionPtr running = Archive->GetLogsForAction(buildID, ChildID);
  ASSERT_EQ(running->GetCount(), 1);
  EXPECT_EQ(running->GetLogItem(0)->GetStatus(), TZBActionStatus::bsRunning);
  // 0.0 stands for an end that has not happened yet. In the table the same state is a null
  // EndTime.
  EXPECT_EQ(running->GetLogItem(0)->GetEndTime(), 0.0);
  // The line was logged while its action was still running, and a reader must find it before
  // either the action or the build has ended.
  EXPECT_EQ(Archive->GetMessagesForLogItem(buildID, running->GetLogItem(0)->GetLogID())->GetCount(), 1);

  // Rows started while others run, and written before them, come after them.
  Archive->Receiver_EndAction(ChildID, ListID, 1, 1, true, TZBActionStatus::bsCompleted, At(5), false);
  // Starts a list inside the running group. It becomes a child of the group's row, on the same
  // level as the actions before and after it.
  Archive->Receiver_StartActionList(OtherID, GroupID, "Nested", 1, 1, At(6));
  Archive->Receiver_StartAction(ChildID, "", GroupID, ListID, "Child", "TZBChildAction", "Again", 2, 1, 1,
                                TZBActionStatus::bsRunning, At(7), false);
  Archive->Receiver_EndActionList(OtherID, 1, At(8), true);
  Archive->Receiver_EndAction(ChildID, ListID, 2, 1, true, TZBActionStatus::bsCompleted, At(9), false);
  Archive->Receiver_EndAction(GroupID, ListID, 1, 1, true, TZBActionStatus::bsCompleted, At(10), false);
  Archive->Receiver_EndBuild(true, At(11), false, "", 0);
  Archive->Close();
  // IDs follow the starts and not the ends. The group is row 3 although it ends last, and its
  // three children, rows 4 to 6, name it as parent.
  EXPECT_THAT(
    Query(file, "SELECT LogID, ParentID, ItemName, Status FROM \"My Project\" WHERE LogType > 1 ORDER BY LogID"),
    ElementsAre(TRow{"2", "1", "Main", "null"}, TRow{"3", "2", "Group title", "5"}, TRow{"4", "3", "Child title", "5"},
                TRow{"5", "3", "Nested", "null"}, TRow{"6", "3", "Again", "5"}));
  // SQLite keeps the highest AUTOINCREMENT value here. A 6 for six rows means that no ID was used
  // up and lost, and the next build continues at 7.
  EXPECT_EQ(Single(file, "SELECT seq FROM sqlite_sequence WHERE name = 'My Project'"), "6");
}

namespace {

// The ID of the index-th action of a long run.
std::string NumberedID(int index)
{
  // A GUID in braces has 38 characters (32 digits, 4 dashes, 2 braces), plus one for the
  // terminating zero. Index 75 gives {0000004B-0000-0000-0000-000000000000}.
  char id[39];
  std::snprintf(id, sizeof id, "{%08X-0000-0000-0000-000000000000}", index);
  return id;
}

// Starts the index-th action of a long run under the group; it logs a line.
void StartNumbered(IZBLogArchive& archive, int index)
{
  const std::string id = NumberedID(index);
  archive.Receiver_StartAction(id, "", GroupID, ListID, "Step", "TZBStepAction", "step " + std::to_string(index), 1, 1,
                               1, TZBActionStatus::bsRunning, At(index), false);
  archive.Receiver_LogMessage(id, 1, "line " + std::to_string(index), TStatusTag::Information, At(index));
}

// Must follow StartNumbered for the same index: the end finds its action by ID and instance
// number, 1 in both helpers.
void EndNumbered(IZBLogArchive& archive, int index)
{
  archive.Receiver_EndAction(NumberedID(index), ListID, 1, 1, true, TZBActionStatus::bsCompleted, At(index), false);
}

} // namespace

// Rows and lines are written many to a statement: a long run, read while it
// goes on and after it, holds every row and line where writing each at once
// would have put it.
TEST_F(LogArchive, ALongRunReadsAsIfEachRowWasWrittenAtOnce)
{
  constexpr int cSteps = 75;
  const std::string file = OpenNew();
  Archive->Receiver_StartBuild("Long", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(0));
  Archive->Receiver_StartAction(GroupID, "", "", ListID, "Group", "TZBGroupAction", "Group title", 1, 0, 1,
                                TZBActionStatus::bsRunning, At(0), false);
  Archive->Receiver_StartMessageGroup(GroupID, 1, "Steps", TMessageGroupType::gtMessages, TStatusTag::Information);
  for (int index = 1; index <= cSteps; ++index) {
    StartNumbered(*Archive, index);
    EndNumbered(*Archive, index);
    if (index == 40) {
      const std::string buildID = Archive->GetLatestBuildHistoryItem()->GetBuildID();
      // A read in the middle of the run. The group has LogID 3, and the 40 steps begun so far are
      // its children. All 40 must be visible and the last one already completed, even if its row
      // has not been held for long.
      const IZBLogItemCollectionPtr steps = Archive->GetLogItems(buildID, 3, true);
      ASSERT_EQ(steps->GetCount(), 40);
      EXPECT_EQ(steps->GetLogItem(39)->GetStatus(), TZBActionStatus::bsCompleted);
      EXPECT_EQ(Archive->GetMessagesForLogItem(buildID, steps->GetLogItem(39)->GetLogID())->GetCount(), 1);
    }
  }
  // The Error level goes back to the "Steps" marker, which was logged as the first line, 76 lines
  // before this one. It must arrive there however the lines were grouped for writing.
  Archive->Receiver_EndMessageGroup(GroupID, 1, TStatusTag::Error);
  Archive->Receiver_EndAction(GroupID, ListID, 1, 1, true, TZBActionStatus::bsCompleted, At(cSteps + 1), false);
  Archive->Receiver_EndBuild(true, At(cSteps + 2), false, "", 0);
  Archive->Close();

  const std::vector<TRow> rows =
    Query(file,
          "SELECT LogID, ParentID, ActionID, ItemName, EndTime IS NOT NULL FROM \"My Project\" WHERE LogType = 3"
          " ORDER BY LogID");
  ASSERT_EQ(rows.size(), cSteps + 1u);
  EXPECT_EQ(rows[0], (TRow{"3", "2", GroupID, "Group title", "1"}));
  // Build, list and group take LogIDs 1 to 3, so step n is row n + 3 and step 75 is row 78. Each
  // step has the group, row 3, as its parent.
  for (int index = 1; index <= cSteps; ++index)
    EXPECT_EQ(rows[static_cast<std::size_t>(index)],
              (TRow{std::to_string(index + 3), "3", NumberedID(index), "step " + std::to_string(index), "1"}));
  const std::vector<TRow> lines = Query(file,
                                        "SELECT MessageID, ParentID, Message, Tag FROM \"My Project:ZBMessages\""
                                        " ORDER BY MessageID");
  ASSERT_EQ(lines.size(), cSteps + 2u);
  EXPECT_EQ(lines.front(),
            (TRow{"1", "3", "@STARTGROUP@0@Steps", std::to_string(static_cast<int>(TStatusTag::Error))}));
  EXPECT_EQ(lines[cSteps], (TRow{std::to_string(cSteps + 1), std::to_string(cSteps + 3), "line 75", "0"}));
  EXPECT_EQ(lines.back()[2], "@ENDGROUP");
  // The counters equal the highest IDs in use, 78 rows and 77 lines, so writing in batches has
  // skipped no number.
  EXPECT_THAT(Query(file, "SELECT name, seq FROM sqlite_sequence ORDER BY name"),
              ElementsAre(TRow{"My Project", std::to_string(cSteps + 3)},
                          TRow{"My Project:ZBMessages", std::to_string(cSteps + 2)}));
}

// A second row for a running action instance is refused when the held rows
// are written together: the other rows of that statement are kept.
TEST_F(LogArchive, ARefusedRowCostsOnlyItself)
{
  const std::string file = OpenNew();
  Archive->Receiver_StartBuild("Twice", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(0));
  Archive->Receiver_StartAction(GroupID, "", "", ListID, "Group", "TZBGroupAction", "Group title", 1, 0, 1,
                                TZBActionStatus::bsRunning, At(0), false);
  // These steps start and end while the group is still running, which keeps instance 1 of GroupID
  // taken for the start that follows.
  for (int index = 1; index <= 30; ++index) {
    StartNumbered(*Archive, index);
    EndNumbered(*Archive, index);
  }
  EXPECT_THROW(Archive->Receiver_StartAction(GroupID, "", "", ListID, "Group", "TZBGroupAction", "Again", 1, 0, 1,
                                             TZBActionStatus::bsRunning, At(31), false),
               EZBLogDatabaseError);
  Archive->Close();
  // The group and its 30 steps make 31 rows, and each step logged one line. The filter on the name
  // leaves the refused row out of the count.
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"My Project\" WHERE LogType = 3 AND ItemName <> 'Again'"), "31");
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"My Project:ZBMessages\""), "30");
}

TEST_F(LogArchive, ALogWhoseMakingWasCutShortIsMadeAnew)
{
  // What a process killed while it made the log leaves once its journal is
  // rolled back: a database without a table.
  const std::string file = Folder.File("Cut.log5");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  // Setting user_version makes SQLite write the first page of the file. Opening alone would leave
  // it empty, and an empty file is a different case, which the size check below rules out.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 7;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GT(std::filesystem::file_size(file), 0u);
  ASSERT_TRUE(Archive->Open(file, false, nullptr)) << Archive->GetErrorMessage();
  WriteSmallRun(*Archive, "After");
  Archive->Close();
  // The tables were made under the name of this file, Cut, and a whole run could be written to
  // them.
  EXPECT_EQ(Single(file, "SELECT BuildTitle FROM \"Cut:ZBBuildHistory\""), "After");
}

TEST_F(LogArchive, ASecondEndOfARunAndTheRecordsAfterItWriteNothing)
{
  const std::string file = OpenNew();
  WriteSmallRun(*Archive, "Once");
  // Differs from the first end in time, result and the stopped flag. If it were applied, the
  // history would show second 20 with 0 and 1 instead of second 8 with 1 and 0.
  Archive->Receiver_EndBuild(false, At(20), true, "", 0);
  Archive->Receiver_LogMessage(ChildID, 1, "late", TStatusTag::Error, At(21));
  Archive->Receiver_StartActionList(ListID, "", "Late", 2, 0, At(22));
  // Records that arrive after the end are dropped without counting as a failure, so the finished
  // log still passes as complete.
  EXPECT_TRUE(Archive->GetBuildLogComplete());
  Archive->Close();
  EXPECT_THAT(Query(file, "SELECT EndTime, Result, BuildStopped FROM \"My Project:ZBBuildHistory\""),
              ElementsAre(TRow{"2025-12-09 12:00:08.000", "1", "0"}));
  // Four rows and one line are what the small run wrote by itself; the late list and the late
  // message are not among them.
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"My Project\""), "4");
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"My Project:ZBMessages\""), "1");
}

TEST_F(LogArchive, ALogNamesTheProjectWhoseRunsItHolds)
{
  // Written to disk and not just named, because a recorded project keeps its claim on the log only
  // while its file exists.
  const std::string owner = Folder.Write("build_v2.qvp5", "");
  const std::string like = Folder.Write("build.v2.qvp5", "");
  const std::string file = OpenNew("build_v2.log5");
  // A title that names no project file records none.
  WriteSmallRun(*Archive, "Untitled");
  WriteSmallRun(*Archive, owner, true, 10);
  WriteSmallRun(*Archive, like, true, 20);
  Archive->Close();
  // The first title names no project file and the second run records the owner. The third belongs
  // to another project but leaves the entry as it is, since the owner's file is still there. The
  // path is kept in the column IntValue.
  EXPECT_EQ(Single(file, "SELECT IntValue FROM \"build_v2:ZBAdmin\" WHERE Property = 'Project'"), owner);
  // Other is the project a log belongs to when that is not the one asking, and is empty otherwise.
  // A different extension, .qvx5 for .qvp5, still means the same project; a different character in
  // the name, as in "build v2", does not.
  const struct
  {
    std::string Project;
    std::string Other;
  } cases[] = {
    {like, owner},
    {owner, ""},
    // The same project saved in another format.
    {Folder.File("build_v2.qvx5"), ""},
    {Folder.File("build v2.qvp5"), owner},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OtherProjectOfLog(file, c.Project), c.Other) << c.Project;
  // A log that does not exist belongs to nobody, so the answer is empty and not an error.
  EXPECT_EQ(OtherProjectOfLog(Folder.File("missing.log5"), like), "");
  // Once its project file is gone, the log is the next project's.
  std::filesystem::remove(owner);
  // The log still has the old path recorded at this point; the missing file alone ends the claim.
  EXPECT_EQ(OtherProjectOfLog(file, like), "");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  WriteSmallRun(*Archive, like, true, 30);
  Archive->Close();
  // The entry changes with the next run: the project of that run replaces the one whose file is
  // gone.
  EXPECT_EQ(Single(file, "SELECT IntValue FROM \"build_v2:ZBAdmin\" WHERE Property = 'Project'"), like);
}
