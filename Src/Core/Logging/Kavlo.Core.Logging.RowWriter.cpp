#include "Core/Logging/Kavlo.Core.Logging.RowWriter.h"

#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"

#include <algorithm>
#include <exception>
#include <type_traits>

namespace Kavlo {

namespace {

// Held rows written by one statement: one statement for many rows costs
// the file far less than a statement for each. The statement stops at a
// row the file refuses and keeps the rows before it (OR FAIL): undoing
// them itself would make the file copy every page the statement touches.
constexpr std::size_t cRowsPerInsert = 32;

// " VALUES (...), (...)" for count rows of the tuple.
std::string ValuesOf(const std::string& tuple, std::size_t count)
{
  std::string values = " VALUES " + tuple;
  for (std::size_t row = 1; row < count; ++row)
    values += ", " + tuple;
  return values;
}

// Binds a held action row's values from parameter first on; the texts are
// not copied.
struct TActionRowBinder
{
  static constexpr int Parameters = 15;

  static std::int64_t Key(const THeldActionRow& row) { return row.LogID; }

  void operator()(TLogStatement& insert, int first, const THeldActionRow& row) const
  {
    insert.Bind(first, row.LogID)
      .BindViewOrNull(first + 1, BuildID)
      .BindView(first + 2, row.ActionID)
      .BindViewOrNull(first + 3, row.OriginalActionID)
      .Bind(first + 4, std::int64_t{row.Instance})
      .Bind(first + 5, row.ParentID)
      .Bind(first + 6, row.Result)
      .BindView(first + 7, row.StartTime)
      .BindViewOrNull(first + 8, row.EndTime)
      .BindView(first + 9, row.ItemName)
      .BindView(first + 10, row.ActionName)
      .BindView(first + 11, row.ActionType)
      .Bind(first + 12, row.Status)
      .Bind(first + 13, row.Hidden);
    if (row.HasChildErrors)
      insert.Bind(first + 14, true);
    else
      insert.BindNull(first + 14);
  }

  const std::string& BuildID;
};

// The same for a held message line.
struct TMessageRowBinder
{
  static constexpr int Parameters = 4;

  static std::int64_t Key(const THeldMessageRow& row) { return row.MessageID; }

