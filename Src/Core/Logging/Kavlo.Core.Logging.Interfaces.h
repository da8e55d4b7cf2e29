#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Kavlo.Core.InstanceLog.h"
#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Kavlo.Core.Types.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

using Platform::TDateTime;

class TZBLogItemCollection;
class TZBLogMessagesCollection;

// One bucket of the build statistics: its label (an hour, weekday, day,
// week or month) and the counts of good and failed builds in it.
struct KAVLO_API TStatsObj
{
  TStatsObj(std::string AItem, int ASuccess, int AFail) : Item(std::move(AItem)), Success(ASuccess), Fail(AFail) {}

  std::string Item;
  int Success;
  int Fail;
};

// The statistics buckets in order, each listed under its label.
class KAVLO_API TStatsList
{
public:
  // Adds the bucket under its Item text; returns its index.
  int AddStatsObject(std::unique_ptr<TStatsObj> AObject);
  // Raises "List index out of bounds (n)" outside 0..Count-1.
  TStatsObj& GetStatObject(int Index) const;
  // The label of a bucket; raises as GetStatObject.
  const std::string& Strings(int Index) const;
  // Never raises.
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<std::unique_ptr<TStatsObj>> FItems;
};

// How GetBuildHistoryStats buckets the builds.
enum class TBuildStatsType : std::uint8_t { bsTimeOfDay, bsDayOfWeek, bsByDay, bsByWeek, bsByMonth };

// What a row of a stored build is.
enum class TLogItemType : std::uint8_t { liAction, liActionList };

// One action-list or action row of a stored build.
class KAVLO_API IZBLogItem : public virtual IInterface
{
public:
  // The row's values as read; never raise.
  virtual std::string GetLogTitle() = 0;
  virtual TDateTime GetStartTime() = 0;
  // 0 while the item runs.
  virtual TDateTime GetEndTime() = 0;
  // End minus start, with no stand-in for a missing end.
  virtual TDateTime GetRunTime() = 0;
  virtual std::string GetActionID() = 0;
  virtual int GetInstance() = 0;
  virtual bool GetResult() = 0;
  virtual int GetLogID() = 0;
  virtual TZBActionStatus GetStatus() = 0;
  // Always false and true: callers ask for children and lines.
  virtual bool GetHasChildActions() = 0;
  virtual bool GetHasMessages() = 0;
  virtual std::string GetActionType() = 0;
  virtual TLogItemType GetLogItemType() = 0;
  virtual int GetParentLogID() = 0;
};

using IZBLogItemPtr = std::shared_ptr<IZBLogItem>;

// Rows of a stored build in the order they were read.
class KAVLO_API IZBLogItemCollection : public virtual IInterface
{
public:
  virtual int GetCount() = 0;
  // By position from 0.
  // Raises EStringListError outside 0..GetCount()-1.
  virtual IZBLogItemPtr GetLogItem(int index) = 0;
  // The engine's own class behind the interface.
  virtual TZBLogItemCollection* GetImplementation() = 0;
};

using IZBLogItemCollectionPtr = std::shared_ptr<IZBLogItemCollection>;

// One stored log line with its level.
class KAVLO_API IZBLogMessageItem : public virtual IInterface
{
public:
  // The line's text and level; never raise.
  virtual std::string GetText() = 0;
  virtual TStatusTag GetStatusTag() = 0;
};

using IZBLogMessageItemPtr = std::shared_ptr<IZBLogMessageItem>;

class KAVLO_API IZBLogMessagesCollection : public virtual IInterface
{
public:
  virtual int GetCount() = 0;
  // Raises EStringListError outside 0..GetCount()-1.
  virtual IZBLogMessageItemPtr GetLogMessageItem(int index) = 0;
  virtual TZBLogMessagesCollection* GetImplementation() = 0;
};

using IZBLogMessagesCollectionPtr = std::shared_ptr<IZBLogMessagesCollection>;

// A stored build: the summary of its history row, read when the item is
// made.
class KAVLO_API IZBBuildHistoryItem : public virtual IInterface
{
public:
  // The history row's values as read; never raise.
  virtual std::string GetBuildTitle() = 0;
  virtual TDateTime GetStartTime() = 0;
  virtual TDateTime GetEndTime() = 0;
  // End minus start; the present moment stands in for a missing end.
  virtual TDateTime GetRunTime() = 0;
  virtual std::string GetBuildID() = 0;
  virtual bool GetResult() = 0;
  virtual int GetLogID() = 0;
  virtual bool GetDeleted() = 0;
  virtual int GetTotalActions() = 0;
  virtual int GetErrorActions() = 0;
  virtual int GetSuccessfulActions() = 0;
  virtual int GetSkippedActions() = 0;
  virtual int GetIgnoredErrors() = 0;
};

