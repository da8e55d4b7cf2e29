/*
 * Builds SQLite log files in the layouts of earlier format versions and checks that opening one
 * through TZBLogArchive converts it to version 109, keeps its rows and lets new runs be written.
 * MakeOldLog puts one SQL script together from the version number and Exec runs it before the
 * archive sees the file. The tests then look past the archive, reading the file with Query, Single
 * and Columns or comparing its raw content. The parameterised test covers upgrades that succeed;
 * the LogUpgradeFailure tests cover those that break midway or are refused, where the file must
 * stay unchanged.
 */
#include "Core/Logging/LogTestSupport.h"

#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

using namespace Kavlo;
using namespace LogTest;
using Kavlo::Testing::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Written in braces and upper case because the expectations compare the stored texts character by
// character. cGoodAction belongs to log row 3 and cBadAction to log row 4.
const std::string cBuild = "{0B0B0B0B-0000-0000-0000-000000000001}";
const std::string cGoodAction = "{0A0A0A0A-0000-0000-0000-000000000001}";
const std::string cBadAction = "{0A0A0A0A-0000-0000-0000-000000000002}";

// Runs a script of several statements on a connection of its own. The exception carries the script
// as well as the SQLite message, so a mistake in the test data shows up here and not as a puzzling
// failure of Open.
void Exec(const std::string& file, const std::string& sql)
{
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The error text belongs to SQLite, so it is copied before it is freed. The connection is closed
  // before the throw as well, or the failing path would leak it.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK)
    throw std::runtime_error(message + " in " + sql);
}

// A log "Old.log5" as a writer of the given version left it: one failed
// build of a list with a completed action (one line) and a failed one (two
// lines). Versions below 4 stored statuses as texts, below 6 the
// cross-reference index allowed duplicates, below 7 there was no build
// history, versions 107 and 108 kept the original action ID in a misspelt
// column and version 108 added HasChildErrors.
std::string MakeOldLog(const TTempFolder& folder, int version, const std::string& extraSql = "")
{
  const std::string file = folder.File("Old.log5");
  const bool textStatus = version < 4;
  std::string mainColumns = "LogID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, BuildID GUID, ActionID GUID, "
                            "Instance INTEGER, LogType INTEGER, StartTime TIMESTAMP, EndTime TIMESTAMP, "
                            "Result BOOLEAN, ItemName TEXT, ActionName VARCHAR(400), ActionType VARCHAR(100), "
                            "Status " +
    std::string(textStatus ? "VARCHAR(16)" : "INTEGER") + ", Hidden BOOLEAN";
  if (version >= 107)
    mainColumns += ", OrginalActionID VARCHAR(45)";
  if (version >= 108)
    mainColumns += ", HasChildErrors BOOLEAN";
  std::string sql = "CREATE TABLE \"Old\" (" + mainColumns + ");";
  // The plain index of versions up to 5 is what lets a test add a duplicate row through extraSql;
  // from version 6 on that insert would already fail here.
  sql += std::string("CREATE ") + (version > 5 ? "UNIQUE " : "") +
    "INDEX \"Old:Xref BuildID ActionID Instance\" ON \"Old\" (BuildID, ActionID, Instance);";
  sql += "CREATE TABLE \"Old:ZBMessages\" (MessageID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, "
         "Message TEXT, Tag INTEGER);"
         "CREATE TABLE \"Old:ZBAdmin\" (Property VARCHAR(20), IntValue INTEGER);"
         "INSERT INTO \"Old:ZBAdmin\" VALUES ('Version', " +
    std::to_string(version) + ");";
  const std::string good = textStatus ? "'Completed'" : "5";
  const std::string bad = textStatus ? "'Failed'" : "6";
  const std::string extra = version >= 107 ? ", OrginalActionID" : "";
  // Supplies the value that goes with the column named in extra, so both must depend on the same
  // version test. For 107 it returns a comma and the quoted ID, for 106 an empty string, and the
  // INSERT stays balanced either way.
  const auto original = [&](const std::string& id) { return version >= 107 ? ", '" + id + "'" : std::string(); };
  // The LogIDs are fixed because messages, parents and expectations refer to them: build 1 holds
  // list 2, which holds actions 3 and 4. Rows written later are numbered from 5 on, which is why
  // the queries in the tests filter on IDs below 5.
  sql += "INSERT INTO \"Old\" (LogID, BuildID, LogType, StartTime, EndTime, Result, ItemName) VALUES (1, '" + cBuild +
    "', 1, '2020-05-01 10:00:00.000', '2020-05-01 10:05:00.000', 0, 'Old build');"
    "INSERT INTO \"Old\" (LogID, ParentID, BuildID, ActionID, Instance, LogType, StartTime, Result, ItemName) "
    "VALUES (2, 1, '" +
    cBuild + "', '" + ListID +
    "', 1, 2, '2020-05-01 10:00:01.000', 0, 'Main');"
    "INSERT INTO \"Old\" (LogID, ParentID, BuildID, ActionID, Instance, LogType, Result, ItemName, ActionName, "
    "Status" +
    extra + ") VALUES (3, 2, '" + cBuild + "', '" + cGoodAction + "', 1, 3, 1, 'Fine', 'Comment', " + good +
    original(OriginalID) +
    ");"
    "INSERT INTO \"Old\" (LogID, ParentID, BuildID, ActionID, Instance, LogType, Result, ItemName, ActionName, "
    "Status" +
    extra + ") VALUES (4, 2, '" + cBuild + "', '" + cBadAction + "', 1, 3, 0, 'Broken', 'Fail', " + bad +
    original(OtherID) +
    ");"
    "INSERT INTO \"Old:ZBMessages\" (ParentID, Message, Tag) VALUES (3, 'fine line', 0), (4, 'first', 3), "
    "(4, 'second', 3);";
  // SuccessfulActions, ErrorActionID and LastError are left NULL on purpose of the checks: a
  // history row that was carried over can then be told from one worked out from the log rows.
  if (version >= 7)
    sql += "CREATE TABLE \"Old:ZBBuildHistory\" (BuildID GUID NOT NULL, LogID INTEGER, StartTime TIMESTAMP, "
           "EndTime TIMESTAMP, Result BOOLEAN, Deleted BOOLEAN, BuildAutoStarted BOOLEAN, BuildStopped BOOLEAN, "
           "StartedBy VARCHAR(255), BuildTitle VARCHAR(400), UserNotes TEXT, ErrorActionID GUID, LastError TEXT, "
           "TotalActions INTEGER, SuccessfulActions INTEGER, SkippedActions INTEGER, ErrorActions INTEGER, "
           "IgnoredActions INTEGER);"
           "INSERT INTO \"Old:ZBBuildHistory\" (BuildID, LogID, StartTime, EndTime, Result, Deleted, BuildTitle, "
           "TotalActions, ErrorActions) VALUES ('" +
      cBuild + "', 1, '2020-05-01 10:00:00.000', '2020-05-01 10:05:00.000', 0, 0, 'Old build', 2, 1);";
  // The extra statements run last, when the tables, the index and the regular rows already exist.
  Exec(file, sql + extraSql);
  return file;
}

