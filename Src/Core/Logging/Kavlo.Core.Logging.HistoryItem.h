#pragma once

#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

class TLogDatabase;
class TLogStatement;

// How the items of one open log reach its database: under the archive's
// lock, and only while that log is still open (the archive drops the
// database when it closes the log, and a later call raises instead of
// reading a closed or different file). Before each read it has the writer
// write the rows it holds back, so a reader sees every running action.
class TLogReadSource
{
public:
  // writeHeld is called under the lock, only while the database is open.
  TLogReadSource(std::shared_ptr<std::recursive_mutex> lock, std::weak_ptr<TLogDatabase> database, TLogTableNames names,
                 std::function<void()> writeHeld);

  const TLogTableNames& Names() const { return FNames; }
  // The quoted table names for SQL text.
  const std::string& LogTable() const { return FLogTable; }
  const std::string& MessageTable() const { return FMessageTable; }
  const std::string& HistoryTable() const { return FHistoryTable; }

  // Runs work with the database under the lock; raises when the log is closed.
  template <class TWork>
  auto With(TWork work) const
  {
    std::lock_guard<std::recursive_mutex> guard(*FLock);
    TLogDatabase& database = Database();
    FWriteHeld();
    return work(database);
  }

private:
  TLogDatabase& Database() const;

  std::shared_ptr<std::recursive_mutex> FLock;
  std::weak_ptr<TLogDatabase> FDatabase;
  TLogTableNames FNames;
  std::string FLogTable, FMessageTable, FHistoryTable;
  std::function<void()> FWriteHeld;
};

using TLogReadSourcePtr = std::shared_ptr<const TLogReadSource>;

// The columns of the main table a log item is read from, in the order
// ReadLogItem expects them.
extern const char* const cLogItemColumns;

// One main-table row as a log item.
class TZBLogItem : public TWeakReferencedObject, public IZBLogItem
{
public:
  // The row at the statement's current position, selected with
  // cLogItemColumns.
  explicit TZBLogItem(const TLogStatement& row);

  std::string GetLogTitle() override { return FLogTitle; }
  TDateTime GetStartTime() override { return FStartTime; }
  TDateTime GetEndTime() override { return FEndTime; }
  TDateTime GetRunTime() override { return FEndTime - FStartTime; }
  std::string GetActionID() override { return FActionID; }
  int GetInstance() override { return FInstance; }
  bool GetResult() override { return FResult; }
  int GetLogID() override { return FLogID; }
  TZBActionStatus GetStatus() override { return FStatus; }
  bool GetHasChildActions() override { return false; }
  bool GetHasMessages() override { return true; }
  std::string GetActionType() override { return FActionType; }
  TLogItemType GetLogItemType() override { return FLogItemType; }
  int GetParentLogID() override { return FParentLogID; }

private:
  std::string FActionID;
  TDateTime FStartTime;
  TDateTime FEndTime;
  int FInstance;
  std::string FLogTitle;
  bool FResult;
  int FLogID;
  int FParentLogID;
  TZBActionStatus FStatus;
  std::string FActionType;
  TLogItemType FLogItemType;
};

// Log items, each under its LogID in decimal, in the order they were read.
class TZBLogItemCollection : public TInterfacedStringList, public IZBLogItemCollection
{
public:
  int GetCount() override { return TInterfacedStringList::GetCount(); }
  IZBLogItemPtr GetLogItem(int index) override;
  TZBLogItemCollection* GetImplementation() override { return this; }
};

class TZBLogMessageItem : public TWeakReferencedObject, public IZBLogMessageItem
{
public:
  TZBLogMessageItem(std::string text, TStatusTag tag) : FText(std::move(text)), FStatusTag(tag) {}

  std::string GetText() override { return FText; }
  TStatusTag GetStatusTag() override { return FStatusTag; }

private:
  std::string FText;
  TStatusTag FStatusTag;
};

