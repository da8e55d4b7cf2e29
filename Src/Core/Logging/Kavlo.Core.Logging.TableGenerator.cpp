/*
 * Builds and runs the SQL that lays out a log in an SQLite file: four tables whose names all
 * derive from one base name, plus their indexes. The constant column and index lists are the
 * single source of the schema; small functions turn them into SQL text, which is run as one
 * transaction when a file is set up or its tables are renamed. A log is recognised by its admin
 * table, whose name gives back the base name and whose version row gives the schema version. That
 * row must exist exactly once, so a log is built once per file.
 */
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"

#include "Core/Logging/Kavlo.Core.Logging.Database.h"

#include <vector>

namespace Kavlo {

namespace {

// Both names the admin table and finds it again in FindTableBaseName, so a changed suffix would
// leave existing files unrecognised.
constexpr std::string_view cAdminSuffix = ":ZBAdmin";

struct TIndexDef
{
  // Fields goes into the SQL unquoted, as a ready column list; Name is joined to the table's name
  // and quoted.
  const char* Name;
  const char* Fields;
  bool Unique;
};

// Index names carry their table's name in front, since the names of a
// database's indexes share one space. The row keys LogID and MessageID
// are the tables' integer primary keys, unique by themselves.
const std::vector<TIndexDef> cLogIndexes = {
  {"Xref BuildID ActionID Instance", "BuildID, ActionID, Instance", true},
  {"BuildID Index", "BuildID", false},
  {"ParentID Index", "ParentID", false},
  {"Composite LogID and ParentID", "LogID, ParentID", false},
  {"Composite ParentID and LogID", "ParentID, LogID", false},
  {"Composite ParentID and BuildID", "ParentID, BuildID", false},
};
const std::vector<TIndexDef> cMessageIndexes = {{"ParentID Index", "ParentID", false}};
const std::vector<TIndexDef> cHistoryIndexes = {{"BuildID Index", "BuildID", false}};

// SQLite does not enforce the VARCHAR lengths, and a GUID or TIMESTAMP column keeps such texts as
// text. AUTOINCREMENT keeps the keys of deleted rows from being given out again.
const std::vector<TLogColumn> cLogColumns = {{"LogID", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                             {"ParentID", "INTEGER"},
                                             {"BuildID", "GUID"},
                                             {"ActionID", "GUID"},
                                             {"OriginalActionID", "GUID"},
                                             {"Instance", "INTEGER"},
                                             {"LogType", "INTEGER"},
                                             {"StartTime", "TIMESTAMP"},
                                             {"EndTime", "TIMESTAMP"},
                                             {"Result", "BOOLEAN"},
                                             {"ItemName", "TEXT"},
                                             {"ActionName", "VARCHAR(400)"},
                                             {"ActionType", "VARCHAR(100)"},
                                             {"Status", "INTEGER"},
                                             {"Hidden", "BOOLEAN"},
                                             {"HasChildErrors", "BOOLEAN"}};
const std::vector<TLogColumn> cMessageColumns = {
  {"MessageID", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"ParentID", "INTEGER"}, {"Message", "TEXT"}, {"Tag", "INTEGER"}};
// BuildDatabase inserts the version row by position, without naming columns, so the order and
// number of these columns matter.
const std::vector<TLogColumn> cAdminColumns = {{"Property", "VARCHAR(20)"}, {"IntValue", "INTEGER"}};
// BuildID is required but its index is not unique: the schema itself allows several rows for one
// build.
const std::vector<TLogColumn> cHistoryColumns = {
  {"BuildID", "GUID NOT NULL"},    {"LogID", "INTEGER"},        {"StartTime", "TIMESTAMP"},
  {"EndTime", "TIMESTAMP"},        {"Result", "BOOLEAN"},       {"Deleted", "BOOLEAN"},
  {"BuildAutoStarted", "BOOLEAN"}, {"BuildStopped", "BOOLEAN"}, {"StartedBy", "VARCHAR(255)"},
  {"BuildTitle", "VARCHAR(400)"},  {"UserNotes", "TEXT"},       {"ErrorActionID", "GUID"},
  {"LastError", "TEXT"},           {"TotalActions", "INTEGER"}, {"SuccessfulActions", "INTEGER"},
  {"SkippedActions", "INTEGER"},   {"ErrorActions", "INTEGER"}, {"IgnoredActions", "INTEGER"}};

// For a table "Run", the message index becomes CREATE INDEX IF NOT EXISTS "Run:ParentID Index" ON
// "Run:ZBMessages" (ParentID), with the table's full name also in front of the index name:
// "Run:ZBMessages:ParentID Index". An index that already has the name is kept, even if its fields
// differ.
std::string CreateIndexesSQL(const std::string& table, const std::vector<TIndexDef>& indexes)
{
  std::string sql;
  for (const TIndexDef& index : indexes)
    sql += std::string("CREATE ") + (index.Unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
      QuoteIdentifier(table + ":" + index.Name) + " ON " + QuoteIdentifier(table) + " (" + index.Fields + ");";
  return sql;
}

} // namespace

std::string CreateAllIndexesSQL(const TLogTableNames& names)
{
  return CreateIndexesSQL(names.Log, cLogIndexes) + CreateIndexesSQL(names.Messages, cMessageIndexes) +
    CreateIndexesSQL(names.BuildHistory, cHistoryIndexes);
}

namespace {

// Runs the statements in a transaction of their own, rolled back on failure.
void RunInTransaction(TLogDatabase& database, const std::string& sql)
{
  // Outside the try: if a transaction is already open, BEGIN fails and the caller's transaction
  // must not be rolled back here.
  database.Exec("BEGIN;");
  try {
    database.Exec(sql);
    database.Exec("COMMIT;");
  } catch (...) {
    // SQLite ends the transaction itself on some errors, such as a full disk. A ROLLBACK would
    // then fail and hide the first error.
    if (database.InTransaction())
      database.Exec("ROLLBACK;");
    throw;
  }
}

} // namespace

TLogTableNames::TLogTableNames(const std::string& baseName)
  : Log(baseName),
    Messages(baseName + ":ZBMessages"),
    Admin(baseName + std::string(cAdminSuffix)),
    BuildHistory(baseName + ":ZBBuildHistory")
{}

std::string QuoteIdentifier(std::string_view name)
{
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    if (c == '"')
      quoted += '"';
  }
  return quoted + '"';
}

const std::vector<TLogColumn>& LatestColumns(TLogTable table)
{
  switch (table) {
  case TLogTable::Log:
    return cLogColumns;
  case TLogTable::Messages:
    return cMessageColumns;
  case TLogTable::Admin:
    return cAdminColumns;
  case TLogTable::BuildHistory:
    break;
  }
  return cHistoryColumns;
}

const std::string& TLogTableNames::Of(TLogTable table) const
{
  switch (table) {
  case TLogTable::Log:
    return Log;
  case TLogTable::Messages:
    return Messages;
  case TLogTable::Admin:
    return Admin;
  case TLogTable::BuildHistory:
    break;
  }
  return BuildHistory;
}

std::string CreateTableSQL(const std::string& name, TLogTable table)
{
  std::string columns;
  for (const TLogColumn& column : LatestColumns(table))
    columns += (columns.empty() ? "" : ", ") + std::string(column.Name) + " " + column.Type;
  return "CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(name) + " (" + columns + ");";
}

void BuildDatabase(TLogDatabase& database, const TLogTableNames& names)
{
  std::string sql;
  for (const TLogTable table : cLogTables)
    sql += CreateTableSQL(names.Of(table), table);
  sql += CreateAllIndexesSQL(names) + "INSERT INTO " + QuoteIdentifier(names.Admin) + " VALUES('Version', " +
    std::to_string(cLogSchemaVersion) + ");";
  RunInTransaction(database, sql);
}

int GetTableVersion(TLogDatabase& database, const TLogTableNames& names)
{
  TLogStatement& query =
    database.Statement("SELECT IntValue FROM " + QuoteIdentifier(names.Admin) + " WHERE Property = 'Version'");
  if (!query.Step())
    throw Exception("Assertion failure (the log file has no version row)");
  const auto version = static_cast<int>(query.ColumnInt(0));
  if (query.Step())
    throw Exception("Assertion failure (the log file has more than one version row)");
  query.Reset();
  return version;
}

// Counts every schema entry, so a lone view or index also makes the result false.
bool HoldsNoTable(TLogDatabase& database)
{
  TLogStatement& query = database.Statement("SELECT count(*) FROM sqlite_schema");
  const bool empty = query.Step() && query.ColumnInt(0) == 0;
  query.Reset();
  return empty;
}

std::string FindTableBaseName(TLogDatabase& database)
{
  TLogStatement& query = database.Statement("SELECT name FROM sqlite_schema WHERE type = 'table'");
  std::string baseName;
  bool found = false;
  while (query.Step()) {
    const std::string name = query.ColumnText(0);
    // The size check comes first, since a shorter name would make the subtraction wrap around.
    // "Run:ZBAdmin" has 11 characters and the suffix 8, which leaves the base name "Run".
    if (name.size() < cAdminSuffix.size() ||
        name.compare(name.size() - cAdminSuffix.size(), std::string::npos, cAdminSuffix) != 0)
      continue;
    // A separate flag is needed because a table named just ":ZBAdmin" gives an empty base name,
    // the same result as finding none.
    if (found)
      throw Exception("The log file holds more than one log");
    baseName = name.substr(0, name.size() - cAdminSuffix.size());
    found = true;
  }
  return baseName;
}

void RenameTables(TLogDatabase& database, const std::string& oldBaseName, const TLogTableNames& names)
{
  const TLogTableNames oldNames(oldBaseName);
  std::string sql;
  // The old indexes keep their old names: drop them and make the new ones.
  TLogStatement& indexes = database.Statement(
    "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL AND tbl_name IN (?, ?, ?)");
  indexes.Bind(1, oldNames.Log).Bind(2, oldNames.Messages).Bind(3, oldNames.BuildHistory);
  while (indexes.Step())
    sql += "DROP INDEX " + QuoteIdentifier(indexes.ColumnText(0)) + ";";
  // The query must be finished before the transaction runs, as SQLite refuses to drop an index
  // while a read is in progress.
  indexes.Reset();
  const auto rename = [&](const std::string& from, const std::string& to) {
    sql += "ALTER TABLE " + QuoteIdentifier(from) + " RENAME TO " + QuoteIdentifier(to) + ";";
  };
  rename(oldNames.Log, names.Log);
  rename(oldNames.Messages, names.Messages);
  rename(oldNames.Admin, names.Admin);
  rename(oldNames.BuildHistory, names.BuildHistory);
  // Drops, renames and new indexes take effect together or not at all. SQLite carries the
  // remembered AUTOINCREMENT keys over to the new table names. A name already in use makes the
  // rename fail, and the old layout stays.
  RunInTransaction(database, sql + CreateAllIndexesSQL(names));
}

} // namespace Kavlo