// Returns the column names in table order, so a comparison also notices a column that sits in the
// wrong place.
std::vector<std::string> Columns(const std::string& file, const std::string& table)
{
  std::vector<std::string> names;
  for (const TRow& row : Query(file, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"))
    names.push_back(row[0]);
  return names;
}

// The parameter is the version of the log to upgrade. Members are destroyed in reverse order, so
// the archive goes before the folder that holds its file.
class LogUpgrade : public ::testing::TestWithParam<int>
{
protected:
  TTempFolder Folder;
  TZBLogArchive Archive;
};

} // namespace

TEST_P(LogUpgrade, AnOlderLogIsUpgradedWithItsDataAndReadsLikeANewOne)
{
  const int version = GetParam();
  const std::string file = MakeOldLog(Folder, version);
  std::vector<std::tuple<std::string, int, bool>> progress;
  ASSERT_TRUE(Archive.Open(
    file, false, [&](const std::string& text, int percent, bool last) { progress.emplace_back(text, percent, last); }))
    << Archive.GetErrorMessage();
  // Guards front() and back(), which are undefined on an empty vector, and makes sure that the
  // first and last reports are two separate calls.
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), std::make_tuple(std::string("Upgrading Log File..."), 0, false));
  EXPECT_EQ(progress.back(), std::make_tuple(std::string("Upgrading Log File..."), 100, true));

  // The upgraded log reads back and takes new runs.
  const IZBBuildHistoryItemPtr build = Archive.GetBuildHistoryItemByID(cBuild);
  EXPECT_EQ(build->GetBuildTitle(), "Old build");
  // Row 4 is the failed action, the one with two message lines.
  EXPECT_THAT(Archive.GetMessagesForLogItem(cBuild, 4)->GetCount(), 2);
  WriteSmallRun(Archive, "New run");
  Archive.Close();

  EXPECT_EQ(Single(file, "SELECT IntValue FROM \"Old:ZBAdmin\""), "109");
  // The order matters: OriginalActionID follows ActionID, whereas the misspelt column stood near
  // the end. Versions without either column must arrive at this same layout.
  EXPECT_EQ(Columns(file, "Old"),
            (std::vector<std::string>{"LogID", "ParentID", "BuildID", "ActionID", "OriginalActionID", "Instance",
                                      "LogType", "StartTime", "EndTime", "Result", "ItemName", "ActionName",
                                      "ActionType", "Status", "Hidden", "HasChildErrors"}));
  // No helper table or index with "upgrade" in its name may stay behind.
  EXPECT_EQ(Query(file, "SELECT count(*) FROM sqlite_schema WHERE name LIKE '%upgrade%'"), (std::vector<TRow>{{"0"}}));
  EXPECT_EQ(Single(file, "SELECT count(*) FROM sqlite_schema WHERE sql LIKE 'CREATE UNIQUE INDEX%Xref%'"), "1");

  // Statuses of the oldest kind read as completed; the original action ID
  // comes from the misspelt column, else from the action's own ID.
  const bool textStatus = version < 4;
  const std::string goodOriginal = version >= 107 ? OriginalID : cGoodAction;
  const std::string badOriginal = version >= 107 ? OtherID : cBadAction;
  // Version 3 turns 'Failed' into 5, while version 4 keeps its stored 6.
  EXPECT_THAT(
    Query(file,
          "SELECT LogID, ItemName, Status, OriginalActionID FROM \"Old\" WHERE LogType = 3 AND "
          "LogID < 5 ORDER BY LogID"),
    ElementsAre(TRow{"3", "Fine", "5", goodOriginal}, TRow{"4", "Broken", textStatus ? "5" : "6", badOriginal}));
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"Old:ZBMessages\" WHERE ParentID < 5"), "3");

  // Logs without a history get one from their build rows.
  const std::vector<TRow> history =
    Query(file,
          "SELECT BuildTitle, Result, Deleted, TotalActions, SuccessfulActions, ErrorActions, ErrorActionID, "
          "LastError FROM \"Old:ZBBuildHistory\" WHERE BuildID = '" +
            cBuild + "'");
  // Besides guarding history[0], this shows that a log which already had a history does not get a
  // second row for the same build.
  ASSERT_EQ(history.size(), 1u);
  // From version 7 on the row is kept as it was, gaps included. Text statuses all read as
  // completed, giving 2 successes and no error. Versions 4 to 6 count one of each and describe row
  // 4: its ActionName becomes the action type, its ItemName the action name, and its two messages
  // follow on separate lines.
  if (version >= 7)
    EXPECT_EQ(history[0], (TRow{"Old build", "0", "0", "2", "null", "1", "null", "null"}));
  else if (textStatus)
    EXPECT_EQ(history[0], (TRow{"Old build", "0", "0", "2", "2", "0", "null", "null"}));
  else
    EXPECT_EQ(history[0],
              (TRow{"Old build", "0", "0", "2", "1", "1", cBadAction,
                    "Action Type: Fail, Action Name: Broken\r\nError Details:\r\nfirst\r\nsecond"}));
}

