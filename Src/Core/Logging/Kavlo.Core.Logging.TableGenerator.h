#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The layout of a log database: four tables named after the log file's base
// name, their indexes and the version row.
namespace Kavlo {

class TLogDatabase;

// The schema version of the layout made here; it is also the latest.
inline constexpr int cLogSchemaVersion = 109;

// The kinds of row of the log table (its LogType column).
inline constexpr int cLogTypeBuild = 1;
inline constexpr int cLogTypeActionList = 2;
inline constexpr int cLogTypeAction = 3;

// The four tables of a log.
enum class TLogTable : std::uint8_t { Log, Messages, Admin, BuildHistory };
inline constexpr std::array<TLogTable, 4> cLogTables = {TLogTable::Log, TLogTable::Messages, TLogTable::Admin,
                                                        TLogTable::BuildHistory};

// One column of a table: its name and its SQL type with constraints.
struct TLogColumn
{
  const char* Name;
  const char* Type;
};

// The columns of the table in the latest layout, in order.
const std::vector<TLogColumn>& LatestColumns(TLogTable table);

// The four table names of a log, unquoted: the base name, then the base
// name with ":ZBMessages", ":ZBAdmin" and ":ZBBuildHistory".
struct TLogTableNames
{
  explicit TLogTableNames(const std::string& baseName);

  const std::string& Of(TLogTable table) const;

  std::string Log;
  std::string Messages;
  std::string Admin;
  std::string BuildHistory;
};

// The name as an SQL identifier: in double quotes, inner ones doubled.
std::string QuoteIdentifier(std::string_view name);

// "CREATE TABLE IF NOT EXISTS" for a table of the latest layout under name.
std::string CreateTableSQL(const std::string& name, TLogTable table);
// "CREATE INDEX IF NOT EXISTS" for every index of the four tables.
std::string CreateAllIndexesSQL(const TLogTableNames& names);

// Makes the four tables (those that exist already are kept), their indexes
// and the version row in one transaction.
void BuildDatabase(TLogDatabase& database, const TLogTableNames& names);
// The schema version in the administration table; raises "Assertion
// failure" unless it holds exactly one version row.
int GetTableVersion(TLogDatabase& database, const TLogTableNames& names);
// The database holds no table, index or view at all.
bool HoldsNoTable(TLogDatabase& database);
// The base name the file's tables carry ("" when it has no administration
// table); raises when several logs share the file.
std::string FindTableBaseName(TLogDatabase& database);
// Renames the four tables of the log oldBaseName to names, with their
// indexes, in one transaction (a log file that was copied or renamed).
void RenameTables(TLogDatabase& database, const std::string& oldBaseName, const TLogTableNames& names);

} // namespace Kavlo
