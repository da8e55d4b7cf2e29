/*
 * Writes build runs into a SQLite log file and reads them back as history and statistics. The
 * constructor opens, creates, renames or upgrades the file; a build start then opens a transaction
 * in which the Receiver_ methods record action lists, actions and messages. Action and message
 * rows first wait in memory in FRowWriter, so any SQL that needs them must come after
 * WriteHeldRows. Rows are linked by LogID, which GetLogIDofAction finds in the cache, the held
 * rows or the file. CheckTransaction commits at intervals, and FinishBuild commits the rest and
 * clears the build's state.
 */
#include "Core/Logging/Kavlo.Core.Logging.ArchiveDB.h"

#include "Core/Kavlo.Core.InstanceLog.h"
#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.HistoryItem.h"
#include "Core/Logging/Kavlo.Core.Logging.Owner.h"
#include "Core/Logging/Kavlo.Core.Logging.RowWriter.h"
#include "Core/Logging/Kavlo.Core.Logging.UpgradeScripts.h"
#include "Core/Logging/Kavlo.Core.Logging.Utils.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.FormatSettings.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace Kavlo {

namespace {

// The least time between two commits that CheckTransaction makes. A longer interval means fewer
// commits, but more rows lost if the process is killed.
constexpr std::uint32_t cCommitIntervalMs = 2000;
const char* const cAbandonedBuildError =
  "BUILD ENDED ABNORMALLY: the process running it stopped before the end of the build was written";

// The numeric value of the enumerator is what the file stores, so renumbering the enumerators
// would change the meaning of rows already written.
std::int64_t Ordinal(TStatusTag tag)
{
  return static_cast<std::int64_t>(tag);
}

std::int64_t Ordinal(TZBActionStatus status)
{
  return static_cast<std::int64_t>(status);
}

// The file carries the read-only attribute: nobody may write it.
bool HasReadOnlyAttribute(const std::string& fileName)
{
  struct stat info
  {};
  // A file that stat cannot examine counts as not read-only. One write bit for the owner, the
  // group or others is enough to make the answer false.
  return ::stat(fileName.c_str(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Tells a log still to be made from one that holds something. If the size cannot be read, the file
// counts as missing only when exists() does not find it, so an existing file with an unreadable
// size is not taken for a new one.
bool IsMissingOrEmpty(const std::string& fileName)
{
  std::error_code error;
  const auto size = std::filesystem::file_size(fileName, error);
  return error ? !std::filesystem::exists(fileName, error) : size == 0;
}

// The base name and the open failure's text; database errors keep their
// code so that a damaged file is recognised. A file in use names the
// process that holds it, when it is known.
[[noreturn]] void RaiseOpenFailure(const std::string& prefix, const EZBLogDatabaseError& error,
                                   const std::string& fileName)
{
  if (error.IsBusy()) {
    const std::string holder = LiveLogHolder(fileName);
    throw EZBLogDatabaseError(std::string(LogInUseMessage) + (holder.empty() ? "" : ": " + holder), error.ResultCode());
  }
  throw EZBLogDatabaseError(prefix + "\r\n" + error.Message(), error.ResultCode());
}

// How long a log another process is making is waited for before it counts
// as in use: its making takes some milliseconds.
constexpr std::chrono::seconds cNewLogWait{5};

// Opens the log file, creating it when it is missing or empty (create says
// which). Two processes making one new log at once can each keep the other
// from its lock, and both would be refused: while the file stays empty (its
// maker has not committed it yet) the opening is tried again after a pause
// of a random length, for cNewLogWait at most. Once the file is made, its
// lock is a run's, and the refusal stands. Raises EZBLogDatabaseError as
// TLogDatabase.
std::shared_ptr<TLogDatabase> OpenLogDatabase(const std::string& fileName, bool readOnly, bool& create)
{
  // A steady clock keeps the wait at its set length even when the system time is changed
  // meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + cNewLogWait;
  // The random seed gives two competing processes different pauses; with equal ones they could
  // keep colliding at every try.
  std::minstd_rand pauses(std::random_device{}());
  std::uniform_int_distribution<int> pauseMs(1, 9);
  for (;;) {
    // Worked out anew on each pass, because another process may have made the file during the
    // pause. It is then opened as an existing log, and the caller must not build the tables again.
    create = IsMissingOrEmpty(fileName);
    try {
      // A new file has to be written even when the caller asked for read-only: readOnly true with
      // create true opens it for writing, while readOnly true with create false opens it
      // read-only.
      return std::make_shared<TLogDatabase>(fileName, readOnly && !create, create);
    } catch (const EZBLogDatabaseError& error) {
      if (!error.IsBusy() || !create || !IsMissingOrEmpty(fileName) || std::chrono::steady_clock::now() >= deadline)
        throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(pauses)));
  }
}

} // namespace

TZBLogArchiveDBImpl::TZBLogArchiveDBImpl(const std::string& AFileName, bool AReadOnly,
                                         const TDBProgressCallback& progressCallback, TTickSource tickSource,
                                         std::shared_ptr<std::recursive_mutex> lock)
  : FFileName(AFileName),
    FNames(Platform::ChangeFileExt(Platform::ExtractFileName(AFileName), "")),
    FOpenedReadOnly(AReadOnly),
    FReadOnly(AReadOnly),
    FTickSource(std::move(tickSource))
{
  // This check and the one on the file's content come before the opening, so a file that is not a
  // log is refused before anything can be written to it.
  if (!IsZBLogArchiveDB(AFileName))
    throw Exception("Log files must have extension : .log5");
  if (!FTickSource)
    FTickSource = [] { return TWindowsUtils::GetTickCount(); };
  // A copy, because FNames may be replaced below by the names found in the file, while the
  // comparison and the error messages need the name that follows from the file name.
  const std::string baseName = FNames.Log;
  if (!LooksLikeLogDatabase(FFileName))
    throw Exception("The file " + FFileName + " is not a log database of this engine and was left unchanged");

  // A missing or empty file becomes a new log.
  bool create = false;
  try {
    FDatabase = OpenLogDatabase(FFileName, AReadOnly, create);
  } catch (const EZBLogDatabaseError& error) {
    RaiseOpenFailure("Unable to open log file " + baseName, error, FFileName);
  }
  // A file whose making was cut short (its process killed before the tables
  // were committed) holds no table once its journal is rolled back, which
  // the opening did: it is made anew, as a missing file is.
  if (create || (!FDatabase->IsReadOnly() && HoldsNoTable(*FDatabase))) {
    BuildDatabase(*FDatabase, FNames);
    if (!std::filesystem::exists(FFileName))
      throw Exception("Error creating log file!");
  }

  try {
    // From here on the tables must exist, whether just built or found. A file without a
    // recognisable set of tables is refused, not filled.
    const std::string tablesBaseName = FindTableBaseName(*FDatabase);
    if (tablesBaseName.empty())
      throw Exception("Table does not exist");
    // Example: A.log5 copied to B.log5 still holds tables named after A. Opened for writing, they
    // are renamed after B; opened read-only, they cannot be, so FNames takes the names after A and
    // later SQL uses those.
    if (tablesBaseName != baseName) {
      // The file was copied or renamed: its tables follow its name.
      if (FDatabase->IsReadOnly())
        FNames = TLogTableNames(tablesBaseName);
      else
        RenameTables(*FDatabase, tablesBaseName, FNames);
    }
    // Proves that the log table can be read before anything depends on it. An empty table passes,
    // since only a failing statement raises an error.
    TLogStatement& probe = FDatabase->Statement("SELECT LogID FROM " + QuoteIdentifier(FNames.Log) + " LIMIT 1");
    probe.Step();
    // A statement left open would hold the table against an upgrade.
    probe.Reset();
  } catch (const EZBLogDatabaseError& error) {
    FReadOnly = true;
    RaiseOpenFailure("Unable to open table " + baseName, error, FFileName);
  }
  // The names are settled only now, after a possible rename. MakeWriterSql builds its texts from
  // these quoted names, so they must be set before it is called.
  FLogTable = QuoteIdentifier(FNames.Log);
  FMessageTable = QuoteIdentifier(FNames.Messages);
  FHistoryTable = QuoteIdentifier(FNames.BuildHistory);
  // Only the texts are made here. Use prepares each one at its first call, which comes after the
  // upgrade below, so none is prepared against the old tables.
  FWriterSql = MakeWriterSql();
  FRowWriter = std::make_unique<TLogRowWriter>(*FDatabase, FNames);

  const int version = GetTableVersion(*FDatabase, FNames);
  // An equal version goes straight on, a newer one is refused and an older one is upgraded. The
  // upgrade writes to the file, so an old log opened read-only is refused as well.
  if (version > cLogSchemaVersion)
    throw Exception("The log file " + FFileName + " has version " + std::to_string(version) +
                    ", made by a newer version of this engine; versions up to " + std::to_string(cLogSchemaVersion) +
                    " can be read");
  if (version < cLogSchemaVersion) {
    if (FDatabase->IsReadOnly())
      throw Exception("The log file " + FFileName + " has version " + std::to_string(version) +
                      " and must be upgraded; it can only be upgraded when it is opened for writing");
    const char* const progressMessage = "Upgrading Log File...";
    if (progressCallback)
      progressCallback(progressMessage, 0, false);
    UpgradeDatabase(*FDatabase, FNames, version, progressCallback);
    if (progressCallback)
      progressCallback(progressMessage, 100, true);
  }
  // A missing log asked for read-only was opened for writing to build its tables, but FReadOnly
  // stays true for it. The Receiver_ methods then write nothing, and no holder file is made.
  FReadOnly = FReadOnly || FDatabase->IsReadOnly();
  if (!FReadOnly) {
    // Comes after the checks and the upgrade: when one of them throws, the destructor does not
    // run, and a holder file written earlier would stay behind.
    WriteLogHolder(FFileName);
    FHoldsForWriting = true;
  }
  // The callback lets the read source have the held rows written to the file. It captures this, so
  // it may be called only while this object lives.
  FReadSource = std::make_shared<TLogReadSource>(std::move(lock), FDatabase, FNames, [this] { WriteHeldRows(); });
}

TZBLogArchiveDBImpl::~TZBLogArchiveDBImpl()
{
  // An exception must not leave a destructor, as that would end the process.
  try {
    CommitIfInTransaction();
  } catch (...) {
    // The file is closed anyway; an uncommitted transaction rolls back.
  }
  FDatabase.reset();
  std::error_code ignored;
  // Only an object that wrote the holder file removes it, so a read-only one leaves the file of a
  // writing process in place. A failed removal is ignored.
  if (FHoldsForWriting)
    std::filesystem::remove(LogHolderFileName(FFileName), ignored);
}

void TZBLogArchiveDBImpl::CommitIfInTransaction()
{
  // The held rows go first so that they are part of the commit. With no transaction open they are
  // still written, each statement then committing by itself.
  WriteHeldRows();
  if (FDatabase->InTransaction())
    FDatabase->Exec("COMMIT;");
}

TZBLogArchiveDBImpl::TWriterSql TZBLogArchiveDBImpl::MakeWriterSql() const
{
  const std::string updateLog = "UPDATE " + FLogTable + " SET ";
  const std::string ofListRow = " WHERE LogID = ? AND LogType = " + std::to_string(cLogTypeActionList);
  const std::string ofActionRow = " WHERE LogID = ? AND LogType = " + std::to_string(cLogTypeAction);
  TWriterSql sql;
  // Action lists store their ID in the ActionID column too, so this one query finds the row of a
  // list as well as that of an action.
  sql.FindRow.Sql = "SELECT LogID FROM " + FLogTable + " WHERE BuildID = ? AND ActionID = ? AND Instance = ? LIMIT 1";
  // A list starts with Result 1 and keeps it until FailActionList or EndActionList changes it.
  sql.InsertActionList.Sql = "INSERT INTO " + FLogTable +
    " (LogID, BuildID, ActionID, ParentID, LogType, StartTime, ItemName, Instance, Result)"
    " VALUES (?, ?, ?, ?, " +
    std::to_string(cLogTypeActionList) + ", ?, ?, ?, 1)";
  sql.EndAction.Sql = updateLog + "EndTime = ?, Result = ?, Status = ?" + ofActionRow;
  sql.EndGroupAction.Sql = updateLog + "EndTime = ?" + ofActionRow;
  sql.EndActionList.Sql = updateLog + "EndTime = ?, Result = ?" + ofListRow;
  sql.FailActionList.Sql = updateLog + "Result = 0" + ofListRow;
  // Has no condition on LogType, unlike the updates above, because Receiver_ActionChildrenDone
  // uses it for the action's row and for the list's row.
  sql.MarkChildErrors.Sql = updateLog + "HasChildErrors = 1 WHERE LogID = ?";
  sql.RetagMessage.Sql = "UPDATE " + FMessageTable + " SET Tag = ? WHERE MessageID = ?";
  return sql;
}

// Returns the statement ready for binding, prepared at its first use and reset at later ones. Each
// text has a single statement, so a second Use of it rewinds the first: finish with its result
// before asking for it again.
TLogStatement& TZBLogArchiveDBImpl::Use(TWriterStatement& statement)
{
  if (!statement.Prepared)
    // The database keeps its statements as long as it is open.
    return *(statement.Prepared = &FDatabase->Statement(statement.Sql));
  return statement.Prepared->Reset();
}

// Finds the LogID of an action or action list in the current build, or -1. It asks the cache, then
// the held rows, then the file; a row still held is not in the file yet, so the query alone would
// miss it.
std::int64_t TZBLogArchiveDBImpl::GetLogIDofAction(const std::string& ActionID, int InstanceID)
{
  if (ActionID.empty())
    return -1;
  const int cached = FLogIDCache.TestCache(ActionID, InstanceID);
  // A negative instance is looked for in the cache only, since the query below needs an exact
  // instance.
  if (cached >= 0 || InstanceID < 0)
    return cached;
  if (const std::int64_t held = FRowWriter->HeldLogIDOf(ActionID, InstanceID); held >= 0)
    return held;
  TLogStatement& query = Use(FWriterSql.FindRow);
  // The build ID keeps out rows that other builds wrote for the same action and instance.
  query.BindTextOrNull(1, FCurrentBuildID).Bind(2, ActionID).Bind(3, std::int64_t{InstanceID});
  if (!query.Step())
    return -1;
  const std::int64_t logID = query.ColumnInt(0);
  query.Reset();
  // Remembered so that the next line of the same action needs no query. Misses are not remembered,
  // because the row may still be written later.
  FLogIDCache.Add(ActionID, InstanceID, static_cast<int>(logID));
  return logID;
}

// Called after most writes to commit at intervals. Exactly 2000 ms since the last commit is not
// enough: with the last tick at 10000, a call at 12000 does nothing and one at 12001 commits.
void TZBLogArchiveDBImpl::CheckTransaction()
{
  if (FReadOnly)
    return;
  if (TWindowsUtils::GetElapsedTime(FLastTickCount, FTickSource()) > cCommitIntervalMs)
    ForceCommit();
}

void TZBLogArchiveDBImpl::ForceCommit()
{
  // Without an open transaction there is nothing to commit, and the held rows stay held.
  if (FReadOnly || !FDatabase->InTransaction())
    return;
  WriteHeldRows();
  try {
    // The new transaction follows the commit at once, so the running build's writes stay grouped.
    // If the process is killed, the rows since the last commit are lost and the earlier ones
    // remain.
    FDatabase->Exec("COMMIT; BEGIN;");
  } catch (const EZBLogDatabaseError& error) {
    throw EZBLogErrorException(error.Message(), error.ResultCode());
  }
  // The interval counts from the end of the commit: a commit slower than the
  // interval must not make every following write commit again.
  FLastTickCount = FTickSource();
}

// SQLite refuses a BEGIN inside a transaction, so none may be open here. The commit interval
// starts to count from this point.
void TZBLogArchiveDBImpl::BeginBuildTransaction()
{
  FDatabase->Exec("BEGIN;");
  FLastTickCount = FTickSource();
}

// Writes the held rows under FCurrentBuildID. They must therefore be written before that ID is
// changed or emptied, or they would go to the wrong build.
void TZBLogArchiveDBImpl::WriteHeldRows()
{
  FRowWriter->WriteHeld(FCurrentBuildID);
}

void TZBLogArchiveDBImpl::InsertBuildRows(const TBuildStartArgs& args)
{
  // One text serves both rows, so the log row and the history row of a build have the same start
  // time.
  const std::string startTime = LogDateTimeText(args.DateTime);
  FDatabase
    ->Statement("INSERT INTO " + FLogTable + " (BuildID, LogType, StartTime, ItemName, Result) VALUES (?, " +
                std::to_string(cLogTypeBuild) + ", ?, ?, 1)")
    .Bind(1, FCurrentBuildID)
    .Bind(2, startTime)
    .Bind(3, args.MessageText)
    .Execute();
  // Must be read before the history insert below, which changes the last inserted row ID. The
  // following LogIDs are then given out in memory: a build row with LogID 40 makes 41 the next.
  FCurrentBuildLogID = FDatabase->LastInsertRowID();
  FRowWriter->SetNextLogID(FCurrentBuildLogID + 1);
  FDatabase
    ->Statement("INSERT INTO " + FHistoryTable +
                " (BuildID, LogID, StartTime, BuildTitle, BuildAutoStarted, Deleted, StartedBy, Result)"
                " VALUES (?, ?, ?, ?, ?, 0, ?, 1)")
    .Bind(1, FCurrentBuildID)
    .Bind(2, FCurrentBuildLogID)
    .Bind(3, startTime)
    .Bind(4, args.MessageText)
    .Bind(5, args.IsAutoStart)
    .Bind(6, args.StartedBy)
    .Execute();
}

void TZBLogArchiveDBImpl::Receiver_StartBuild(const TBuildStartArgs& args, bool isRestart,
                                              const std::string& AServerProjectID)
{
  // Decided anew for each build, since the file's attribute may have changed since the last one.
  // In a read-only log, the Receiver_ calls that follow return without writing.
  FReadOnly = FOpenedReadOnly || FDatabase->IsReadOnly() || HasReadOnlyAttribute(FFileName);
  if (FReadOnly)
    return;
  // A build that never ended keeps its writes.
  CommitIfInTransaction();
  // A restart goes on with the most recently started build that is not deleted; of two with the
  // same start time, the row added last wins. Cached history items are dropped, as the build is
  // about to change.
  if (isRestart) {
    TLogStatement& latest = FDatabase->Statement("SELECT BuildID FROM " + FHistoryTable +
                                                 " WHERE Deleted = 0 ORDER BY StartTime DESC, rowid DESC LIMIT 1");
    if (!latest.Step())
      throw Exception("There is no build in the log to restart");
    FCurrentBuildID = latest.ColumnText(0);
    latest.Reset();
    ClearCache();
  } else if (FCurrentBuildID.empty() || AServerProjectID.empty()) {
    FCurrentBuildID = Platform::NewGUIDString();
  }
  FContinued = false;
  // The cache has no build ID in its key, so an entry left from the previous build could give an
  // action a parent in the wrong build.
  FLogIDCache.Clear();
  // A restarted build counts from zero too, and UpdateHistoryAtEnd overwrites the stored totals,
  // so they then cover only the actions ended since the restart.
  FTotalActions = FSuccessfulActions = FSkippedActions = FErrorActions = FIgnoredActions = 0;

  if (isRestart) {
    TLogStatement& buildRow = FDatabase->Statement("SELECT LogID FROM " + FLogTable +
                                                   " WHERE BuildID = ? AND LogType = " + std::to_string(cLogTypeBuild));
    buildRow.Bind(1, FCurrentBuildID);
    const bool found = buildRow.Step();
    const std::int64_t logID = found ? buildRow.ColumnInt(0) : -1;
    // The second Step shows whether another build row exists; exactly one is required. The LogID
    // is read before it, because stepping moves the statement off the first row.
    const bool single = found && !buildRow.Step();
    buildRow.Reset();
    if (!single)
      throw Exception("Unable to find LogID of inserted record in StartBuild");
    FCurrentBuildLogID = logID;
    // The next LogID cannot be derived from the build row as in InsertBuildRows, because the
    // number after it may already belong to a row from before the restart.
    FRowWriter->SetNextLogID(0);
  }
  // The checks of a restart come before this, so a refused restart leaves no transaction open.
  BeginBuildTransaction();
  // A build start names the project file whose runs the log takes, in the
  // commit of the build's first rows: no log that holds a build lacks it,
  // whenever the process is killed.
  ClaimLogForProject(*FDatabase, FNames, FFileName, args.MessageText);
  if (!isRestart)
    InsertBuildRows(args);
  // Puts the build's first rows in the file at once and opens the transaction in which the rest of
  // the build is written.
  ForceCommit();
}

// Starts a build in this log under an ID the caller supplies, instead of making a new one.
void TZBLogArchiveDBImpl::ContinueBuild(const TBuildStartArgs& args, const std::string& buildID)
{
  FReadOnly = FOpenedReadOnly || FDatabase->IsReadOnly() || HasReadOnlyAttribute(FFileName);
  if (FReadOnly)
    return;
  FCurrentBuildID = buildID;
  FLogIDCache.Clear();
  // Comes before the transaction is opened, so with none open each of the two inserts is committed
  // by itself and the build is in the file from the start.
  InsertBuildRows(args);
  // From now on a line or action whose parent has no row in this log goes under the build row
  // instead of raising an error.
  FContinued = true;
  BeginBuildTransaction();
}

void TZBLogArchiveDBImpl::Receiver_StartActionList(const std::string& ActionListID, const std::string& ParentActionID,
                                                   const std::string& MessageText, int AInstance, int AParentInstance,
                                                   TDateTime ADateTime)
{
  if (FReadOnly)
    return;
  const TLogGuid listID("ActionListID", ActionListID);
  std::int64_t parentID =
    GetLogIDofAction(TLogGuid("ParentActionID", ParentActionID, TLogGuid::Optional), AParentInstance);
  // An empty parent ID and an unknown parent are treated alike: the list goes directly under the
  // build. Receiver_StartAction is stricter and throws for an unknown parent.
  if (parentID < 0)
    parentID = FCurrentBuildLogID;
  // A list row goes straight to the file and is not held. Its LogID comes from the row writer,
  // because held rows already own numbers the file does not know, and one chosen by SQLite could
  // clash with them.
  Use(FWriterSql.InsertActionList)
    .Bind(1, FRowWriter->TakeLogID())
    .BindTextOrNull(2, FCurrentBuildID)
    .Bind(3, listID.Text())
    .Bind(4, parentID)
    .Bind(5, LogDateTimeText(ADateTime))
    .Bind(6, MessageText)
    .Bind(7, std::int64_t{AInstance})
    .Execute();
  CheckTransaction();
}

void TZBLogArchiveDBImpl::Receiver_StartAction(const std::string& AActionID, const std::string& AOriginalActionID,
                                               const std::string& AParentActionID, const std::string& AActionListID,
                                               const std::string& AActionName, const std::string& AActionType,
                                               const std::string& AMessageText, int AInstance, int AParentInstance,
                                               int AActionListInstance, TZBActionStatus AActionStatus,
                                               TDateTime ADateTime, bool AHidden)
{
  if (FReadOnly)
    return;
  const TLogGuid actionID("ActionID", AActionID);
  const TLogGuid originalID("OriginalActionID", AOriginalActionID, TLogGuid::Optional);
  const TLogGuid parentActionID("ParentActionID", AParentActionID, TLogGuid::Optional);
  const TLogGuid listID("ActionListID", AActionListID, TLogGuid::Optional);

  std::int64_t parentID = -1;
  if (!parentActionID.Empty()) {
    // The parent action is preferred; its action list stands in for it when the action has no row.
    const auto lookUp = [&] {
      std::int64_t found = GetLogIDofAction(parentActionID, AParentInstance);
      return found >= 0 ? found : GetLogIDofAction(listID, AActionListInstance);
    };
    parentID = lookUp();
    // CheckTransaction writes the held rows if a commit is due, so the second look-up may find in
    // the file what the first one missed.
    if (parentID < 0) {
      CheckTransaction();
      parentID = lookUp();
    }
    if (parentID < 0 && FContinued)
      parentID = FCurrentBuildLogID;
    if (parentID < 0)
      throw Exception(
        "Unable to find parent id of action. ActionID: " + AActionID + " ActionListID: " + AActionListID +
        " ParentActionID: " + AParentActionID + " ActionName: " + AActionName + " ActionType: " + AActionType +
        " ActionStatus: " + std::to_string(Ordinal(AActionStatus)) + " Instance: " + std::to_string(AInstance) +
        " Parent Instance: " + std::to_string(AParentInstance) +
        " ActionList Instance: " + std::to_string(AActionListInstance) + " Message: " + AMessageText +
        " DateTime: " + LogDateTimeText(ADateTime) + " PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE");
  } else {
    // An action without a parent must name its list. A list that is named but has no row is
    // accepted, and the action then goes under the build row.
    if (listID.Empty())
      throw Exception("Assertion failure (an action without a parent needs its action list)");
    parentID = GetLogIDofAction(listID, AActionListInstance);
    if (parentID < 0)
      parentID = FCurrentBuildLogID;
  }

  // A second row for an action instance the writer knows is written at once,
  // for the file to refuse it now.
  const bool seen =
    FLogIDCache.TestCache(actionID, AInstance) >= 0 || FRowWriter->HeldLogIDOf(actionID, AInstance) >= 0;
  // Whether the instance is already known is worked out before this call; afterwards the new row
  // itself would be among the held ones and could be taken for an earlier one.
  THeldActionRow& row = FRowWriter->HoldActionRow();
  row.ParentID = parentID;
  row.ActionID = actionID;
  row.OriginalActionID = originalID;
  row.Instance = AInstance;
  AssignLogDateTimeText(ADateTime, row.StartTime);
  // Fields that start out empty or false are set as well, so the row does not depend on what
  // HoldActionRow left in it. Only LogID comes from there.
  row.EndTime.clear();
  row.ItemName = AMessageText;
  row.ActionName = AActionName;
  row.ActionType = AActionType;
  row.Status = Ordinal(AActionStatus);
  row.Result = true;
  row.Hidden = AHidden;
  row.HasChildErrors = false;
  if (seen)
    WriteHeldRows();
  // Lets child actions and messages find this LogID without a query while the row is still in
  // memory.
  FLogIDCache.Add(actionID, AInstance, static_cast<int>(row.LogID));
  CheckTransaction();
}

void TZBLogArchiveDBImpl::Receiver_EndAction(const std::string& AActionID, const std::string& AActionListID,
                                             int AInstance, int AActionListInstance, bool AActionResult,
                                             TZBActionStatus AActionStatus, TDateTime ADateTime, bool bIsGroup)
{
  if (FReadOnly)
    return;
  const TLogGuid actionID("ActionID", AActionID);
  const TLogGuid listID("ActionListID", AActionListID, TLogGuid::Optional);
  // Groups are left out of the totals. A status not listed here raises only the total: one
  // completed, one skipped and one with another status give total 3, successful 1, skipped 1.
  if (!bIsGroup) {
    ++FTotalActions;
    switch (AActionStatus) {
    case TZBActionStatus::bsSkipped:
    case TZBActionStatus::bsCompletedSkipped:
      ++FSkippedActions;
      break;
    case TZBActionStatus::bsCompleted:
      ++FSuccessfulActions;
      break;
    case TZBActionStatus::bsError:
      ++FErrorActions;
      break;
    case TZBActionStatus::bsErrorIgnored:
      ++FIgnoredActions;
      break;
    default:
      break;
    }
  }
  // A group's end sets only the end time.
  const std::int64_t row = GetLogIDofAction(actionID, AInstance);
  // A row still in memory is changed there and reaches the file already ended, which saves an
  // UPDATE. A row already written needs the UPDATE, as FindActionRow no longer gives it.
  if (THeldActionRow* held = FRowWriter->FindActionRow(row)) {
    AssignLogDateTimeText(ADateTime, held->EndTime);
    if (!bIsGroup) {
      held->Result = AActionResult;
      held->Status = Ordinal(AActionStatus);
    }
    FRowWriter->RowEnded(FCurrentBuildID);
  } else if (bIsGroup) {
    Use(FWriterSql.EndGroupAction).Bind(1, LogDateTimeText(ADateTime)).Bind(2, row).Execute();
  } else {
    Use(FWriterSql.EndAction)
      .Bind(1, LogDateTimeText(ADateTime))
      .Bind(2, AActionResult)
      .Bind(3, Ordinal(AActionStatus))
      .Bind(4, row)
      .Execute();
  }
  // One failed action marks its whole list as failed. A later success does not undo this, since
  // only Receiver_EndActionList sets the list's Result again.
  if (!bIsGroup && !AActionResult)
    Use(FWriterSql.FailActionList).Bind(1, GetLogIDofAction(listID, AActionListInstance)).Execute();
  // A later look-up of the ended action asks the file.
  if (!bIsGroup)
    FLogIDCache.Remove(actionID, AInstance);
  CheckTransaction();
  // Message groups the action left open are forgotten, so their start lines keep the tag they were
  // written with.
  std::lock_guard<std::recursive_mutex> guard(FMessageGroupStackLock);
  FMessageGroupStacks.erase(row);
}

void TZBLogArchiveDBImpl::Receiver_EndActionList(const std::string& ActionListID, int AActionListInstance,
                                                 TDateTime ADateTime, bool AResult)
{
  if (FReadOnly)
    return;
  const TLogGuid listID("ActionListID", ActionListID);
  // No held row is looked for here, because lists are written to the file when they start. AResult
  // replaces a 0 that a failed action of the list may have set.
  Use(FWriterSql.EndActionList)
    .Bind(1, LogDateTimeText(ADateTime))
    .Bind(2, AResult)
    .Bind(3, GetLogIDofAction(listID, AActionListInstance))
    .Execute();
}

void TZBLogArchiveDBImpl::Receiver_ActionChildrenDone(const std::string& AActionListID, int AActionListInstance,
                                                      const std::string& AActionID, int AInstance, bool AHasChildErrors)
{
  if (FReadOnly)
    return;
  const TLogGuid listID("ActionListID", AActionListID, TLogGuid::Optional);
  const TLogGuid actionID("ActionID", AActionID);
  if (AHasChildErrors) {
    TLogStatement& update = Use(FWriterSql.MarkChildErrors);
    // The look-up runs between getting the update and binding it. That is allowed because it uses
    // another statement, FindRow, and so leaves this one untouched.
    const std::int64_t row = GetLogIDofAction(actionID, AInstance);
    if (THeldActionRow* held = FRowWriter->FindActionRow(row))
      held->HasChildErrors = true;
    else
      update.Bind(1, row).Execute();
    // The list is marked too, always in the file. The Reset is needed because the same statement
    // may just have been run for the action.
    update.Reset().Bind(1, GetLogIDofAction(listID, AActionListInstance)).Execute();
  }
  CheckTransaction();
}

std::int64_t TZBLogArchiveDBImpl::InsertMessage(std::int64_t parentID, const std::string& text, TStatusTag tag)
{
  return FRowWriter->HoldMessage(parentID, text, Ordinal(tag));
}

// Finds the row a message belongs to, trying again after a due commit. A continued build falls
// back to its build row; otherwise a missing parent is an error. The failure text comes as a
// function, so it is put together only when it is needed.
std::int64_t TZBLogArchiveDBImpl::ParentOfLine(const std::string& actionID, int instance,
                                               const std::function<std::string()>& failure)
{
  std::int64_t parentID = GetLogIDofAction(actionID, instance);
  if (parentID < 0) {
    CheckTransaction();
    parentID = GetLogIDofAction(actionID, instance);
  }
  if (parentID < 0 && FContinued)
    parentID = FCurrentBuildLogID;
  if (parentID < 0)
    throw Exception(failure() + " PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE");
  return parentID;
}

void TZBLogArchiveDBImpl::Receiver_LogMessage(const std::string& AActionID, int AInstance,
                                              const std::string& AMessageText, TStatusTag ATag, TDateTime ADateTime)
{
  if (FReadOnly)
    return;
  // ADateTime appears only in the failure text; the message row is stored without a time, and its
  // order comes from its MessageID.
  const std::int64_t parentID = ParentOfLine(TLogGuid("ActionID", AActionID), AInstance, [&] {
    return "Unable to find parent id of action. ActionID: " + AActionID + " Instance: " + std::to_string(AInstance) +
      " Message: " + AMessageText + " DateTime: " + LogDateTimeText(ADateTime);
  });
  InsertMessage(parentID, AMessageText, ATag);
  CheckTransaction();
}

void TZBLogArchiveDBImpl::Receiver_LogTargetMessage(const std::string& AParentActionID, int AParentInstance,
                                                    TStatusTag ATag, const std::string& AMessageText)
{
  if (FReadOnly)
    return;
  std::int64_t parentID =
    GetLogIDofAction(TLogGuid("ParentActionID", AParentActionID, TLogGuid::Optional), AParentInstance);
  // An unknown parent is no error here, unlike in Receiver_LogMessage: the message goes under the
  // build row.
  if (parentID < 0)
    parentID = FCurrentBuildLogID;
  InsertMessage(parentID, AMessageText, ATag);
}

void TZBLogArchiveDBImpl::Receiver_StartMessageGroup(const std::string& AActionID, int AInstance,
                                                     const std::string& AGroupName, TMessageGroupType AGroupType,
                                                     TStatusTag ATag)
{
  if (FReadOnly)
    return;
  const std::int64_t parentID = ParentOfLine(TLogGuid("ActionID", AActionID), AInstance, [&] {
    return "Unable to find parent id of action. ActionID: " + AActionID + " Instance: " + std::to_string(AInstance) +
      " Group: " + AGroupName;
  });
  // A group is stored as an ordinary message with a marker text: type 2 with the name Compile
  // gives "@STARTGROUP@2@Compile". "@ENDGROUP" closes it.
  const std::int64_t messageID =
    InsertMessage(parentID, "@STARTGROUP@" + std::to_string(static_cast<int>(AGroupType)) + "@" + AGroupName, ATag);
  CheckTransaction();
  std::lock_guard<std::recursive_mutex> guard(FMessageGroupStackLock);
  // Open groups are stacked per action row, so groups can nest and actions running side by side do
  // not mix. The MessageID stays valid whether the line is still held or already written.
  FMessageGroupStacks[parentID].push_back(messageID);
}

void TZBLogArchiveDBImpl::Receiver_EndMessageGroup(const std::string& AActionID, int AInstance, TStatusTag ATag)
{
  if (FReadOnly)
    return;
  const std::int64_t parentID = ParentOfLine(TLogGuid("ActionID", AActionID), AInstance, [&] {
    return "Unable to find parent id of action. ActionID: " + AActionID + " Instance: " + std::to_string(AInstance);
  });
  InsertMessage(parentID, "@ENDGROUP", ATag);
  {
    // The lock covers only the stack and the new tag. It is released before CheckTransaction, so a
    // commit does not run under it.
    std::lock_guard<std::recursive_mutex> guard(FMessageGroupStackLock);
    const auto stack = FMessageGroupStacks.find(parentID);
    // An end without a matching start only leaves its marker line. Otherwise the innermost group
    // is closed first: with starts 10 and 12 open, the first end gives its tag to message 12 and
    // the next one to 10.
    if (stack != FMessageGroupStacks.end() && !stack->second.empty()) {
      const std::int64_t startID = stack->second.back();
      stack->second.pop_back();
      if (THeldMessageRow* held = FRowWriter->FindMessage(startID))
        held->Tag = Ordinal(ATag);
      else
        Use(FWriterSql.RetagMessage).Bind(1, Ordinal(ATag)).Bind(2, startID).Execute();
    }
  }
  CheckTransaction();
}

void TZBLogArchiveDBImpl::Receiver_SetLogTitle(const std::string& MessageText)
{
  if (FReadOnly)
    return;
  // The build row and the history row are written directly when the build starts, so both titles
  // can be changed without writing the held rows first.
  FDatabase
    ->Statement("UPDATE " + FLogTable +
                " SET ItemName = ? WHERE BuildID = ? AND LogType = " + std::to_string(cLogTypeBuild))
    .Bind(1, MessageText)
    .BindTextOrNull(2, FCurrentBuildID)
    .Execute();
  FDatabase->Statement("UPDATE " + FHistoryTable + " SET BuildTitle = ? WHERE BuildID = ?")
    .Bind(1, MessageText)
    .BindTextOrNull(2, FCurrentBuildID)
    .Execute();
  // A cached history item could still show the old title, so the next request has to make a new
  // one.
  DropCachedItem(FCurrentBuildID);
}

void TZBLogArchiveDBImpl::Receiver_SetActionLogTitle(const std::string& AActionID, int AInstance,
                                                     const std::string& AMessage)
{
  if (FReadOnly)
    return;
  // The UPDATE below sees only rows in the file; an action still held in memory would keep its old
  // title.
  WriteHeldRows();
  const TLogGuid actionID("ActionID", AActionID);
  const std::string sql = "UPDATE " + FLogTable +
    " SET ItemName = ? WHERE BuildID = ? AND ActionID = ? AND LogType = " + std::to_string(cLogTypeAction);
  // A negative instance renames every instance of the action in the build.
  TLogStatement& update = FDatabase->Statement(AInstance >= 0 ? sql + " AND Instance = ?" : sql);
  update.Bind(1, AMessage).BindTextOrNull(2, FCurrentBuildID).Bind(3, actionID.Text());
  if (AInstance >= 0)
    update.Bind(4, std::int64_t{AInstance});
  update.Execute();
}

// Puts together the error text of an action: a heading with its name, then its last messages,
// oldest first. It reads the messages from the file, so held rows must be written before;
// Receiver_EndBuild does this.
std::string TZBLogArchiveDBImpl::GetLastActionErrorText(const std::string& ActionID, int Instance)
{
  const std::int64_t row = GetLogIDofAction(ActionID, Instance);
  if (ActionID.empty() || row <= 0)
    return {};
  // Taken newest first so that LIMIT keeps the last ones, then turned round below: of messages 1
  // to 25 it reads 25 down to 6 and gives them out as 6 to 25.
  TLogStatement& messages = FDatabase->Statement("SELECT Message FROM " + FMessageTable +
                                                 " WHERE ParentID = ? ORDER BY MessageID DESC LIMIT 20");
  messages.Bind(1, row);
  std::vector<std::string> lines;
  while (messages.Step())
    lines.push_back(messages.ColumnText(0));
  messages.Reset();
  std::string text;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    text += (line == lines.rbegin() ? "" : "\r\n") + *line;
  TLogStatement& action = FDatabase->Statement("SELECT ItemName, ActionName FROM " + FLogTable + " WHERE LogID = ?");
  action.Bind(1, row);
  if (action.Step())
    text = "Action \"" + action.ColumnText(0) + "\" [" + action.ColumnText(1) + "] failed.\r\n" + text;
  action.Reset();
  return text;
}

// Writes the end of the running build and its counters to one history row. An empty errorActionID
// is bound as null, so coalesce keeps the one already stored.
void TZBLogArchiveDBImpl::UpdateHistoryAtEnd(TDateTime endTime, bool result, bool stopped,
                                             const std::string& errorActionID, const std::string& lastError)
{
  const int changed =
    FDatabase
      ->Statement("UPDATE " + FHistoryTable +
                  " SET EndTime = ?, Result = ?, BuildStopped = ?, ErrorActionID = coalesce(?, ErrorActionID),"
                  " TotalActions = ?, SuccessfulActions = ?, SkippedActions = ?, ErrorActions = ?,"
                  " IgnoredActions = ?, LastError = ?"
                  " WHERE rowid = (SELECT rowid FROM " +
                  FHistoryTable + " WHERE BuildID = ? LIMIT 1)")
      .Bind(1, LogDateTimeText(endTime))
      .Bind(2, result)
      .Bind(3, stopped)
      .BindTextOrNull(4, errorActionID)
      .Bind(5, std::int64_t{FTotalActions})
      .Bind(6, std::int64_t{FSuccessfulActions})
      .Bind(7, std::int64_t{FSkippedActions})
      .Bind(8, std::int64_t{FErrorActions})
      .Bind(9, std::int64_t{FIgnoredActions})
      .Bind(10, lastError)
      .BindTextOrNull(11, FCurrentBuildID)
      .Execute();
  // With no build running, FCurrentBuildID is empty and is bound as null, which equals no BuildID
  // in SQL. The call then ends here, as it does when the history row is missing.
  if (changed == 0)
    throw Exception("Assertion failure (the build has no history row)");
}

// Closes the running build for both ways of ending it. The commit has to come before
// FCurrentBuildID is emptied, because the held rows are written under that ID.
void TZBLogArchiveDBImpl::FinishBuild()
{
  DropCachedItem(FCurrentBuildID);
  CommitIfInTransaction();
  {
    std::lock_guard<std::recursive_mutex> guard(FMessageGroupStackLock);
    FMessageGroupStacks.clear();
  }
  FCurrentBuildID.clear();
  FCurrentBuildLogID = -1;
  FRowWriter->ForgetKeys();
  FContinued = false;
}

void TZBLogArchiveDBImpl::Receiver_EndBuild(bool BuildResult, TDateTime ADateTime, bool AIsStopped,
                                            const std::string& AActionIDInError, int AActionIDInErrorInst,
                                            int AMaxBuilds)
{
  if (FReadOnly)
    return;
  // Must come first: the error text below is read from the file, and the failed action's last
  // messages may still be in memory.
  WriteHeldRows();
  const TLogGuid errorActionID("AActionIDInError", AActionIDInError, TLogGuid::Optional);
  FDatabase
    ->Statement("UPDATE " + FLogTable +
                " SET EndTime = ?, Result = ? WHERE BuildID = ? AND LogType = " + std::to_string(cLogTypeBuild))
    .Bind(1, LogDateTimeText(ADateTime))
    .Bind(2, BuildResult)
    .BindTextOrNull(3, FCurrentBuildID)
    .Execute();
  const std::string lastError = GetLastActionErrorText(errorActionID, AActionIDInErrorInst);
  UpdateHistoryAtEnd(ADateTime, BuildResult, AIsStopped, errorActionID, lastError);
  FinishBuild();
  // Runs after the build is committed, so trouble in removing old builds cannot undo the build
  // just ended.
  CheckMaximumBuilds(AMaxBuilds);
}

void TZBLogArchiveDBImpl::Receiver_TerminateBuildNOW()
{
  if (FReadOnly)
    return;
  FLogIDCache.Clear();
  FDatabase
    ->Statement("UPDATE " + FLogTable +
                " SET EndTime = ?, Result = 0 WHERE BuildID = ? AND LogType = " + std::to_string(cLogTypeBuild))
    .Bind(1, LogDateTimeText(0.0))
    .BindTextOrNull(2, FCurrentBuildID)
    .Execute();
  // The empty error action leaves a stored ErrorActionID as it is.
  UpdateHistoryAtEnd(2.0, false, true, {}, "BUILD TERMINATED");
  FinishBuild();
}

// Ends builds that have no end time in the history, marking them failed and stopped. A running
// build looks just the same, so this may be called only while none is running on this log.
void TZBLogArchiveDBImpl::EndAbandonedBuilds()
{
  if (FReadOnly)
    return;
  // The IDs are collected first, so that the query is finished before the same table is changed.
  std::vector<std::string> builds;
  TLogStatement& open = FDatabase->Statement("SELECT BuildID FROM " + FHistoryTable + " WHERE EndTime IS NULL");
  while (open.Step())
    builds.push_back(open.ColumnText(0));
  if (builds.empty())
    return;
  RunAtomically([&] {
    // Inner max takes the later time of one row, outer max the latest of all rows. With one row
    // from 10:00 to 10:05 and one started at 10:04 without an end, the build ends at 10:05.
    for (const std::string& buildID : builds) {
      // The texts of the times sort as the times do; a build whose rows
      // were deleted ends when it started.
      FDatabase
        ->Statement("UPDATE " + FHistoryTable +
                    " SET EndTime = coalesce((SELECT max(max(StartTime, coalesce(EndTime, StartTime))) FROM " +
                    FLogTable +
                    " WHERE BuildID = ?1), StartTime), Result = 0, BuildStopped = 1, LastError = ?2"
                    " WHERE BuildID = ?1 AND EndTime IS NULL")
        .Bind(1, buildID)
        .Bind(2, std::string_view(cAbandonedBuildError))
        .Execute();
      // Takes the end time the update above has just stored, so the two must stay in this order.
      // Rows that already ended keep their own time and result.
      FDatabase
        ->Statement("UPDATE " + FLogTable + " SET EndTime = (SELECT EndTime FROM " + FHistoryTable +
                    " WHERE BuildID = ?1 LIMIT 1), Result = 0 WHERE BuildID = ?1 AND EndTime IS NULL")
        .Bind(1, buildID)
        .Execute();
    }
  });
}

void TZBLogArchiveDBImpl::Receiver_CommitLog()
{
  if (FReadOnly)
    return;
  // Unlike ForceCommit, this opens no new transaction. Later writes commit one by one until the
  // next build start.
  CommitIfInTransaction();
}

// Runs work as a whole or not at all. A savepoint works inside a build's transaction, where BEGIN
// would fail, and also without one, where its release commits the changes.
void TZBLogArchiveDBImpl::RunAtomically(const std::function<void()>& work)
{
  FDatabase->Exec("SAVEPOINT LogChange;");
  try {
    work();
  } catch (...) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so it must also be released.
    FDatabase->Exec("ROLLBACK TO LogChange; RELEASE LogChange;");
    throw;
  }
  FDatabase->Exec("RELEASE LogChange;");
}

// Keeps the newest AMaxBuilds builds and deletes the rest: with 5 builds and a limit of 3, the two
// oldest go. A limit of zero or less deletes them all, including one that has just ended.
void TZBLogArchiveDBImpl::CheckMaximumBuilds(int AMaxBuilds)
{
  if (FReadOnly)
    return;
  std::vector<std::string> builds;
  TLogStatement& list = FDatabase->Statement("SELECT BuildID FROM " + FHistoryTable +
                                             " WHERE Deleted = 0 ORDER BY StartTime DESC, rowid DESC");
  // The list is read to its end before the first deletion, since DeleteBuildLog changes the table
  // this query reads.
  while (list.Step())
    builds.push_back(list.ColumnText(0));
  // Each deletion is whole or not at all; those done before a failure stay.
  for (std::size_t i = static_cast<std::size_t>(std::max(AMaxBuilds, 0)); i < builds.size(); ++i)
    DeleteBuildLog(builds[i]);
}

void TZBLogArchiveDBImpl::DeleteBuildLog(const std::string& BuildID)
{
  if (FReadOnly)
    return;
  const TLogGuid buildID("BuildID", BuildID);
  // Rows still in memory would otherwise be written after the deletion and bring parts of the
  // build back.
  WriteHeldRows();
  FRowWriter->ForgetKeys();
  RunAtomically([&] {
    // Messages are found through the log rows of their build, so they must go before those rows
    // do.
    FDatabase
      ->Statement("DELETE FROM " + FMessageTable + " WHERE ParentID IN (SELECT LogID FROM " + FLogTable +
                  " WHERE BuildID = ?)")
      .Bind(1, buildID.Text())
      .Execute();
    FDatabase->Statement("DELETE FROM " + FLogTable + " WHERE BuildID = ?").Bind(1, buildID.Text()).Execute();
    // The history row stays, marked as deleted and without a LogID, so the statistics still count
    // the build.
    FDatabase->Statement("UPDATE " + FHistoryTable + " SET Deleted = 1, LogID = 0 WHERE BuildID = ?")
      .Bind(1, buildID.Text())
      .Execute();
  });
  DropCachedItem(buildID);
}

void TZBLogArchiveDBImpl::Clear()
{
  if (FReadOnly)
    return;
  WriteHeldRows();
  FRowWriter->ForgetKeys();
  RunAtomically([&] {
    FDatabase->Exec("DELETE FROM " + FLogTable + "; DELETE FROM " + FMessageTable + "; UPDATE " + FHistoryTable +
                    " SET Deleted = 1, LogID = 0;");
  });
  ClearCache();
}

std::string TZBLogArchiveDBImpl::LatestBuildID()
{
  // Latest here means the highest LogID, so the order of writing decides, not the start time.
  TLogStatement& latest =
    FDatabase->Statement("SELECT BuildID FROM " + FHistoryTable + " WHERE Deleted = 0 ORDER BY LogID DESC LIMIT 1");
  if (!latest.Step())
    return {};
  std::string buildID = latest.ColumnText(0);
  latest.Reset();
  return buildID;
}

void TZBLogArchiveDBImpl::DropCachedItem(const std::string& buildID)
{
  // The cache is keyed by the lower-case ID, so spellings of a build ID that differ only in case
  // reach the same item. Items already handed out live on with their holders.
  FBuildItemCache.erase(Platform::Utf8LowerCase(buildID));
}

void TZBLogArchiveDBImpl::ClearCache()
{
  FBuildItemCache.clear();
}

// Counts the build rows of the log table. Deleted builds have none left, so they are not included.
// A count query always gives one row, so the result of Step needs no check.
int TZBLogArchiveDBImpl::GetBuildCount()
{
  TLogStatement& count =
    FDatabase->Statement("SELECT count(*) FROM " + FLogTable + " WHERE LogType = " + std::to_string(cLogTypeBuild));
  count.Step();
  const auto result = static_cast<int>(count.ColumnInt(0));
  count.Reset();
  return result;
}

void TZBLogArchiveDBImpl::GetBuildIDs(bool alsoGetDeletedBuilds, Platform::TStringList& sl, bool cacheItems,
                                      bool ByDateDesc)
{
  sl.Clear();
  // The rowid settles the order of builds with the same start time, so it does not vary between
  // calls.
  TLogStatement& query =
    FDatabase->Statement(std::string("SELECT ") + cHistoryColumns + " FROM " + FHistoryTable +
                         (alsoGetDeletedBuilds ? "" : " WHERE Deleted = 0") +
                         (ByDateDesc ? " ORDER BY StartTime DESC, rowid DESC" : " ORDER BY StartTime ASC, rowid ASC"));
  while (query.Step()) {
    THistoryRow row = ReadHistoryRow(query);
    sl.Add(row.BuildID);
    if (!cacheItems)
      continue;
    // The key is made before row is moved into the new item. An item already cached is kept, so
    // callers that hold it go on sharing one object with later callers.
    const std::string key = Platform::Utf8LowerCase(row.BuildID);
    if (!FBuildItemCache.contains(key))
      FBuildItemCache.emplace(key, std::make_shared<TZBBuildHistoryItem>(FReadSource, std::move(row)));
  }
}

std::shared_ptr<IZBBuildHistoryItemPrivate> TZBLogArchiveDBImpl::GetBuildLogByBuildID(const std::string& BuildID)
{
  const std::string key = Platform::Utf8LowerCase(TLogGuid("BuildID", BuildID).Text());
  const auto cached = FBuildItemCache.find(key);
  if (cached != FBuildItemCache.end())
    return cached->second;
  // No query is made here to see whether the log holds the build; the item is made from the ID and
  // cached for later calls.
  auto item = std::make_shared<TZBBuildHistoryItem>(FReadSource, BuildID);
  FBuildItemCache.emplace(key, item);
  return item;
}

IZBBuildHistoryItemPtr TZBLogArchiveDBImpl::GetLatestBuildHistoryItem()
{
  const std::string buildID = LatestBuildID();
  return buildID.empty() ? nullptr : GetBuildLogByBuildID(buildID);
}

int TZBLogArchiveDBImpl::GetActionCountOfLastGoodBuild()
{
  // Deleted builds have LogID 0, so one of them is chosen only when no remaining build qualifies.
  // Without any good build the result is 0.
  TLogStatement& query = FDatabase->Statement("SELECT TotalActions FROM " + FHistoryTable +
                                              " WHERE Result = 1 AND BuildStopped = 0 ORDER BY LogID DESC LIMIT 1");
  const int result = query.Step() ? static_cast<int>(query.ColumnInt(0)) : 0;
  query.Reset();
  return result;
}

namespace {

// The date filter of the statistics: runs started after AFromDate and
// before the end of AToDate's day; 1.0 or less sets no limit.
struct TDateFilter
{
  TDateFilter(TDateTime AFromDate, TDateTime AToDate)
  {
    if (AFromDate > 1.0) {
      Sql += " AND StartTime > ?";
      Values.push_back(LogDateTimeText(AFromDate));
    }
    // The unit is a day, so adding 1 takes in the whole last day: an AToDate of 45000 lets through
    // every start before 45001. It should therefore be a date without a time.
    if (AToDate > 1.0) {
      Sql += " AND StartTime < ?";
      Values.push_back(LogDateTimeText(AToDate + 1));
    }
  }
  // Binds the values from parameter first on.
  void Bind(TLogStatement& statement, int first) const
  {
    for (const std::string& value : Values)
      statement.Bind(first++, value);
  }

