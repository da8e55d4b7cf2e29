#pragma once

#include <string>
#include <string_view>

// The layout of a log database: four tables named after the log file's base
// name, their indexes and the version row.
namespace Kavlo {

class TLogDatabase;

// The schema version of the layout made here; it is also the latest.
inline constexpr int cLogSchemaVersion = 109;

// The four table names of a log, unquoted: the base name, then the base
// name with ":ZBMessages", ":ZBAdmin" and ":ZBBuildHistory".
struct TLogTableNames
{
  explicit TLogTableNames(const std::string& baseName);

  std::string Log;
  std::string Messages;
  std::string Admin;
  std::string BuildHistory;
};

// The name as an SQL identifier: in double quotes, inner ones doubled.
std::string QuoteIdentifier(std::string_view name);

// Makes the four tables (those that exist already are kept), their indexes
// and the version row in one transaction.
void BuildDatabase(TLogDatabase& database, const TLogTableNames& names);
// The schema version in the administration table; raises "Assertion
// failure" unless it holds exactly one version row.
int GetTableVersion(TLogDatabase& database, const TLogTableNames& names);
// The base name the file's tables carry ("" when it has no administration
// table); raises when several logs share the file.
std::string FindTableBaseName(TLogDatabase& database);
// Renames the four tables of the log oldBaseName to names, with their
// indexes, in one transaction (a log file that was copied or renamed).
void RenameTables(TLogDatabase& database, const std::string& oldBaseName, const TLogTableNames& names);

} // namespace Kavlo
