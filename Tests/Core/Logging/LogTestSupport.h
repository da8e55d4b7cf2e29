/*
 * Helpers for tests that write a build log and then check the file through plain SQLite, apart
 * from the logging code itself. WriteSmallRun feeds an archive a fixed sequence of receiver calls
 * with times taken from At, and Query or Single then read the closed file back as text. TReports
 * and TManualClock stand in for the surroundings: one gathers global error reports, the other
 * supplies ticks that move only when a test sets them.
 */
#pragma once

#include "Core/Logging/Kavlo.Core.Logging.Archive.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace LogTest {

using TRow = std::vector<std::string>;

// The rows of a query on a closed log file, every column as text ("null"
// for NULL).
inline std::vector<TRow> Query(const std::string& fileName, const std::string& sql)
{
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, so it is closed here too.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + fileName);
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close.
    const std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(error + " in " + sql);
  }
  std::vector<TRow> rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    TRow row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      // The byte count keeps text with embedded zero bytes whole. An empty string stays "", so it
      // differs from NULL, but a stored text 'null' does not.
      row.push_back(text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i))) : "null");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Insists on exactly one row with one column, so a query that finds nothing throws instead of
// passing as an empty value.
inline std::string Single(const std::string& fileName, const std::string& sql)
{
  const std::vector<TRow> rows = Query(fileName, sql);
  if (rows.size() != 1 || rows[0].size() != 1)
    throw std::runtime_error("not one value: " + sql);
  return rows[0][0];
}

// Collects the global error reports of a test.
struct TReports
{
  TReports()
  {
    // The procedure captures this and is also registered under it, so the object must stay at its
    // address until the destructor removes it.
    Kavlo::AssignGlobalErrorReportingProcedure([this](const std::string& text) { Texts.push_back(text); }, this);
  }
  ~TReports() { Kavlo::RemoveGlobalErrorReportingProcedure(this); }
  std::vector<std::string> Texts;
};

// A tick counter the test moves by hand.
struct TManualClock
{
  // Atomic, so a test can move the time while another thread reads it. The source from Source()
  // refers to this object, which must outlive it.
  std::atomic<std::uint32_t> Now{1000};
  Kavlo::TTickSource Source()
  {
    return [this] { return Now.load(); };
  }
};

// IDs of a small project.
inline const std::string ListID = "{11111111-1111-1111-1111-111111111111}";
inline const std::string GroupID = "{22222222-2222-2222-2222-222222222222}";
inline const std::string ChildID = "{33333333-3333-3333-3333-333333333333}";
inline const std::string OtherID = "{44444444-4444-4444-4444-444444444444}";
inline const std::string OriginalID = "{55555555-5555-5555-5555-555555555555}";

inline Kavlo::TDateTime At(int second)
{
  // The unit is days, so 43200 seconds add 0.5 and give 46001.0. The floating divisor keeps the
  // fraction, which integer division would drop.
  return 46000.5 + second / 86400.0;
}

// Writes what a run of one list records: the list, a group action with a
// child action that logs a line, and their ends.
inline void WriteSmallRun(Kavlo::IZBLogArchive& archive, const std::string& title, bool childResult = true,
                          int startSecond = 0)
{
  using namespace Kavlo;
  // Hides LogTest::At within this function: with startSecond 100, At(3) is second 103. Runs
  // written with different offsets keep their times apart.
  const auto At = [startSecond](int second) { return LogTest::At(startSecond + second); };
  archive.Receiver_StartBuild(title, At(0), false, "", false, "tester");
  archive.Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
  archive.Receiver_StartAction(GroupID, OriginalID, "", ListID, "Group", "TZBGroupAction", "Group title", 1, 0, 1,
                               TZBActionStatus::bsRunning, At(2), false);
  archive.Receiver_StartAction(ChildID, "", GroupID, ListID, "Child", "TZBChildAction", "Child title", 1, 1, 1,
                               TZBActionStatus::bsRunning, At(3), false);
  archive.Receiver_LogMessage(ChildID, 1, "child says " + title, TStatusTag::Information, At(4));
  archive.Receiver_EndAction(ChildID, ListID, 1, 1, childResult,
                             childResult ? TZBActionStatus::bsCompleted : TZBActionStatus::bsError, At(5), false);
  // The last argument is the inverse of childResult: a failed child is reported here, before the
  // group itself ends with status bsCompleted.
  archive.Receiver_ActionChildrenDone(ListID, 1, GroupID, 1, !childResult);
  archive.Receiver_EndAction(GroupID, ListID, 1, 1, childResult, TZBActionStatus::bsCompleted, At(6), false);
  archive.Receiver_EndActionList(ListID, 1, At(7), childResult);
  archive.Receiver_EndBuild(childResult, At(8), false, childResult ? "" : ChildID, 1);
}

} // namespace LogTest
