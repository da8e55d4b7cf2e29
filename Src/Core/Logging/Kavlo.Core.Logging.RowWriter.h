#pragma once

#include "Core/Logging/Kavlo.Core.Logging.HeldRows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

class TLogDatabase;
class TLogStatement;
struct TLogTableNames;

// The rows a log writer holds back, written many to a statement: action
// rows from their action's start on, message lines from their arrival on.
// Each held row has the key AUTOINCREMENT would have given it had it been
// written at once, so held rows keep their places. Not thread-safe: the
// writer's owner serialises every call.
class TLogRowWriter
{
public:
  // Writes to the tables of names in database, which outlives the writer.
  TLogRowWriter(TLogDatabase& database, const TLogTableNames& names);
  ~TLogRowWriter();
  TLogRowWriter(const TLogRowWriter&) = delete;
  TLogRowWriter& operator=(const TLogRowWriter&) = delete;

  // A new held action row with the next LogID; the caller sets the rest.
  THeldActionRow& HoldActionRow();
  // The held row with that LogID, or null.
  THeldActionRow* FindActionRow(std::int64_t logID) { return FActionRows.Find(logID); }
  // The LogID of the held row of that action instance, or -1.
  std::int64_t HeldLogIDOf(const std::string& actionID, int instance) const
  {
    return FActionRows.LogIDOf(actionID, instance);
  }
  // After an action row got its end: writes the ended rows of buildID once
  // they fill a statement.
  void RowEnded(const std::string& buildID);

  // Holds a message line and returns its MessageID. Outside a transaction
  // the line is written at once, as its own change of the file.
  std::int64_t HoldMessage(std::int64_t parentID, const std::string& text, std::int64_t tag);
  // The held line with that MessageID, or null.
  THeldMessageRow* FindMessage(std::int64_t messageID) { return FMessages.Find(messageID); }

  // Writes every held row as it stands, the action rows as rows of
  // buildID, and stops holding them, whether or not the writes succeed.
  void WriteHeld(const std::string& buildID);

  // The next LogID, as TakeLogID hands it out.
  std::int64_t TakeLogID();
  // The LogID the next action row gets; 0 to ask the file again.
  void SetNextLogID(std::int64_t logID) { FNextLogID = logID; }
  // Asks the file again for both next keys: rows were deleted, or another
  // build may write next.
  void ForgetKeys() { FNextLogID = FNextMessageID = 0; }

private:
  // A statement prepared on first use.
  struct TInsert
  {
    std::string Sql;
    TLogStatement* Prepared = nullptr;
  };
  // The statements that write the rows of one table: a row, a statement's
  // worth of rows, and the removal of a row by its key.
  struct TTableStatements
  {
    TInsert& Single;
    TInsert& Batch;
    TInsert& Delete;
  };

  TLogStatement& Use(TInsert& insert);
  std::int64_t TakeMessageID();
  std::int64_t FindNextKey(const std::string& quotedTable, const char* keyColumn, const std::string& tableName);
  void WriteEndedRows(const std::string& buildID);
  void WriteMessages();
  // Writes the rows, a statement's worth at a time, the rest one by one. A
  // statement the file refuses for a broken constraint is tried again row
  // by row, so only the rows at fault are lost; the first failure is raised
  // once every row was tried.
  template <class TRow, class TBind>
  void WriteRows(const std::vector<const TRow*>& rows, const TTableStatements& statements, const TBind& bind);

  TLogDatabase& FDatabase;
  std::string FLogTable, FMessageTable;
  std::string FLogTableName, FMessageTableName;
  TInsert FInsertActionRow, FInsertActionRows, FDeleteActionRow, FInsertMessage, FInsertMessages, FDeleteMessage;
  const TTableStatements FActionRowStatements{FInsertActionRow, FInsertActionRows, FDeleteActionRow};
  const TTableStatements FMessageStatements{FInsertMessage, FInsertMessages, FDeleteMessage};
  // 0 while unknown: the file is asked.
  std::int64_t FNextLogID = 0;
  std::int64_t FNextMessageID = 0;
  THeldActionRows FActionRows;
  THeldMessageRows FMessages;
};

} // namespace Kavlo