using IZBBuildHistoryItemPtr = std::shared_ptr<IZBBuildHistoryItem>;

// The rows, lines, searches and exports of a stored build. Queries that
// find nothing return no collection (nullptr). Every call raises once the
// log it was read from is closed.
class KAVLO_API IZBBuildHistoryItemPrivate : public IZBBuildHistoryItem
{
public:
  // The rows under ParentLogID (> 0; the build's own LogID gives its top
  // action lists), hidden rows only with IncludeHidden or when they failed.
  // Raises Exception for a ParentLogID not above 0.
  virtual IZBLogItemCollectionPtr GetLogItems(int ParentLogID, bool IncludeHidden) = 0;
  // Any row of the log by LogID, or nullptr.
  virtual IZBLogItemPtr GetLogItem(int ALogID) = 0;
  // The lines of a row, each stored text split at its line breaks; an empty
  // collection when there are none.
  virtual IZBLogMessagesCollectionPtr GetMessagesForLogItem(int LogID) = 0;
  // The last failed action.
  virtual IZBLogItemCollectionPtr GetLastErrorAction() = 0;
  // Failed, not skipped actions: all (ALimit <= 0), the last (1) or the
  // first ALimit.
  virtual IZBLogItemCollectionPtr GetActionsInError(int ALimit) = 0;
  // Failed actions whose error was ignored.
  virtual IZBLogItemCollectionPtr GetIgnoredActionsInError() = 0;
  // Rows whose title ("action:" prefix), lines ("message:" prefix) or
  // either contain the text, ignoring case.
  virtual IZBLogItemCollectionPtr FindActionsWithDescription(const std::string& searchText) = 0;
  // Every run of one action in the build.
  virtual IZBLogItemCollectionPtr GetLogsForAction(const std::string& actionID) = 0;
  // The build, one action list or one action written to a file as XML or
  // text; an empty XML outputFileName becomes a new temporary file.
  // Raises EArgumentOutOfRangeException for HTML, Exception when the output
  // file cannot be replaced or the rows nest too deep.
  virtual bool ExportBuildLog(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                              const std::string& projectFileName, std::string& outputFileName,
                              TZBLogExportOptions options) = 0;
  virtual bool ExportBuildLogTarget(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                                    const std::string& projectFileName, const std::string& targetID,
                                    std::string& outputFileName, TZBLogExportOptions options) = 0;
  virtual bool ExportBuildLogAction(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                                    const std::string& projectFileName, const std::string& actionID, bool recurse,
                                    std::string& outputFileName, TZBLogExportOptions options) = 0;
};

using IZBBuildHistoryItemPrivatePtr = std::shared_ptr<IZBBuildHistoryItemPrivate>;

class IZBLogArchive;

// The build history of one log archive as hosts see it; every call goes
// to the archive, which must be set first.
class KAVLO_API IZBBuildHistoryCollection : public virtual IInterface
{
public:
  // The archive the calls below go to; without one they raise Exception.
  virtual std::shared_ptr<IZBLogArchive> GetLogArchive() = 0;
  virtual void SetLogArchive(const std::shared_ptr<IZBLogArchive>& value) = 0;
  // As IZBLogArchive's DeleteBuildLog, GetLogCount, GetBuildHistoryItemByID
  // and Clear.
  virtual void DeleteBuildLog(const std::string& BuildLogID) = 0;
  virtual int GetCount() = 0;
  virtual IZBBuildHistoryItemPtr GetBuildHistoryItemByID(const std::string& index) = 0;
  virtual void ClearHistory() = 0;
};

using IZBBuildHistoryCollectionPtr = std::shared_ptr<IZBBuildHistoryCollection>;