// The values stand on both sides of each layout change: 3 and 4 for statuses, 5 and 6 for the
// index, 6 and 7 for the history, 106 to 108 for the added columns.
INSTANTIATE_TEST_SUITE_P(EveryOlderVersion, LogUpgrade, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 106, 107, 108));

TEST(LogUpgradeFailure, AFailureMidwayLeavesTheFileAsItWas)
{
  TTempFolder folder;
  TZBLogArchive archive;
  // A duplicate row breaks the unique index; a build row without a build ID
  // breaks the history made after the tables were rebuilt.
  const std::vector<std::tuple<int, std::string, std::string>> cases = {
    {5,
     "INSERT INTO \"Old\" (BuildID, ActionID, Instance, LogType) VALUES ('" + cBuild + "', '" + cGoodAction +
       "', 1, 3);",
     "Could not upgrade table index : \r\n\r\n"},
    {6, "INSERT INTO \"Old\" (LogType, ItemName) VALUES (1, 'no id');", "NOT NULL"},
  };
  // One archive object serves all cases, so a failed Open must also leave it able to try another
  // file.
  for (const auto& [version, sql, message] : cases) {
    const std::string file = MakeOldLog(folder, version, sql);
    // Taken after the offending row is in, so the comparison covers exactly what Open was given.
    const std::string before = TTempFolder::Read(file);
    EXPECT_FALSE(archive.Open(file, false, nullptr)) << version;
    EXPECT_THAT(archive.GetErrorMessage(), HasSubstr("could not be upgraded from version " + std::to_string(version)));
    EXPECT_THAT(archive.GetErrorMessage(), HasSubstr(message));
    EXPECT_EQ(TTempFolder::Read(file), before) << version;
    EXPECT_FALSE(std::filesystem::exists(folder.File("Old.1.log5")));
    // The next case builds its log under the same name, and CREATE TABLE would fail on a file that
    // is still there.
    std::filesystem::remove(file);
  }
}

TEST(LogUpgradeFailure, ANewerOrReadOnlyOldLogIsRefusedAndLeftAlone)
{
  TTempFolder folder;
  TZBLogArchive archive;
  // 110 is one above the current version. 108 could be upgraded, but not without writing to the
  // file.
  for (const auto& [version, readOnly, message] : std::vector<std::tuple<int, bool, std::string>>{
         {110, false, "made by a newer version"}, {108, true, "only be upgraded when it is opened for writing"}}) {
    const std::string file = MakeOldLog(folder, version);
    const std::string before = TTempFolder::Read(file);
    EXPECT_FALSE(archive.Open(file, readOnly, nullptr));
    EXPECT_THAT(archive.GetErrorMessage(), HasSubstr(message));
    EXPECT_EQ(TTempFolder::Read(file), before);
    std::filesystem::remove(file);
  }
}
