#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.RowWriter.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

const std::string cRowsBuildID = "{B0000000-0000-0000-0000-000000000001}";

// The ID of the action of row index.
std::string RowActionID(int index)
{
  const std::string digits = std::to_string(index);
  return "{A0000000-0000-0000-0000-" + std::string(12 - digits.size(), '0') + digits + "}";
}

// A new log file and a writer of its rows inside a transaction.
class LogRowWriterTest : public ::testing::Test
{
protected:
  LogRowWriterTest() : FDatabase(FFolder.File("Rows.log5"), false, true)
  {
    BuildDatabase(FDatabase, FNames);
    FDatabase.Exec("BEGIN;");
  }

  // Holds count ended action rows, their action IDs RowActionID(0..); the row
  // at duplicate takes the action and instance of the first row.
  void HoldEndedRows(int count, int duplicate)
  {
    for (int index = 0; index < count; ++index) {
      THeldActionRow& row = FWriter.HoldActionRow();
      row.ParentID = 1;
      row.ActionID = RowActionID(index == duplicate ? 0 : index);
      row.OriginalActionID.clear();
      row.Instance = 1;
      row.StartTime = row.EndTime = "2026-12-15 12:00:00.000";
      row.ItemName = "row " + std::to_string(index);
      row.ActionName = "Action";
      row.ActionType = "TAction";
    }
  }

  std::string Single(const std::string& sql)
  {
    TLogStatement& query = FDatabase.Statement(sql);
    const std::string value = query.Step() ? query.ColumnText(0) : "none";
    query.Reset();
    return value;
  }

  TTempFolder FFolder;
  TLogTableNames FNames{"Rows"};
  TLogDatabase FDatabase;
  TLogRowWriter FWriter{FDatabase, FNames};
};

// A statement's worth of rows is written by one statement; a row the file
// refuses costs only itself, wherever it stands, and the keys the rows
// were given stay theirs for good (the table's key sequence covers them).
TEST_F(LogRowWriterTest, ARefusedRowOfAFullStatementIsTheOnlyOneLost)
{
  struct TCase
  {
    int Rows, Duplicate;
  };
  for (const TCase c : {TCase{32, 31}, TCase{32, 10}, TCase{40, 20}, TCase{40, 35}}) {
    SCOPED_TRACE(std::to_string(c.Rows) + " rows, refused " + std::to_string(c.Duplicate));
    FDatabase.Exec("DELETE FROM \"Rows\"; DELETE FROM sqlite_sequence;");
    FWriter.ForgetKeys();
    HoldEndedRows(c.Rows, c.Duplicate);
    EXPECT_THROW(FWriter.WriteHeld(cRowsBuildID), EZBLogDatabaseError);
    EXPECT_EQ(Single("SELECT count(*) FROM \"Rows\""), std::to_string(c.Rows - 1));
    EXPECT_EQ(Single("SELECT count(*) FROM \"Rows\" WHERE ItemName = 'row " + std::to_string(c.Duplicate) + "'"), "0");
    const std::string lastKept = std::to_string(c.Duplicate == c.Rows - 1 ? c.Rows - 1 : c.Rows);
    EXPECT_EQ(Single("SELECT max(LogID) FROM \"Rows\""), lastKept);
    EXPECT_EQ(Single("SELECT seq FROM sqlite_sequence WHERE name = 'Rows'"), lastKept);
  }
}

} // namespace
