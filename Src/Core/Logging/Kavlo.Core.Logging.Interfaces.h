#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Types.h"
#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

using Platform::TDateTime;

// Progress of a long log operation: a message, 0..100 percent, and true on
// the operation's last call.
using TDBProgressCallback =
    std::function<void(const std::string& progressMessage, int progressPercent, bool ACloseMessage)>;

// One bucket of the build statistics: its label (an hour, weekday, day,
// week or month) and the counts of good and failed builds in it.
struct TStatsObj
{
  TStatsObj(std::string AItem, int ASuccess, int AFail) : Item(std::move(AItem)), Success(ASuccess), Fail(AFail) {}

  std::string Item;
  int Success;
  int Fail;
};

// The statistics buckets in order, each listed under its label.
class TStatsList
{
public:
  // Adds the bucket under its Item text; returns its index.
  int AddStatsObject(std::unique_ptr<TStatsObj> AObject);
  // Raises "List index out of bounds (n)" outside 0..Count-1.
  TStatsObj& GetStatObject(int Index) const;
  const std::string& Strings(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<std::unique_ptr<TStatsObj>> FItems;
};

// The log archive of an application instance: at most one open log file,
// written by the log receiver while a run goes on and read by the host.
// Every operation is thread-safe; on a closed archive the operations do
// nothing and never fail. IDs are GUID texts in braces; a malformed ID is
// refused with an error naming it.
class IZBLogArchive : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A853FEC0-5663-4A14-A5FF-BB59780D0F8D}");

  // The message of the last failed opening.
  virtual std::string GetErrorMessage() = 0;
  // The log file (its name made safe when it was opened).
  virtual std::string GetFileName() = 0;
  // The number of runs kept; never below 1.
  virtual int GetMaxEntries() = 0;
  // Stores the value, or 1 for 0 and below.
  virtual void SetMaxEntries(int value) = 0;
  // Opens the file, making a new log when it does not exist. False with
  // GetErrorMessage for a name that is not a log file's, for a file that
  // is not a log database or is locked by another instance; a damaged log
  // file is renamed aside and replaced by a new one.
  virtual bool Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback) = 0;
  virtual void Close() = 0;
  // Deletes every run's rows; the build history stays, marked deleted.
  virtual void Clear() = 0;
  // Copies the log to the file and continues on the copy; refused while a
  // build runs.
  virtual bool SaveAs(const std::string& AFileName, bool bOverwriteExisting) = 0;
  virtual bool GetIsOpen() = 0;
  // Replaces a damaged log file by a new, empty one (at most once per
  // build; the build goes on in the new file) and reports through the
  // global error report. Other failures are reported and change nothing.
  virtual bool RecoverFromBrokenLogFile(const std::exception& EDBError) = 0;
  // Returns once no build runs or no log is open.
  virtual void WaitForBuildFinish() = 0;
  // Deletes the run's rows and messages; its history row stays, marked
  // deleted.
  virtual void DeleteBuildLog(const std::string& BuildID) = 0;

  // The writer, one call per run record, in the order of the records.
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
  virtual void Receiver_SetActionLogTitle(const std::string& AActionID, int AInstance,
                                          const std::string& AMessage) = 0;
  virtual void Receiver_TerminateBuildNOW() = 0;
};

using IZBLogArchivePtr = std::shared_ptr<IZBLogArchive>;

// Writes the run records of an application instance's action channel into
// its log archive, on a dispatcher thread of its own.
class IZBLogReceiver : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{71194879-E42C-41CA-BFB7-C7295D3F2078}");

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