// The log archive of an application instance: at most one open log file,
// written by the log receiver while a run goes on and read by the host.
// Every operation is thread-safe; on a closed archive the operations do
// nothing and never fail. IDs are GUID texts in braces; a malformed ID is
// refused with an error naming it.
class KAVLO_API IZBLogArchive : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A853FEC0-5663-4A14-A5FF-BB59780D0F8D}");

  // The message of the last failed opening.
  // On an open log the queries and changes below raise Exception when the
  // database fails.
  virtual std::string GetErrorMessage() = 0;
  // The log file (its name made safe when it was opened).
  virtual std::string GetFileName() = 0;
  // The number of runs with their rows (deleted runs not counted).
  virtual int GetLogCount() = 0;
  // The number of runs kept; never below 1.
  virtual int GetMaxEntries() = 0;
  // Stores the value, or 1 for 0 and below.
  virtual void SetMaxEntries(int value) = 0;
  // Opens the file, making a new log when it does not exist. False with
  // GetErrorMessage for a name that is not a log file's, for a file that
  // is not a log database or is locked by another instance; a damaged log
  // file is renamed aside and replaced by a new one.
  virtual bool Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback) = 0;
  // Never raises.
  virtual void Close() = 0;
  // Deletes every run's rows; the build history stays, marked deleted.
  virtual void Clear() = 0;
  // Copies the log to the file and continues on the copy; refused while a
  // build runs.
  // Raises Exception while a build runs, for a name that is not a log file's,
  // an existing file without bOverwriteExisting, or a failed copy; the log
  // before is open again then.
  virtual bool SaveAs(const std::string& AFileName, bool bOverwriteExisting) = 0;
  // Never raises.
  virtual bool GetIsOpen() = 0;
  // TotalActions of the latest run that succeeded and was not stopped; 0
  // when there is none.
  virtual int GetActionCountOfLastGoodBuild() = 0;
  // Rewrites the file without its free space; refused while a build runs.
  // Raises Exception while a build runs.
  virtual void PackLogfile(const TDBProgressCallback& progressCallback) = 0;
  // Replaces a damaged log file by a new, empty one (at most once per
  // build; the build goes on in the new file) and reports through the
  // global error report. Other failures are reported and change nothing.
  // Raises what reopening the new file raised.
  virtual bool RecoverFromBrokenLogFile(const std::exception& EDBError) = 0;
  // The build's rows whose title or lines hold the text (see
  // IZBBuildHistoryItemPrivate); raises Exception for a build the log lacks.
  virtual IZBLogItemCollectionPtr FindActionsWithDescription(const std::string& buildID,
                                                             const std::string& searchText) = 0;
  // Returns once no build runs or is on its way (its start posted and
  // queued for the writer, Receiver_BuildStartQueued), or once no log is
  // open. A host that waits after its run posted the build start reads the
  // whole build afterwards.
  virtual void WaitForBuildFinish() = 0;
  // Fills sl with the build IDs of the history, oldest or newest first;
  // skipped after a failed call of the running build.
  virtual void GetBuildHistoryIDs(bool getDeletedBuilds, Platform::TStringList& sl, bool ByDateDesc) = 0;
  // The build's item; raises when the history does not hold the build once.
  // The error is an Exception.
  virtual IZBBuildHistoryItemPtr GetBuildHistoryItemByID(const std::string& BuildID) = 0;
  // See IZBBuildHistoryItemPrivate; raises Exception for a build the log
  // lacks.
  virtual bool ExportBuildLog(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                              const std::string& projectFileName, std::string& outputFileName,
                              TZBLogExportOptions options) = 0;
  virtual bool ExportBuildLogTarget(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                                    const std::string& projectFileName, const std::string& targetID,
                                    std::string& outputFileName, TZBLogExportOptions options) = 0;
  virtual bool ExportBuildLogAction(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                                    const std::string& projectFileName, const std::string& actionID, bool recurse,
                                    std::string& outputFileName, TZBLogExportOptions options) = 0;
  // The run started last that is not deleted, or nullptr.
  virtual IZBBuildHistoryItemPtr GetLatestBuildHistoryItem() = 0;
  // Deletes the run's rows and messages; its history row stays, marked
  // deleted.
  virtual void DeleteBuildLog(const std::string& BuildID) = 0;
  // The queries of one build's item (IZBBuildHistoryItemPrivate).
  // Each raises Exception for a build the log lacks.
  virtual IZBLogItemCollectionPtr GetLogItems(const std::string& BuildID, int ParentLogID, bool IncludeHidden) = 0;
  virtual IZBLogMessagesCollectionPtr GetMessagesForLogItem(const std::string& BuildID, int LogID) = 0;
  virtual IZBLogItemCollectionPtr GetIgnoredActionsInError(const std::string& BuildID) = 0;
  virtual IZBLogItemCollectionPtr GetActionsInError(const std::string& BuildID, int ALimit) = 0;
  virtual IZBLogItemCollectionPtr GetLastErrorAction(const std::string& BuildID) = 0;
  virtual IZBLogItemCollectionPtr GetLogsForAction(const std::string& BuildID, const std::string& ActionID) = 0;
  virtual IZBLogItemPtr GetLogEntry(const std::string& BuildID, int ActionLogID) = 0;
  // Ended runs (deleted ones too) that succeeded and failed, started from
  // AFromDate to the end of AToDate's day; a date of 1.0 or less sets no
  // limit.
  virtual void GetBuildSuccessRatio(int& GoodBuilds, int& BadBuilds, TDateTime AFromDate, TDateTime AToDate) = 0;
  // Ended runs counted in buckets; nullptr when no log is open.
  virtual std::unique_ptr<TStatsList> GetBuildHistoryStats(TBuildStatsType AStatsType, bool AShowSuccess,
                                                           bool AShowFail, TDateTime AFromDate, TDateTime AToDate) = 0;

  // The writer, one call per run record, in the order of the records.
  // A failed write raises the database's Exception and leaves the build's
  // log incomplete; the writes after it are skipped until the next build.
  // The end reports a failure of its own write (RecoverFromBrokenLogFile)
  // before WaitForBuildFinish returns, and does not raise it.
  virtual void Receiver_StartBuild(const std::string& MessageText, TDateTime ADateTime, bool isRestart,
                                   const std::string& AServerProjectID, bool isAutoStart,
                                   const std::string& AStartedBy) = 0;
  virtual void Receiver_EndBuild(bool BuildResult, TDateTime ADateTime, bool AIsStopped,
                                 const std::string& AActionIDInError, int AActionIDInErrorInst) = 0;
  virtual void Receiver_SetLogTitle(const std::string& MessageText) = 0;
  virtual void Receiver_StartActionList(const std::string& ActionListID, const std::string& ParentActionID,
                                        const std::string& MessageText, int AInstance, int AParentInstance,
                                        TDateTime ADateTime) = 0;
  virtual void Receiver_LogTargetMessage(const std::string& AParentActionID, int AParentInstance, TStatusTag ATag,
                                         const std::string& AMessageText) = 0;
  virtual void Receiver_EndActionList(const std::string& ActionListID, int AActionListInstance, TDateTime ADateTime,
                                      bool AResult) = 0;
  virtual void Receiver_StartAction(const std::string& AActionID, const std::string& AOriginalActionID,
                                    const std::string& AParentActionID, const std::string& AActionListID,
                                    const std::string& AActionName, const std::string& AActionType,
                                    const std::string& AMessageText, int AInstance, int AParentInstance,
                                    int AActionListInstance, TZBActionStatus AActionStatus, TDateTime ADateTime,
                                    bool AHidden) = 0;
  virtual void Receiver_EndAction(const std::string& AActionID, const std::string& AActionListID, int AInstance,
                                  int AActionListInstance, bool AActionResult, TZBActionStatus AActionStatus,
                                  TDateTime ADateTime, bool bIsGroup) = 0;
  virtual void Receiver_ActionChildrenDone(const std::string& AActionListID, int AActionListInstance,
                                           const std::string& AActionID, int AInstance, bool AHasChildErrors) = 0;
  virtual void Receiver_LogMessage(const std::string& AActionID, int AInstance, const std::string& AMessageText,
                                   TStatusTag ATag, TDateTime ADateTime) = 0;
  virtual void Receiver_StartMessageGroup(const std::string& AActionID, int AInstance, const std::string& AGroupName,
                                          TMessageGroupType AGroupType, TStatusTag ATag) = 0;
  virtual void Receiver_EndMessageGroup(const std::string& AActionID, int AInstance, TStatusTag ATag) = 0;
  virtual void Receiver_CommitLog() = 0;
  virtual void Receiver_SetActionLogTitle(const std::string& AActionID, int AInstance, const std::string& AMessage) = 0;
  virtual void Receiver_TerminateBuildNOW() = 0;
  // A build start was queued for the writer, and one queued start was
  // handled (after Receiver_StartBuild, or skipped): the receiver calls
  // them in pairs. Both take no lock.
  virtual void Receiver_BuildStartQueued() = 0;
  virtual void Receiver_BuildStartTaken() = 0;
  // False once a writer call of the running or last build failed, or was
  // skipped after a failure: the file lacks part of that build's log (its
  // end among it). True again at the next build start.
  virtual bool GetBuildLogComplete() = 0;
};

using IZBLogArchivePtr = std::shared_ptr<IZBLogArchive>;

// Writes the run records of an application instance's action channel into
// its log archive, on a dispatcher thread of its own.
class KAVLO_API IZBLogReceiver : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{71194879-E42C-41CA-BFB7-C7295D3F2078}");

  // The archive the records are written to.
  virtual void SetArchive(const IZBLogArchivePtr& value) = 0;
  virtual IZBLogArchivePtr GetArchive() = 0;
  // False from a build start until its build end has been written.
  virtual bool GetFinished() = 0;
  // Returns once the export request posted under ASourceID has passed the
  // receiver, so every record posted before it is in the archive; or once
  // the receiver can no longer receive (its channel is gone).
  virtual void WaitForExportReady(const std::string& ASourceID) = 0;
};

using IZBLogReceiverPtr = std::shared_ptr<IZBLogReceiver>;

} // namespace Kavlo
