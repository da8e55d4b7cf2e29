#pragma once

#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Logging/Kavlo.Core.Logging.IdCache.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Logging/Kavlo.Core.Logging.RowValues.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

class TLogDatabase;
class TLogStatement;
class TLogReadSource;
class TLogRowWriter;

// A millisecond tick counter that wraps after 2^32 ms.
using TTickSource = std::function<std::uint32_t()>;

// What a build start was given, so a build can go on in another file.
struct TBuildStartArgs
{
  std::string MessageText;
  TDateTime DateTime = 0;
  bool IsAutoStart = false;
  std::string StartedBy;
};

// One open log file and its writer. Not thread-safe: the archive facade
// serialises every call. The writes of a build are grouped in a
// transaction that is committed once more than 2000 ms have passed since
// the last commit, and at the build's end. An action's row is held back
// from its start until its end and written once, whole; ended rows and
// message lines are held until a statement's worth of them can be written
// at once. Each held row has the key the file would have given it; held
// rows are written as they stand before every commit and every read, so a
// commit and a reader see what writing each change at once would have
// shown.
// Lock order: the facade's lock, then FMessageGroupStackLock.
class TZBLogArchiveDBImpl
{
public:
  // Opens the log file, whose name the caller has made safe, creating it
  // when it does not exist. Raises EZBLogDatabaseError for database
  // failures (damage among them) and Exception otherwise.
  // A file of an older layout is upgraded first (not when opened read-only).
  // The items it hands out take lock, the facade's lock, around each call.
  TZBLogArchiveDBImpl(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback,
                      TTickSource tickSource, std::shared_ptr<std::recursive_mutex> lock);
  // Commits an open transaction, closes the file and deletes the side file
  // named like it with the extension ".qv5lck" that names the process
  // holding it for writing (see LogHolderFileName). Never raises.
  ~TZBLogArchiveDBImpl();
  TZBLogArchiveDBImpl(const TZBLogArchiveDBImpl&) = delete;
  TZBLogArchiveDBImpl& operator=(const TZBLogArchiveDBImpl&) = delete;

  const std::string& GetFileName() const { return FFileName; }
  const std::string& CurrentBuildID() const { return FCurrentBuildID; }

  void Clear();
  void DeleteBuildLog(const std::string& BuildID);
  // Ends every build the file holds without an end: each one's writer
  // stopped before writing it, for the file opens only while no other
  // writer holds it. The build and its open rows end failed at the last
  // time the build wrote; its history row reads stopped, with LastError
  // saying why. Call it while no build of this writer runs.
  void EndAbandonedBuilds();

  // The read side: runs, their items (made once per build and cached),
  // statistics and packing.
  int GetBuildCount();
  void GetBuildIDs(bool alsoGetDeletedBuilds, Platform::TStringList& sl, bool cacheItems, bool ByDateDesc);
  std::shared_ptr<IZBBuildHistoryItemPrivate> GetBuildLogByBuildID(const std::string& BuildID);
  IZBBuildHistoryItemPtr GetLatestBuildHistoryItem();
  int GetActionCountOfLastGoodBuild();
  void GetBuildSuccessRatio(int& GoodBuilds, int& BadBuilds, TDateTime AFromDate, TDateTime AToDate);
  std::unique_ptr<TStatsList> GetBuildHistoryStats(TBuildStatsType AStatsType, bool AShowSuccess, bool AShowFail,
                                                   TDateTime AFromDate, TDateTime AToDate);
  void ClearCache();
  void PackLogfile(const TDBProgressCallback& progressCallback);