// Message items stored with empty texts, in order.
class TZBLogMessagesCollection : public TInterfacedStringList, public IZBLogMessagesCollection
{
public:
  int GetCount() override { return TInterfacedStringList::GetCount(); }
  IZBLogMessageItemPtr GetLogMessageItem(int index) override;
  TZBLogMessagesCollection* GetImplementation() override { return this; }
};

// The summary fields of a history row.
struct THistoryRow
{
  std::string BuildID;
  std::int64_t LogID = 0;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  bool Result = false;
  std::string BuildTitle;
  bool Deleted = false;
  int ErrorActions = 0;
  int IgnoredActions = 0;
  int SkippedActions = 0;
  int SuccessfulActions = 0;
  int TotalActions = 0;
};

// The columns of the history table a THistoryRow is read from, in the order
// ReadHistoryRow expects them.
extern const char* const cHistoryColumns;
THistoryRow ReadHistoryRow(const TLogStatement& row);

// A stored build read back: its history row's summary, read once, and the
// queries and exports of its rows. Thread-safe: every call takes the
// archive's lock.
class TZBBuildHistoryItem : public TWeakReferencedObject, public IZBBuildHistoryItemPrivate
{
public:
  // Loads the build's history row; raises "Invalid record count loading
  // history item. BuildID:<id> RecordCount: <n>" unless there is exactly one.
  TZBBuildHistoryItem(TLogReadSourcePtr source, const std::string& buildID);
  // From a history row already read.
  TZBBuildHistoryItem(TLogReadSourcePtr source, THistoryRow row);

  std::string GetBuildTitle() override { return FRow.BuildTitle; }
  TDateTime GetStartTime() override { return FRow.StartTime; }
  TDateTime GetEndTime() override { return FRow.EndTime; }
  TDateTime GetRunTime() override;
  std::string GetBuildID() override { return FRow.BuildID; }
  bool GetResult() override { return FRow.Result; }
  int GetLogID() override { return static_cast<int>(FRow.LogID); }
  bool GetDeleted() override { return FRow.Deleted; }
  int GetTotalActions() override { return FRow.TotalActions; }
  int GetErrorActions() override { return FRow.ErrorActions; }
  int GetSuccessfulActions() override { return FRow.SuccessfulActions; }
  int GetSkippedActions() override { return FRow.SkippedActions; }
  int GetIgnoredErrors() override { return FRow.IgnoredActions; }

  IZBLogItemCollectionPtr GetLogItems(int ParentLogID, bool IncludeHidden) override;
  IZBLogItemPtr GetLogItem(int ALogID) override;
  IZBLogMessagesCollectionPtr GetMessagesForLogItem(int LogID) override;
  IZBLogItemCollectionPtr GetLastErrorAction() override;
  IZBLogItemCollectionPtr GetActionsInError(int ALimit) override;
  IZBLogItemCollectionPtr GetIgnoredActionsInError() override;
  IZBLogItemCollectionPtr FindActionsWithDescription(const std::string& searchText) override;
  IZBLogItemCollectionPtr GetLogsForAction(const std::string& actionID) override;
  bool ExportBuildLog(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                      const std::string& projectFileName, std::string& outputFileName,
                      TZBLogExportOptions options) override;
  bool ExportBuildLogTarget(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                            const std::string& projectFileName, const std::string& targetID,
                            std::string& outputFileName, TZBLogExportOptions options) override;
  bool ExportBuildLogAction(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                            const std::string& projectFileName, const std::string& actionID, bool recurse,
                            std::string& outputFileName, TZBLogExportOptions options) override;

private:
  // The rows a statement selects with cLogItemColumns; nullptr for none.
  IZBLogItemCollectionPtr ReadItems(const std::string& sql, const std::function<void(TLogStatement&)>& bind);

  TLogReadSourcePtr FSource;
  THistoryRow FRow;
};

} // namespace Kavlo