  std::string Sql;
  std::vector<std::string> Values;
};

// Monday 1 to Sunday 7.
int IsoDayOfWeek(TDateTime value)
{
  // DayOfWeek counts from Sunday as 1. Sunday gives (1 + 5) % 7 + 1 = 7, and Monday gives (2 + 5)
  // % 7 + 1 = 1.
  return (Platform::DayOfWeek(value) + 5) % 7 + 1;
}

// The week of the year by ISO 8601: the week that holds the year's first
// Thursday is week 1.
int IsoWeekOfYear(TDateTime value)
{
  // The Thursday of the same week decides the year. Friday 1 January 2021 leads to Thursday 31
  // December 2020, 365 days after that year began, and 365 / 7 + 1 = 53: week 53 of 2020.
  const TDateTime thursday = Platform::DateOf(value) - IsoDayOfWeek(value) + 4;
  int year = 0, month = 0, day = 0;
  Platform::DecodeDate(thursday, year, month, day);
  return static_cast<int>(thursday - Platform::EncodeDate(year, 1, 1)) / 7 + 1;
}

} // namespace

void TZBLogArchiveDBImpl::GetBuildSuccessRatio(int& GoodBuilds, int& BadBuilds, TDateTime AFromDate, TDateTime AToDate)
{
  const TDateFilter filter(AFromDate, AToDate);
  // One query per result. Builds still without an end are left out, while deleted builds count, as
  // their history rows remain. Parameter 1 is the result, so the dates start at 2.
  for (const bool result : {true, false}) {
    TLogStatement& query =
      FDatabase->Statement("SELECT count(*) FROM " + FHistoryTable +
                           " WHERE EndTime IS NOT NULL AND Result IS NOT NULL AND Result = ?" + filter.Sql);
    query.Bind(1, result);
    filter.Bind(query, 2);
    if (query.Step())
      (result ? GoodBuilds : BadBuilds) = static_cast<int>(query.ColumnInt(0));
    query.Reset();
  }
}

// Counts good and failed builds per hour, weekday, week, month or day. Apart from the days, the
// rows are made beforehand with zero counts, so periods without a build appear too, and a row's
// position is its index below.
std::unique_ptr<TStatsList> TZBLogArchiveDBImpl::GetBuildHistoryStats(TBuildStatsType AStatsType, bool AShowSuccess,
                                                                      bool AShowFail, TDateTime AFromDate,
                                                                      TDateTime AToDate)
{
  auto list = std::make_unique<TStatsList>();
  const auto addRow = [&](std::string text) {
    list->AddStatsObject(std::make_unique<TStatsObj>(std::move(text), 0, 0));
  };
  const Platform::TFormatSettings& settings = Platform::FormatSettings();
  switch (AStatsType) {
  case TBuildStatsType::bsTimeOfDay:
    for (int hour = 0; hour < 24; ++hour)
      addRow(std::to_string(hour) + ":00");
    break;
  case TBuildStatsType::bsDayOfWeek:
    // Monday first.
    for (int day = 1; day <= 7; ++day)
      addRow(settings.LongDayNames[static_cast<std::size_t>(day % 7)]);
    break;
  case TBuildStatsType::bsByWeek:
    for (int week = 1; week <= 53; ++week)
      addRow(std::to_string(week));
    break;
  case TBuildStatsType::bsByMonth:
    for (const std::string& month : settings.LongMonthNames)
      addRow(month);
    break;
  case TBuildStatsType::bsByDay:
    break;
  }

  std::string sql =
    "SELECT StartTime, Result FROM " + FHistoryTable + " WHERE EndTime IS NOT NULL AND Result IS NOT NULL";
  // With both flags set, or neither, there is no limit on the result; only a single flag narrows
  // the query.
  if (AShowSuccess != AShowFail)
    sql += AShowSuccess ? " AND Result = 1" : " AND Result = 0";
  const TDateFilter filter(AFromDate, AToDate);
  TLogStatement& query = FDatabase->Statement(sql + filter.Sql);
  filter.Bind(query, 1);
  std::map<std::string, int> days;
  while (query.Step()) {
    const TDateTime start = LogDateTimeValue(query.ColumnText(0));
    int index = 0;
    switch (AStatsType) {
    case TBuildStatsType::bsTimeOfDay:
      index = static_cast<int>(Platform::DecodeDateTime(start).Hour);
      break;
    case TBuildStatsType::bsDayOfWeek:
      index = IsoDayOfWeek(start) - 1;
      break;
    case TBuildStatsType::bsByWeek:
      index = IsoWeekOfYear(start) - 1;
      break;
    case TBuildStatsType::bsByMonth:
      index = Platform::DecodeDateTime(start).Month - 1;
      break;
    case TBuildStatsType::bsByDay: {
      // The short date text in the current format settings is both the key and the label, so all
      // builds of one day share a row.
      const std::string day = Platform::FormatDateTime("ddddd", start);
      const auto found = days.find(day);
      if (found == days.end()) {
        // Read before addRow, when the count equals the index the new row will get. Days appear in
        // the order the query first meets them.
        index = list->Count();
        days.emplace(day, index);
        addRow(day);
      } else {
        index = found->second;
      }
      break;
    }
    }
    TStatsObj& bucket = list->GetStatObject(index);
    ++(query.ColumnInt(1) != 0 ? bucket.Success : bucket.Fail);
  }
  return list;
}

void TZBLogArchiveDBImpl::PackLogfile(const TDBProgressCallback& progressCallback)
{
  const char* const progressMessage = "Packing Log File...";
  if (progressCallback)
    progressCallback(progressMessage, 0, false);
  // SQLite refuses VACUUM inside a transaction, so everything is committed first. No transaction
  // is opened afterwards, so call this between builds.
  CommitIfInTransaction();
  FDatabase->Exec("VACUUM;");
  if (progressCallback)
    progressCallback(progressMessage, 100, false);
  // Both caches are emptied so that later look-ups read from the packed file.
  ClearCache();
  FLogIDCache.Clear();
  if (progressCallback)
    progressCallback("", 100, true);
}

} // namespace Kavlo
