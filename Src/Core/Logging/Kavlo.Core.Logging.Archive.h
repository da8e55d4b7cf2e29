#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Logging/Kavlo.Core.Logging.ArchiveDB.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

// The thread-safe log archive: every operation that touches the open log
// holds FLock, so the receiver's writes, the host's calls and Close never
// overlap. A failed writer call makes the rest of that build's writer
// calls do nothing until the next build start. Lock order: FLock, then the
// open log's own locks; reports go out after FLock is released.
class TZBLogArchive : public TWeakReferencedObject, public IZBLogArchive
{
public:
  // Registers the class as the transient IZBLogArchive.
  static void RegisterTypes();

  TZBLogArchive();
  // With the tick counter that times the commits.
  explicit TZBLogArchive(TTickSource tickSource);
  ~TZBLogArchive() override;

  std::string GetErrorMessage() override;
  std::string GetFileName() override;
  int GetLogCount() override;
  int GetMaxEntries() override;
  void SetMaxEntries(int value) override;
  bool Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback) override;
  void Close() override;
  void Clear() override;
  bool SaveAs(const std::string& AFileName, bool bOverwriteExisting) override;
  bool GetIsOpen() override;
  int GetActionCountOfLastGoodBuild() override;
  void PackLogfile(const TDBProgressCallback& progressCallback) override;
  bool RecoverFromBrokenLogFile(const std::exception& EDBError) override;
  IZBLogItemCollectionPtr FindActionsWithDescription(const std::string& buildID,
                                                     const std::string& searchText) override;
  void WaitForBuildFinish() override;
  void GetBuildHistoryIDs(bool getDeletedBuilds, Platform::TStringList& sl, bool ByDateDesc) override;
  IZBBuildHistoryItemPtr GetBuildHistoryItemByID(const std::string& BuildID) override;
  bool ExportBuildLog(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                      const std::string& projectFileName, std::string& outputFileName,
                      TZBLogExportOptions options) override;
  bool ExportBuildLogTarget(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                            const std::string& projectFileName, const std::string& targetID,
                            std::string& outputFileName, TZBLogExportOptions options) override;
  bool ExportBuildLogAction(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                            const std::string& projectFileName, const std::string& actionID, bool recurse,
                            std::string& outputFileName, TZBLogExportOptions options) override;
  IZBBuildHistoryItemPtr GetLatestBuildHistoryItem() override;
  void DeleteBuildLog(const std::string& BuildID) override;
  IZBLogItemCollectionPtr GetLogItems(const std::string& BuildID, int ParentLogID, bool IncludeHidden) override;
  IZBLogMessagesCollectionPtr GetMessagesForLogItem(const std::string& BuildID, int LogID) override;
  IZBLogItemCollectionPtr GetIgnoredActionsInError(const std::string& BuildID) override;
  IZBLogItemCollectionPtr GetActionsInError(const std::string& BuildID, int ALimit) override;
  IZBLogItemCollectionPtr GetLastErrorAction(const std::string& BuildID) override;
  IZBLogItemCollectionPtr GetLogsForAction(const std::string& BuildID, const std::string& ActionID) override;
  IZBLogItemPtr GetLogEntry(const std::string& BuildID, int ActionLogID) override;
  void GetBuildSuccessRatio(int& GoodBuilds, int& BadBuilds, TDateTime AFromDate, TDateTime AToDate) override;
  std::unique_ptr<TStatsList> GetBuildHistoryStats(TBuildStatsType AStatsType, bool AShowSuccess, bool AShowFail,
                                                   TDateTime AFromDate, TDateTime AToDate) override;

  void Receiver_StartBuild(const std::string& MessageText, TDateTime ADateTime, bool isRestart,
                           const std::string& AServerProjectID, bool isAutoStart,
                           const std::string& AStartedBy) override;
  void Receiver_EndBuild(bool BuildResult, TDateTime ADateTime, bool AIsStopped, const std::string& AActionIDInError,
                         int AActionIDInErrorInst) override;
  void Receiver_SetLogTitle(const std::string& MessageText) override;
  void Receiver_StartActionList(const std::string& ActionListID, const std::string& ParentActionID,
                                const std::string& MessageText, int AInstance, int AParentInstance,
                                TDateTime ADateTime) override;
  void Receiver_LogTargetMessage(const std::string& AParentActionID, int AParentInstance, TStatusTag ATag,
                                 const std::string& AMessageText) override;
  void Receiver_EndActionList(const std::string& ActionListID, int AActionListInstance, TDateTime ADateTime,
                              bool AResult) override;
  void Receiver_StartAction(const std::string& AActionID, const std::string& AOriginalActionID,
                            const std::string& AParentActionID, const std::string& AActionListID,
                            const std::string& AActionName, const std::string& AActionType,
                            const std::string& AMessageText, int AInstance, int AParentInstance,
                            int AActionListInstance, TZBActionStatus AActionStatus, TDateTime ADateTime,
                            bool AHidden) override;
  void Receiver_EndAction(const std::string& AActionID, const std::string& AActionListID, int AInstance,
                          int AActionListInstance, bool AActionResult, TZBActionStatus AActionStatus,
                          TDateTime ADateTime, bool bIsGroup) override;
  void Receiver_ActionChildrenDone(const std::string& AActionListID, int AActionListInstance,
                                   const std::string& AActionID, int AInstance, bool AHasChildErrors) override;
  void Receiver_LogMessage(const std::string& AActionID, int AInstance, const std::string& AMessageText,
                           TStatusTag ATag, TDateTime ADateTime) override;
  void Receiver_StartMessageGroup(const std::string& AActionID, int AInstance, const std::string& AGroupName,
                                  TMessageGroupType AGroupType, TStatusTag ATag) override;
  void Receiver_EndMessageGroup(const std::string& AActionID, int AInstance, TStatusTag ATag) override;
  void Receiver_CommitLog() override;
  void Receiver_SetActionLogTitle(const std::string& AActionID, int AInstance, const std::string& AMessage) override;
  void Receiver_TerminateBuildNOW() override;
  void Receiver_BuildStartQueued() override;
  void Receiver_BuildStartTaken() override;
  bool GetBuildLogComplete() override;

