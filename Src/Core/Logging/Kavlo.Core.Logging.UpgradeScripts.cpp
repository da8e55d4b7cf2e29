/*
 * Brings the tables of an older SQLite log to the latest layout inside one transaction.
 * UpgradeDatabase opens it and hands over to RunSteps, which adjusts the data according to the
 * stored version, while Restructure creates missing tables and rebuilds those whose columns
 * differ. The order of steps matters: values that the final rebuild would otherwise fill with NULL
 * are put in place beforehand, and the build history can be filled once its table exists. The new
 * version number is written last and commits together with the changes it stands for.
 */
#include "Core/Logging/Kavlo.Core.Logging.UpgradeScripts.h"

#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <string>
#include <vector>

namespace Kavlo {

namespace {

const char* const cProgressMessage = "Upgrading Log File...";
// The column in which logs of versions 107 and 108 kept the original action
// ID, under a misspelt name; its values move into OriginalActionID.
const char* const cMisspeltOriginalActionID = "OrginalActionID";
// These are the values of the Status column that the history counters tell apart; an action with
// another status enters none of the counts.
constexpr int cStatusCompleted = 5;
constexpr int cStatusSkipped = 4;
// FillBuildHistory also spells this value out as 6 in its query for the last failed action, so the
// two have to change together.
constexpr int cStatusError = 6;
constexpr int cStatusErrorIgnored = 7;

bool TableExists(TLogDatabase& database, const std::string& table)
{
  // The name is bound as a value and so goes in unquoted, unlike the names pasted into SQL text. A
  // count yields one row even when nothing matches, so the result of Step needs no test.
  TLogStatement& query = database.Statement("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = ?");
  query.Bind(1, table).Step();
  const bool exists = query.ColumnInt(0) > 0;
  query.Reset();
  return exists;
}

std::vector<std::string> ColumnsOf(TLogDatabase& database, const std::string& table)
{
  // The order by cid gives the columns as they stand in the table; Restructure compares them with
  // the latest layout position by position.
  TLogStatement& query = database.Statement("SELECT name FROM pragma_table_info(?) ORDER BY cid");
  query.Bind(1, table);
  std::vector<std::string> columns;
  while (query.Step())
    columns.push_back(query.ColumnText(0));
  return columns;
}

bool HasColumn(const std::vector<std::string>& columns, std::string_view name)
{
  for (const std::string& column : columns)
    if (Platform::SameName(column, name))
      return true;
  return false;
}

// The value a column of the latest layout takes from the present columns:
// the column of the same name, else nothing.
std::string SourceOf(TLogTable table, const TLogColumn& column, const std::vector<std::string>& present)
{
  const std::string name = column.Name;
  std::vector<std::string> sources;
  if (HasColumn(present, name))
    sources.push_back(QuoteIdentifier(name));
  // The correct spelling goes in first, so when both columns exist coalesce prefers it and takes
  // the misspelt value where it is NULL. When just the misspelt column exists, its values are
  // taken alone.
  if (table == TLogTable::Log && name == "OriginalActionID" && HasColumn(present, cMisspeltOriginalActionID))
    sources.push_back(QuoteIdentifier(cMisspeltOriginalActionID));
  // NULL still fills the slot, because the SELECT list must have as many entries as the INSERT has
  // target columns.
  if (sources.empty())
    return "NULL";
  if (sources.size() == 1)
    return sources.front();
  return "coalesce(" + sources[0] + ", " + sources[1] + ")";
}

// Makes every table of the latest layout: missing ones are created, those
// whose columns differ are rebuilt with their values mapped by column name.
void Restructure(TLogDatabase& database, const TLogTableNames& names, const TDBProgressCallback& progress)
{
  // The tables are gathered before the first rebuild, so the total is known when progress is
  // reported.
  std::vector<TLogTable> rebuild;
  for (const TLogTable table : cLogTables) {
    const std::string& name = names.Of(table);
    if (!TableExists(database, name)) {
      database.Exec(CreateTableSQL(name, table));
      continue;
    }
    const std::vector<std::string> present = ColumnsOf(database, name);
    const std::vector<TLogColumn>& latest = LatestColumns(table);
    // The number, order and exact spelling of the names decide; a difference in column types alone
    // causes no rebuild.
    bool same = present.size() == latest.size();
    for (std::size_t i = 0; same && i < latest.size(); ++i)
      same = present[i] == latest[i].Name;
    if (!same)
      rebuild.push_back(table);
  }
  int done = 0;
  for (const TLogTable table : rebuild) {
    const std::string& name = names.Of(table);
    // The new table is filled under this name and takes the real one after the old table is
    // dropped.
    const std::string temporary = name + ":upgrade";
    const std::vector<std::string> present = ColumnsOf(database, name);
    std::string targets, sources;
    // Targets and sources grow in step, so their positions match. If the latest columns were
    // BuildID and HasChildErrors and the table had just BuildID, the statement would insert into
    // ("BuildID", "HasChildErrors") and select "BuildID", NULL. A present column that no latest
    // column draws on is lost with the old table.
    for (const TLogColumn& column : LatestColumns(table)) {
      targets += (targets.empty() ? "" : ", ") + QuoteIdentifier(column.Name);
      sources += (sources.empty() ? "" : ", ") + SourceOf(table, column, present);
    }
    database.Exec("DROP TABLE IF EXISTS " + QuoteIdentifier(temporary) + ";" + CreateTableSQL(temporary, table) +
                  "INSERT INTO " + QuoteIdentifier(temporary) + " (" + targets + ") SELECT " + sources + " FROM " +
                  QuoteIdentifier(name) + ";DROP TABLE " + QuoteIdentifier(name) + ";ALTER TABLE " +
                  QuoteIdentifier(temporary) + " RENAME TO " + QuoteIdentifier(name) + ";");
    // With three tables to rebuild, the calls report 33, 66 and 100.
    if (progress)
      progress(cProgressMessage, ++done * 100 / static_cast<int>(rebuild.size()), false);
  }
  // SQLite drops a table's indexes along with the table, so they are made again once the rebuilt
  // tables carry their final names.
  database.Exec(CreateAllIndexesSQL(names));
}

int CountByStatus(TLogDatabase& database, const std::string& logTable, const std::string& buildID, int status)
{
  // LogType above 2 leaves out the rows of builds and action lists. The table name has to arrive
  // already quoted, as it is pasted into the SQL text.
  TLogStatement& query =
    database.Statement("SELECT count(*) FROM " + logTable + " WHERE BuildID = ? AND Status = ? AND LogType > 2");
  query.Bind(1, buildID).Bind(2, std::int64_t{status}).Step();
  const auto count = static_cast<int>(query.ColumnInt(0));
  query.Reset();
  return count;
}

// One history row per build row, with the counters of its actions and, for
// a failed build, the last failed action and its lines.
void FillBuildHistory(TLogDatabase& database, const TLogTableNames& names)
{
  const std::string logTable = QuoteIdentifier(names.Log);
  const std::string historyTable = QuoteIdentifier(names.BuildHistory);
  const std::string messageTable = QuoteIdentifier(names.Messages);
  // LogType 1 marks the build rows. The counters and error columns are left to the updates below.
  database.Exec("INSERT INTO " + historyTable +
                " (BuildID, LogID, StartTime, EndTime, Result, BuildTitle, Deleted) SELECT BuildID, LogID, StartTime,"
                " EndTime, Result, ItemName, 0 FROM " +
                logTable + " WHERE LogType = 1;");

  struct TBuild
  {
    std::int64_t RowID;
    std::string BuildID;
    bool Result;
  };
  // The list is read to its end before the updates start, so the history table does not change
  // under a running query.
  std::vector<TBuild> builds;
  TLogStatement& list = database.Statement("SELECT rowid, BuildID, Result FROM " + historyTable);
  while (list.Step())
    builds.push_back({list.ColumnInt(0), list.ColumnText(1), list.ColumnInt(2) != 0});

  for (const TBuild& build : builds) {
    // For versions below 4, RunSteps has already set every status to completed, so the other three
    // counts are 0 there.
    const int completed = CountByStatus(database, logTable, build.BuildID, cStatusCompleted);
    const int failed = CountByStatus(database, logTable, build.BuildID, cStatusError);
    const int skipped = CountByStatus(database, logTable, build.BuildID, cStatusSkipped);
    const int ignored = CountByStatus(database, logTable, build.BuildID, cStatusErrorIgnored);
    std::string errorActionID, lastError;
    if (!build.Result) {
      // The highest LogID stands for the latest failure.
      TLogStatement& action = database.Statement("SELECT ActionID, ItemName, ActionName, LogID FROM " + logTable +
                                                 " WHERE BuildID = ? AND Status = 6 ORDER BY LogID DESC LIMIT 1");
      action.Bind(1, build.BuildID);
      std::int64_t logID = 0;
      // A row with an empty action ID is not used, and both error texts then stay empty.
      if (action.Step() && !action.ColumnText(0).empty()) {
        errorActionID = action.ColumnText(0);
        // The text starts with the action's type and name, then "Error Details:" on its own line,
        // then the messages logged under that row in MessageID order.
        lastError =
          "Action Type: " + action.ColumnText(2) + ", Action Name: " + action.ColumnText(1) + "\r\n" + "Error Details:";
        logID = action.ColumnInt(3);
      }
      action.Reset();
      if (!errorActionID.empty()) {
        TLogStatement& messages =
          database.Statement("SELECT Message FROM " + messageTable + " WHERE ParentID = ? ORDER BY MessageID ASC");
        messages.Bind(1, logID);
        while (messages.Step())
          lastError += "\r\n" + messages.ColumnText(0);
      }
    }
    // The total is the sum of the four counts: 7 completed, 1 failed, 2 skipped and 0 ignored give
    // 10.
    database
      .Statement("UPDATE " + historyTable +
                 " SET TotalActions = ?, SuccessfulActions = ?, ErrorActions = ?, SkippedActions = ?,"
                 " IgnoredActions = ?, ErrorActionID = ?, LastError = ? WHERE rowid = ?")
      .Bind(1, std::int64_t{completed + failed + skipped + ignored})
      .Bind(2, std::int64_t{completed})
      .Bind(3, std::int64_t{failed})
      .Bind(4, std::int64_t{skipped})
      .Bind(5, std::int64_t{ignored})
      .BindTextOrNull(6, errorActionID)
      .BindTextOrNull(7, lastError)
      .Bind(8, build.RowID)
      .Execute();
  }
}

void RunSteps(TLogDatabase& database, const TLogTableNames& names, int version, const TDBProgressCallback& progress)
{
  const std::string logTable = QuoteIdentifier(names.Log);
  // Versions below 4 kept statuses of another kind: every row reads
  // completed. (The changes of versions 2 and 3 were of column types only.)
  if (version < 4)
    database.Exec("UPDATE " + logTable + " SET Status = " + std::to_string(cStatusCompleted) + ";");
  // The index is dropped and made again as a unique one over three columns. Rows that share
  // BuildID, ActionID and Instance make this fail, and the exception then ends the whole upgrade.
  if (version <= 5) {
    const std::string index = QuoteIdentifier(names.Log + ":Xref BuildID ActionID Instance");
    database.Exec("DROP INDEX IF EXISTS " + index + ";");
    try {
      database.Exec("CREATE UNIQUE INDEX " + index + " ON " + logTable + " (BuildID, ActionID, Instance);");
    } catch (const Exception& error) {
      throw Exception("Could not upgrade table index : \r\n\r\n" + error.Message());
    }
  }
  // The rebuild runs early here because FillBuildHistory needs the history table and uses the
  // latest column names.
  if (version < 7) {
    Restructure(database, names, progress);
    FillBuildHistory(database, names);
  }
  // Read after the early rebuild and not refreshed after the ALTER TABLE below. Take a log of
  // version 50 with neither spelling: it gets the misspelt column, filled from ActionID; the next
  // test still finds no OriginalActionID and is passed over; the final Restructure then moves the
  // values into the correct column.
  std::vector<std::string> columns = ColumnsOf(database, names.Log);
  if (version < 107 && !HasColumn(columns, cMisspeltOriginalActionID) && !HasColumn(columns, "OriginalActionID"))
    database.Exec("ALTER TABLE " + logTable + " ADD COLUMN " + cMisspeltOriginalActionID + " VARCHAR(45);UPDATE " +
                  logTable + " SET " + cMisspeltOriginalActionID + " = ActionID;");
  if (version < 107 && HasColumn(columns, "OriginalActionID"))
    database.Exec("UPDATE " + logTable + " SET OriginalActionID = ActionID WHERE OriginalActionID IS NULL;");
  // The default gives existing rows a 0; if the column were left to Restructure, they would get
  // NULL.
  if (version < 108 && !HasColumn(columns, "HasChildErrors"))
    database.Exec("ALTER TABLE " + logTable + " ADD COLUMN HasChildErrors BOOLEAN DEFAULT 0;");
  Restructure(database, names, progress);
  database.Exec("UPDATE " + QuoteIdentifier(names.Admin) + " SET IntValue = " + std::to_string(cLogSchemaVersion) +
                " WHERE Property = 'Version';");
}

} // namespace

void UpgradeDatabase(TLogDatabase& database, const TLogTableNames& names, int version,
                     const TDBProgressCallback& progress)
{
  const std::string prefix = "The log file could not be upgraded from version " + std::to_string(version) + " : ";
  // This stands outside the try: if BEGIN fails, there is no transaction to undo.
  database.Exec("BEGIN;");
  try {
    RunSteps(database, names, version, progress);
    // A failing COMMIT is handled like a failing step, with a rollback and the version in the
    // message.
    database.Exec("COMMIT;");
  } catch (const EZBLogDatabaseError& error) {
    // SQLite ends the transaction by itself on some errors, such as a full disk. A ROLLBACK
    // without a transaction would raise an error of its own and hide the first one.
    if (database.InTransaction())
      database.Exec("ROLLBACK;");
    // Raised again as the same type so that the caller still gets the result code.
    throw EZBLogDatabaseError(prefix + error.Message(), error.ResultCode());
  } catch (const Exception& error) {
    if (database.InTransaction())
      database.Exec("ROLLBACK;");
    throw Exception(prefix + error.Message());
  }
}

} // namespace Kavlo
