#pragma once

#include "Platform/Kavlo.Platform.Exception.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// The embedded SQL database behind a log file: one connection per file,
// statements prepared once and run with bound parameters only.
namespace Kavlo {

// A failure of the log database; carries the database's result code so
// callers can tell a damaged file from other failures.
class EZBLogDatabaseError : public Exception
{
public:
  EZBLogDatabaseError(std::string message, int resultCode) : Exception(std::move(message)), FResultCode(resultCode) {}

  int ResultCode() const { return FResultCode; }
  // The file is damaged or is no database.
  bool IsCorrupt() const;
  // Another connection holds the file's lock.
  bool IsBusy() const;
  // A row broke a constraint, such as a unique index; the transaction goes
  // on, and the statement was undone unless it was an OR FAIL one, which
  // keeps the rows it wrote before.
  bool IsConstraint() const;

private:
  int FResultCode;
};

// A commit or the start of a transaction failed.
class EZBLogErrorException : public EZBLogDatabaseError
{
public:
  using EZBLogDatabaseError::EZBLogDatabaseError;
};

class TLogDatabase;

// One prepared statement. Parameters are numbered from 1, columns from 0.
// Reset before each use; Step runs it one row further.
class TLogStatement
{
public:
  TLogStatement(const TLogStatement&) = delete;
  TLogStatement& operator=(const TLogStatement&) = delete;
  ~TLogStatement();

  TLogStatement& Reset();
  TLogStatement& Bind(int index, std::int64_t value);
  TLogStatement& Bind(int index, std::string_view value);
  TLogStatement& Bind(int index, bool value) { return Bind(index, std::int64_t{value ? 1 : 0}); }
  // The text is not copied: it must stay unchanged until the statement has
  // run.
  TLogStatement& BindView(int index, std::string_view value);
  // An empty text binds NULL.
  TLogStatement& BindTextOrNull(int index, std::string_view value);
  // The same without a copy, as BindView.
  TLogStatement& BindViewOrNull(int index, std::string_view value);
  TLogStatement& BindNull(int index);
  // True while a row is ready.
  bool Step();
  // Steps to the end and returns the number of rows changed.
  int Execute();

  bool IsNull(int column) const;
  std::int64_t ColumnInt(int column) const;
  std::string ColumnText(int column) const;

private:
  friend class TLogDatabase;
  TLogStatement(TLogDatabase& database, sqlite3_stmt* statement, std::string sql);
  [[noreturn]] void Fail(int resultCode) const;
  TLogStatement& BindText(int index, std::string_view value, bool copy);

  TLogDatabase& FDatabase;
  sqlite3_stmt* FStatement;
  std::string FSql;
};

// A connection to one log file in exclusive locking mode with a rollback
// journal: the lock is taken when the file is opened and held until the
// connection closes, and a writer killed midway leaves a journal that the
// next opening rolls back.
class TLogDatabase
{
public:
  // Opens the file (creating it when create is set). Raises
  // EZBLogDatabaseError when the file cannot be opened or locked.
  TLogDatabase(const std::string& fileName, bool readOnly, bool create);
  ~TLogDatabase();
  TLogDatabase(const TLogDatabase&) = delete;
  TLogDatabase& operator=(const TLogDatabase&) = delete;

  // Runs statements without parameters.
  void Exec(const std::string& sql);
  // The statement prepared once for this connection, reset.
  TLogStatement& Statement(const std::string& sql);
  std::int64_t LastInsertRowID() const;
  // The rows the last statement changed, also one that failed part way.
  int Changes() const;
  bool InTransaction() const;
  bool IsReadOnly() const;
  // The database's text for its last error.
  std::string ErrorText() const;
  // Raises the error of a failed call, with the statement text when given.
  [[noreturn]] void Fail(int resultCode, std::string_view sql) const;

private:
  sqlite3* FHandle = nullptr;
  std::map<std::string, std::unique_ptr<TLogStatement>, std::less<>> FStatements;
};

// The file's first bytes are those of a database of this kind (an empty
// file counts as a new one); an unreadable file counts as one so that the
// opening reports its own error.
bool LooksLikeLogDatabase(const std::string& fileName);

} // namespace Kavlo