private:
  // Opens the file whose name the caller has made safe; false with
  // FErrorMessage for a name without a log extension. Caller holds FLock.
  bool Opening(const std::string& safeFileName, bool AReadOnly, const TDBProgressCallback& progressCallback);
  void CloseLog();
  // Calls the open log. Caller holds FLock.
  template <class TCall>
  void Forward(TCall call);
  // The same, skipped once a writer call of the build has failed.
  template <class TCall>
  void ForwardWriter(TCall call);
  // A writer call of the build, forwarded as ForwardWriter does; one that
  // fails is counted, and one that fails or is skipped leaves the build's
  // log incomplete. Only these count: a query or an export that fails is
  // the failure of whoever asked, and the build goes on being written.
  template <class TCall>
  void Write(TCall call);
  // Takes FLock and returns what the open log's call returns, or an empty
  // result when no log is open.
  template <class TResult, class TCall>
  TResult Ask(TCall call);
  // The same with the build's item; the exports raise when it is missing.
  template <class TResult, class TCall>
  TResult AskItem(const std::string& buildID, TCall call);

  // Shared with the items of the open log, which take it around each call.
  std::shared_ptr<std::recursive_mutex> FSharedLock = std::make_shared<std::recursive_mutex>();
  std::recursive_mutex& FLock = *FSharedLock;
  std::string FFileName;
  std::string FErrorMessage;
  std::atomic<int> FMaxEntries{25};
  std::unique_ptr<TZBLogArchiveDBImpl> FLogArchiveDBImpl;
  std::atomic<bool> FIsOpen{false};
  // Set at every build end and whenever a queued build start is taken.
  Platform::TEvent FEvent{false, false};
  std::atomic<bool> FBuildRunning{false};
  // Build starts the receiver has queued and not yet handed on.
  std::atomic<int> FQueuedBuildStarts{0};
  // A build's end is being written and a failure of it reported: whoever
  // waits for the end reads the report before the end.
  std::atomic<bool> FEndBeingReported{false};
  // Writer calls of the build that failed.
  int FDBErrorCount = 0;
  TTickSource FTickSource;
  // The running build, so it can go on in a replacement file; and whether
  // the file was replaced during it.
  TBuildStartArgs FBuildStart;
  bool FRecoveredInBuild = false;
  // No writer call of the running or last build has failed or been skipped.
  std::atomic<bool> FBuildLogComplete{true};
};

} // namespace Kavlo
