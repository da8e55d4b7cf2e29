/*
 * Wraps SQLite so that a failed open, exec, prepare, bind or step is raised as an
 * EZBLogDatabaseError. A caller asks TLogDatabase for a statement by its SQL text, binds values,
 * then steps through rows or executes. The database owns these statements and each keeps a
 * reference back to it for raising errors, so none may be used after the connection is gone.
 * Callers using the same SQL text share one statement, and asking for it again ends a read still
 * under way.
 */
#include "Core/Logging/Kavlo.Core.Logging.Database.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>

namespace Kavlo {

bool EZBLogDatabaseError::IsCorrupt() const
{
  // The connection reports extended codes, whose low byte is the primary one: SQLITE_CORRUPT_INDEX
  // is 779, and 779 & 0xFF gives 11, SQLITE_CORRUPT.
  const int primary = FResultCode & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool EZBLogDatabaseError::IsBusy() const
{
  const int primary = FResultCode & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool EZBLogDatabaseError::IsConstraint() const
{
  return (FResultCode & 0xFF) == SQLITE_CONSTRAINT;
}

TLogStatement::TLogStatement(TLogDatabase& database, sqlite3_stmt* statement, std::string sql)
  : FDatabase(database), FStatement(statement), FSql(std::move(sql))
{}

TLogStatement::~TLogStatement()
{
  sqlite3_finalize(FStatement);
}

void TLogStatement::Fail(int resultCode) const
{
  FDatabase.Fail(resultCode, FSql);
}

TLogStatement& TLogStatement::Reset()
{
  sqlite3_reset(FStatement);
  // A reset alone keeps the old values, so a parameter left unbound would carry over the previous
  // run's value instead of NULL.
  sqlite3_clear_bindings(FStatement);
  return *this;
}

TLogStatement& TLogStatement::Bind(int index, std::int64_t value)
{
  if (const int rc = sqlite3_bind_int64(FStatement, index, value); rc != SQLITE_OK)
    Fail(rc);
  return *this;
}

TLogStatement& TLogStatement::BindText(int index, std::string_view value, bool copy)
{
  // SQLITE_TRANSIENT makes SQLite copy the text during the call; SQLITE_STATIC makes it keep the
  // caller's pointer.
  if (const int rc = sqlite3_bind_text64(FStatement, index, value.data(), value.size(),
                                         copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8);
      rc != SQLITE_OK)
    Fail(rc);
  return *this;
}

TLogStatement& TLogStatement::Bind(int index, std::string_view value)
{
  return BindText(index, value, true);
}

TLogStatement& TLogStatement::BindView(int index, std::string_view value)
{
  return BindText(index, value, false);
}

TLogStatement& TLogStatement::BindViewOrNull(int index, std::string_view value)
{
  return value.empty() ? BindNull(index) : BindView(index, value);
}

TLogStatement& TLogStatement::BindTextOrNull(int index, std::string_view value)
{
  return value.empty() ? BindNull(index) : Bind(index, value);
}

TLogStatement& TLogStatement::BindNull(int index)
{
  if (const int rc = sqlite3_bind_null(FStatement, index); rc != SQLITE_OK)
    Fail(rc);
  return *this;
}

bool TLogStatement::Step()
{
  const int rc = sqlite3_step(FStatement);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  // Ends the failed run; SQLite keeps the error message across the reset, so Fail can still read
  // it.
  sqlite3_reset(FStatement);
  Fail(rc);
}

int TLogStatement::Execute()
{
  while (Step()) {
  }
  // Only INSERT, UPDATE and DELETE set this count; after other statements it still holds an
  // earlier one's.
  return sqlite3_changes(sqlite3_db_handle(FStatement));
}

bool TLogStatement::IsNull(int column) const
{
  // Ask this before reading the column as another type, since a conversion leaves the reported
  // type undefined.
  return sqlite3_column_type(FStatement, column) == SQLITE_NULL;
}

std::int64_t TLogStatement::ColumnInt(int column) const
{
  return sqlite3_column_int64(FStatement, column);
}

std::string TLogStatement::ColumnText(int column) const
{
  // Fetch the text before its length, so that the byte count is that of the UTF-8 form. NULL comes
  // back as an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStatement, column));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(FStatement, column))) : std::string();
}

TLogDatabase::TLogDatabase(const std::string& fileName, bool readOnly, bool create)
{
  int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (create && !readOnly)
    flags |= SQLITE_OPEN_CREATE;
  // NOMUTEX leaves serialising the calls on this connection to its users.
  flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(fileName.c_str(), &FHandle, flags, nullptr);
  try {
    if (rc != SQLITE_OK)
      Fail(rc, {});
    // A log file is outside input: its schema may not call functions with
    // side effects or write to the schema behind the engine's back.
    sqlite3_db_config(FHandle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(FHandle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(FHandle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(FHandle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // With no wait, a lock held elsewhere comes back at once as SQLITE_BUSY.
    sqlite3_busy_timeout(FHandle, 0);
    // An 8 MB page cache: a larger one only made a long run's writer
    // hold more memory, not write faster. The undo record of a statement
    // that writes many rows stays in memory instead of a temporary file.
    Exec("PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-8192;"
         " PRAGMA temp_store=MEMORY;");
    // Take the lock now, so a file another connection holds is refused at
    // once; exclusive locking mode keeps it until the connection closes.
    if (sqlite3_db_readonly(FHandle, "main") == 1)
      Exec("BEGIN; SELECT count(*) FROM sqlite_schema; COMMIT;");
    else
      Exec("BEGIN EXCLUSIVE; COMMIT;");
  } catch (...) {
    // The destructor does not run when the constructor throws, and SQLite usually hands out a
    // handle even for a failed open.
    sqlite3_close_v2(FHandle);
    throw;
  }
}

TLogDatabase::~TLogDatabase()
{
  // Finalize the statements first: sqlite3_close_v2 puts off the real close, and with it the
  // release of the file lock, while any remain.
  FStatements.clear();
  sqlite3_close_v2(FHandle);
}

void TLogDatabase::Fail(int resultCode, std::string_view sql) const
{
  // Without a handle, as when memory ran out during the open, only the code's generic text is
  // available.
  std::string message = FHandle ? sqlite3_errmsg(FHandle) : sqlite3_errstr(resultCode);
  if (!sql.empty())
    message = "Exception class : EZBLogDatabaseError\r\n" + message + "\r\nSQL : " + std::string(sql);
  throw EZBLogDatabaseError(std::move(message), resultCode);
}

void TLogDatabase::Exec(const std::string& sql)
{
  // Execution stops at the first failing statement; the effects of those before it are not undone
  // here.
  if (const int rc = sqlite3_exec(FHandle, sql.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
    Fail(rc, sql);
}

TLogStatement& TLogDatabase::Statement(const std::string& sql)
{
  auto found = FStatements.find(sql);
  if (found == FStatements.end()) {
    sqlite3_stmt* statement = nullptr;
    if (const int rc = sqlite3_prepare_v3(FHandle, sql.c_str(), static_cast<int>(sql.size() + 1),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        rc != SQLITE_OK)
      Fail(rc, sql);
    // Each statement has its own allocation, so references and pointers to it stay valid as the
    // map grows. Each distinct text adds an entry that lasts until the connection closes.
    found = FStatements.emplace(sql, std::unique_ptr<TLogStatement>(new TLogStatement(*this, statement, sql))).first;
  }
  return found->second->Reset();
}

std::int64_t TLogDatabase::LastInsertRowID() const
{
  return sqlite3_last_insert_rowid(FHandle);
}

int TLogDatabase::Changes() const
{
  return sqlite3_changes(FHandle);
}

bool TLogDatabase::InTransaction() const
{
  // Asks SQLite itself, because some errors make it roll back a transaction on its own.
  return sqlite3_get_autocommit(FHandle) == 0;
}

bool TLogDatabase::IsReadOnly() const
{
  // Can be true even after a read-write open, as SQLite falls back to read-only for a
  // write-protected file.
  return sqlite3_db_readonly(FHandle, "main") == 1;
}

std::string TLogDatabase::ErrorText() const
{
  return sqlite3_errmsg(FHandle);
}

bool LooksLikeLogDatabase(const std::string& fileName)
{
  static constexpr char cHeader[] = "SQLite format 3"; // with its terminating zero: 16 bytes
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
    return true;
  char head[sizeof cHeader] = {};
  in.read(head, sizeof head);
  // A 10-byte file is neither empty nor a full header, so it is refused.
  return in.gcount() == 0 || (in.gcount() == sizeof head && std::memcmp(head, cHeader, sizeof head) == 0);
}

} // namespace Kavlo