  void Receiver_StartBuild(const TBuildStartArgs& args, bool isRestart, const std::string& AServerProjectID);
  // Goes on with a build that started in another file: a new build row and
  // history row under the same build ID. Rows whose parents are missing
  // hang under the build row.
  void ContinueBuild(const TBuildStartArgs& args, const std::string& buildID);
  void Receiver_EndBuild(bool BuildResult, TDateTime ADateTime, bool AIsStopped, const std::string& AActionIDInError,
                         int AActionIDInErrorInst, int AMaxBuilds);
  void Receiver_SetLogTitle(const std::string& MessageText);
  void Receiver_StartActionList(const std::string& ActionListID, const std::string& ParentActionID,
                                const std::string& MessageText, int AInstance, int AParentInstance,
                                TDateTime ADateTime);
  void Receiver_LogTargetMessage(const std::string& AParentActionID, int AParentInstance, TStatusTag ATag,
                                 const std::string& AMessageText);
  void Receiver_EndActionList(const std::string& ActionListID, int AActionListInstance, TDateTime ADateTime,
                              bool AResult);
  void Receiver_StartAction(const std::string& AActionID, const std::string& AOriginalActionID,
                            const std::string& AParentActionID, const std::string& AActionListID,
                            const std::string& AActionName, const std::string& AActionType,
                            const std::string& AMessageText, int AInstance, int AParentInstance,
                            int AActionListInstance, TZBActionStatus AActionStatus, TDateTime ADateTime, bool AHidden);
  void Receiver_EndAction(const std::string& AActionID, const std::string& AActionListID, int AInstance,
                          int AActionListInstance, bool AActionResult, TZBActionStatus AActionStatus,
                          TDateTime ADateTime, bool bIsGroup);
  void Receiver_ActionChildrenDone(const std::string& AActionListID, int AActionListInstance,
                                   const std::string& AActionID, int AInstance, bool AHasChildErrors);
  void Receiver_LogMessage(const std::string& AActionID, int AInstance, const std::string& AMessageText,
                           TStatusTag ATag, TDateTime ADateTime);
  void Receiver_StartMessageGroup(const std::string& AActionID, int AInstance, const std::string& AGroupName,
                                  TMessageGroupType AGroupType, TStatusTag ATag);
  void Receiver_EndMessageGroup(const std::string& AActionID, int AInstance, TStatusTag ATag);
  void Receiver_CommitLog();
  void Receiver_SetActionLogTitle(const std::string& AActionID, int AInstance, const std::string& AMessage);
  void Receiver_TerminateBuildNOW();

private:
  // A statement the writer runs for every action: its text, made once the
  // table names are known, and the statement once prepared, so that no
  // write builds SQL text or looks a statement up.
  struct TWriterStatement
  {
    std::string Sql;
    TLogStatement* Prepared = nullptr;
  };
  struct TWriterSql
  {
    TWriterStatement FindRow, InsertActionList, EndAction, EndGroupAction, EndActionList, FailActionList,
      MarkChildErrors, RetagMessage;
  };
  TWriterSql MakeWriterSql() const;
  // The statement, prepared on first use, reset.
  TLogStatement& Use(TWriterStatement& statement);

  // The row of the current build for an action or action list and an
  // instance, held or written, or -1.
  std::int64_t GetLogIDofAction(const std::string& ActionID, int InstanceID);
  // Writes the held rows as they stand and stops holding them, whether or
  // not the writes succeed.
  void WriteHeldRows();
  // The parent row of a log line; raises the text made by failure when it
  // is missing.
  std::int64_t ParentOfLine(const std::string& actionID, int instance, const std::function<std::string()>& failure);
  void InsertBuildRows(const TBuildStartArgs& args);
  void BeginBuildTransaction();
  void CheckTransaction();
  void ForceCommit();
  void CommitIfInTransaction();
  void UpdateHistoryAtEnd(TDateTime endTime, bool result, bool stopped, const std::string& errorActionID,
                          const std::string& lastError);
  std::string GetLastActionErrorText(const std::string& ActionID, int Instance);
  void CheckMaximumBuilds(int AMaxBuilds);
  // Runs the work as one change of the file, inside an open transaction
  // or as a transaction of its own.
  void RunAtomically(const std::function<void()>& work);
  void FinishBuild();
  // Holds a message line; returns its MessageID.
  std::int64_t InsertMessage(std::int64_t parentID, const std::string& text, TStatusTag tag);
  // The latest build that is not deleted (the one whose build row was made
  // last), or "".
  std::string LatestBuildID();
  void DropCachedItem(const std::string& buildID);

  std::shared_ptr<TLogDatabase> FDatabase;
  std::string FFileName;
  TLogTableNames FNames;
  // The quoted table names for SQL text.
  std::string FLogTable, FMessageTable, FHistoryTable;
  TWriterSql FWriterSql;
  bool FOpenedReadOnly;
  bool FReadOnly;
  bool FHoldsForWriting = false; // wrote the side file that names this process
  TTickSource FTickSource;

  std::string FCurrentBuildID;
  std::int64_t FCurrentBuildLogID = 0;
  // Set while a build goes on that started in another file.
  bool FContinued = false;
  int FTotalActions = 0, FSuccessfulActions = 0, FSkippedActions = 0, FErrorActions = 0, FIgnoredActions = 0;
  std::uint32_t FLastTickCount = 0;
  TLogIdCache FLogIDCache;
  std::unique_ptr<TLogRowWriter> FRowWriter;

  // The open message groups of each row, innermost last.
  std::recursive_mutex FMessageGroupStackLock;
  std::map<std::int64_t, std::vector<std::int64_t>> FMessageGroupStacks;

  std::shared_ptr<const TLogReadSource> FReadSource;
  // The items made for each build ID, keyed in lower case.
  std::map<std::string, std::shared_ptr<IZBBuildHistoryItemPrivate>> FBuildItemCache;
};

} // namespace Kavlo