  void operator()(TLogStatement& insert, int first, const THeldMessageRow& row) const
  {
    insert.Bind(first, row.MessageID)
      .Bind(first + 1, row.ParentID)
      .BindView(first + 2, row.Message)
      .Bind(first + 3, row.Tag);
  }
};

// Pointers to the rows that pass the filter, in their order.
template <class TRows, class TFilter>
auto RowsWhere(const TRows& rows, TFilter filter)
{
  std::vector<const std::remove_cvref_t<decltype(*rows.begin())>*> picked;
  for (const auto& row : rows)
    if (filter(row))
      picked.push_back(&row);
  return picked;
}

const auto cEveryRow = [](const auto&) { return true; };

// Stops holding the rows when it goes, whatever the writes did.
template <class TRows>
struct TClearWhenDone
{
  TRows& Rows;
  ~TClearWhenDone() { Rows.Clear(); }
};

} // namespace

TLogRowWriter::TLogRowWriter(TLogDatabase& database, const TLogTableNames& names)
  : FDatabase(database),
    FLogTable(QuoteIdentifier(names.Log)),
    FMessageTable(QuoteIdentifier(names.Messages)),
    FLogTableName(names.Log),
    FMessageTableName(names.Messages)
{
  const std::string actionRowInto = " INTO " + FLogTable +
    " (LogID, BuildID, ActionID, OriginalActionID, Instance, ParentID, LogType, Result, StartTime,"
    " EndTime, ItemName, ActionName, ActionType, Status, Hidden, HasChildErrors)";
  const std::string actionTuple =
    "(?, ?, ?, ?, ?, ?, " + std::to_string(cLogTypeAction) + ", ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  FInsertActionRow.Sql = "INSERT" + actionRowInto + ValuesOf(actionTuple, 1);
  FInsertActionRows.Sql = "INSERT OR FAIL" + actionRowInto + ValuesOf(actionTuple, cRowsPerInsert);
  FDeleteActionRow.Sql = "DELETE FROM " + FLogTable + " WHERE LogID = ?";
  const std::string messageInto = " INTO " + FMessageTable + " (MessageID, ParentID, Message, Tag)";
  FInsertMessage.Sql = "INSERT" + messageInto + ValuesOf("(?, ?, ?, ?)", 1);
  FInsertMessages.Sql = "INSERT OR FAIL" + messageInto + ValuesOf("(?, ?, ?, ?)", cRowsPerInsert);
  FDeleteMessage.Sql = "DELETE FROM " + FMessageTable + " WHERE MessageID = ?";
}

TLogRowWriter::~TLogRowWriter() = default;

TLogStatement& TLogRowWriter::Use(TInsert& insert)
{
  if (!insert.Prepared)
    // The database keeps its statements as long as it is open.
    return *(insert.Prepared = &FDatabase.Statement(insert.Sql));
  return insert.Prepared->Reset();
}

THeldActionRow& TLogRowWriter::HoldActionRow()
{
  const std::int64_t logID = TakeLogID();
  THeldActionRow& row = FActionRows.Add();
  row.LogID = logID;
  return row;
}

void TLogRowWriter::RowEnded(const std::string& buildID)
{
  if (FActionRows.EndedCount() >= cRowsPerInsert)
    WriteEndedRows(buildID);
}

std::int64_t TLogRowWriter::HoldMessage(std::int64_t parentID, const std::string& text, std::int64_t tag)
{
  const std::int64_t messageID = TakeMessageID();
  THeldMessageRow& line = FMessages.Add();
  line.MessageID = messageID;
  line.ParentID = parentID;
  line.Message = text;
  line.Tag = tag;
  if (FMessages.Size() >= cRowsPerInsert || !FDatabase.InTransaction())
    WriteMessages();
  return messageID;
}

void TLogRowWriter::WriteHeld(const std::string& buildID)
{
  // The action rows are written whatever the lines' write does.
  std::exception_ptr failure;
  try {
    WriteMessages();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    const TClearWhenDone<THeldActionRows> clear{FActionRows};
    WriteRows(RowsWhere(FActionRows, cEveryRow), FActionRowStatements, TActionRowBinder{buildID});
  }
  if (failure)
    std::rethrow_exception(failure);
}

void TLogRowWriter::WriteEndedRows(const std::string& buildID)
{
  struct TRelease
  {
    THeldActionRows& Rows;
    ~TRelease() { Rows.ReleaseEnded(); }
  } release{FActionRows};
  WriteRows(RowsWhere(FActionRows, [](const THeldActionRow& row) { return row.Ended(); }), FActionRowStatements,
            TActionRowBinder{buildID});
}

void TLogRowWriter::WriteMessages()
{
  const TClearWhenDone<THeldMessageRows> clear{FMessages};
  WriteRows(RowsWhere(FMessages, cEveryRow), FMessageStatements, TMessageRowBinder{});
}

template <class TRow, class TBind>
void TLogRowWriter::WriteRows(const std::vector<const TRow*>& rows, const TTableStatements& statements,
                              const TBind& bind)
{
  std::exception_ptr failure;
  const auto writeOne = [&](const TRow& row) {
    try {
      TLogStatement& insert = Use(statements.Single);
      bind(insert, 1, row);
      insert.Execute();
    } catch (const EZBLogDatabaseError&) {
      if (!failure)
        failure = std::current_exception();
    }
  };
  std::size_t next = 0;
  for (; rows.size() - next >= cRowsPerInsert; next += cRowsPerInsert) {
    try {
      TLogStatement& insert = Use(statements.Batch);
      for (std::size_t i = 0; i < cRowsPerInsert; ++i)
        bind(insert, static_cast<int>(i) * TBind::Parameters + 1, *rows[next + i]);
      insert.Execute();
    } catch (const EZBLogDatabaseError& error) {
      if (!error.IsConstraint())
        throw;
      // The rows kept before the refused one go, so that each row is
      // written alone as if the statement had never run.
      const auto kept = static_cast<std::size_t>(FDatabase.Changes());
      for (std::size_t i = 0; i < kept; ++i)
        Use(statements.Delete).Bind(1, TBind::Key(*rows[next + i])).Execute();
      for (std::size_t i = 0; i < cRowsPerInsert; ++i)
        writeOne(*rows[next + i]);
    }
  }
  for (; next < rows.size(); ++next)
    writeOne(*rows[next]);
  if (failure)
    std::rethrow_exception(failure);
}

std::int64_t TLogRowWriter::TakeLogID()
{
  if (FNextLogID <= 0)
    FNextLogID = FindNextKey(FLogTable, "LogID", FLogTableName);
  return FNextLogID++;
}

std::int64_t TLogRowWriter::TakeMessageID()
{
  if (FNextMessageID <= 0)
    FNextMessageID = FindNextKey(FMessageTable, "MessageID", FMessageTableName);
  return FNextMessageID++;
}

std::int64_t TLogRowWriter::FindNextKey(const std::string& quotedTable, const char* keyColumn,
                                        const std::string& tableName)
{
  // AUTOINCREMENT gives one more than the largest key the table ever had:
  // its highest row's or, after deletions, the one the database remembers.
  TLogStatement& highest =
    FDatabase.Statement("SELECT coalesce(max(" + std::string(keyColumn) + "), 0) FROM " + quotedTable);
  highest.Step();
  std::int64_t largest = highest.ColumnInt(0);
  highest.Reset();
  TLogStatement& remembered =
    FDatabase.Statement("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'sqlite_sequence'");
  remembered.Step();
  const bool hasSequences = remembered.ColumnInt(0) != 0;
  remembered.Reset();
  if (hasSequences) {
    TLogStatement& sequence = FDatabase.Statement("SELECT seq FROM sqlite_sequence WHERE name = ?");
    sequence.Bind(1, tableName);
    if (sequence.Step())
      largest = std::max(largest, sequence.ColumnInt(0));
    sequence.Reset();
  }
  return largest + 1;
}

} // namespace Kavlo
