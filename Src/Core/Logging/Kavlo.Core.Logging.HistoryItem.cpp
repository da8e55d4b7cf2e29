/*
 * Reads stored builds back from the log database as action rows, message lines and exported files.
 * TZBBuildHistoryItem keeps the history row it was made with and sends its queries through
 * TLogReadSource::With, which takes the lock, finds the database, has held rows written and only
 * then runs the work. Queries that return rows of the main table share ReadItems, which adds the
 * column list and table name and turns each row into a TZBLogItem. Values are copied into these
 * objects under the lock, so results already handed out stay readable after the log closes, while
 * a new query raises.
 */
#include "Core/Logging/Kavlo.Core.Logging.HistoryItem.h"

#include "Core/Logging/Kavlo.Core.Logging.ArchiveDB.h"
#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.Export.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <set>
#include <string_view>

namespace Kavlo {

// TZBLogItem reads these by position, from LogID at 0 to Status at 10, so a column moved or
// inserted here needs the same change in its constructor.
const char* const cLogItemColumns =
  "LogID, ParentID, ActionID, Instance, LogType, StartTime, EndTime, Result, ItemName, ActionType, Status";

// ReadHistoryRow depends on this order, from BuildID at 0 to TotalActions at 11.
const char* const cHistoryColumns = "BuildID, LogID, StartTime, EndTime, Result, BuildTitle, Deleted, ErrorActions, "
                                    "IgnoredActions, SkippedActions, SuccessfulActions, TotalActions";

namespace {

// Narrows a column to the int the item interfaces return, so the stored number must fit an int.
int IntColumn(const TLogStatement& row, int column)
{
  return static_cast<int>(row.ColumnInt(column));
}

} // namespace

// The quoted names are built from FNames because names has already been moved from; this relies on
// FNames being declared before them in the class.
TLogReadSource::TLogReadSource(std::shared_ptr<std::recursive_mutex> lock, std::weak_ptr<TLogDatabase> database,
                               TLogTableNames names, std::function<void()> writeHeld)
  : FLock(std::move(lock)),
    FDatabase(std::move(database)),
    FNames(std::move(names)),
    FLogTable(QuoteIdentifier(FNames.Log)),
    FMessageTable(QuoteIdentifier(FNames.Messages)),
    FHistoryTable(QuoteIdentifier(FNames.BuildHistory)),
    FWriteHeld(std::move(writeHeld))
{}

TLogDatabase& TLogReadSource::Database() const
{
  // The reference is weak because an item may outlive its log; the call then raises here, before
  // held rows are written or any SQL runs.
  const std::shared_ptr<TLogDatabase> database = FDatabase.lock();
  if (!database)
    throw Exception("The log file this build was read from is closed");
  // The archive holds the database while the log is open and closes it only
  // under the lock held by the caller.
  return *database;
}

// Copies each value out of the row, so the item stays valid when the statement steps on. Any
// LogType other than cLogTypeActionList is reported as liAction.
TZBLogItem::TZBLogItem(const TLogStatement& row)
  : FActionID(row.ColumnText(2)),
    FStartTime(LogDateTimeValue(row.ColumnText(5))),
    FEndTime(LogDateTimeValue(row.ColumnText(6))),
    FInstance(IntColumn(row, 3)),
    FLogTitle(row.ColumnText(8)),
    FResult(row.ColumnInt(7) != 0),
    FLogID(IntColumn(row, 0)),
    FParentLogID(IntColumn(row, 1)),
    FStatus(ActionStatusOf(row.ColumnInt(10))),
    FActionType(row.ColumnText(9)),
    FLogItemType(row.ColumnInt(4) == cLogTypeActionList ? TLogItemType::liActionList : TLogItemType::liAction)
{}

// The list stores plain objects, so the cast recovers the item interface; an object of another
// kind would come back as nullptr.
IZBLogItemPtr TZBLogItemCollection::GetLogItem(int index)
{
  return std::dynamic_pointer_cast<IZBLogItem>(GetObject(index));
}

IZBLogMessageItemPtr TZBLogMessagesCollection::GetLogMessageItem(int index)
{
  return std::dynamic_pointer_cast<IZBLogMessageItem>(GetObject(index));
}

THistoryRow ReadHistoryRow(const TLogStatement& row)
{
  THistoryRow result;
  result.BuildID = row.ColumnText(0);
  result.LogID = row.ColumnInt(1);
  result.StartTime = LogDateTimeValue(row.ColumnText(2));
  result.EndTime = LogDateTimeValue(row.ColumnText(3));
  result.Result = row.ColumnInt(4) != 0;
  result.BuildTitle = row.ColumnText(5);
  result.Deleted = row.ColumnInt(6) != 0;
  result.ErrorActions = IntColumn(row, 7);
  result.IgnoredActions = IntColumn(row, 8);
  result.SkippedActions = IntColumn(row, 9);
  result.SuccessfulActions = IntColumn(row, 10);
  result.TotalActions = IntColumn(row, 11);
  return result;
}

TZBBuildHistoryItem::TZBBuildHistoryItem(TLogReadSourcePtr source, const std::string& buildID)
  : FSource(std::move(source))
{
  const std::string id = LogGuidArg("BuildID", buildID);
  FSource->With([&](TLogDatabase& database) {
    TLogStatement& query = database.Statement(std::string("SELECT ") + cHistoryColumns + " FROM " +
                                              FSource->HistoryTable() + " WHERE BuildID = ?");
    query.Bind(1, id);
    int count = 0;
    // Steps past the first row so that the error can give the real count: no rows raise with
    // RecordCount 0, two rows with 2, and exactly one is accepted.
    while (query.Step()) {
      if (count++ == 0)
        FRow = ReadHistoryRow(query);
    }
    if (count != 1)
      throw Exception("Invalid record count loading history item. BuildID:" + buildID +
                      " RecordCount: " + std::to_string(count));
  });
}

// Takes the row as given: no query runs and nothing checks that the log still holds the build.
TZBBuildHistoryItem::TZBBuildHistoryItem(TLogReadSourcePtr source, THistoryRow row)
  : FSource(std::move(source)), FRow(std::move(row))
{}

// An EndTime of 0 marks a build without an end, so its run time grows with each call. With a start
// of 100.25 and a present moment of 100.75 the result is 0.5.
TDateTime TZBBuildHistoryItem::GetRunTime()
{
  return (FRow.EndTime == 0 ? Platform::Now() : FRow.EndTime) - FRow.StartTime;
}

// The sql text follows the table name and so begins with its WHERE clause; bind must fill every
// placeholder in it before the first step.
IZBLogItemCollectionPtr TZBBuildHistoryItem::ReadItems(const std::string& sql,
                                                       const std::function<void(TLogStatement&)>& bind)
{
  return FSource->With([&](TLogDatabase& database) -> IZBLogItemCollectionPtr {
    TLogStatement& query =
      database.Statement(std::string("SELECT ") + cLogItemColumns + " FROM " + FSource->LogTable() + " " + sql);
    bind(query);
    std::shared_ptr<TZBLogItemCollection> items;
    while (query.Step()) {
      // Made only for the first row, so a query that finds nothing returns nullptr instead of an
      // empty collection.
      if (!items)
        items = std::make_shared<TZBLogItemCollection>();
      auto item = std::make_shared<TZBLogItem>(query);
      items->AddObject(std::to_string(item->GetLogID()), item);
    }
    return items;
  });
}

IZBLogItemCollectionPtr TZBBuildHistoryItem::GetLogItems(int ParentLogID, bool IncludeHidden)
{
  if (ParentLogID <= 0)
    throw Exception("Assertion failure (ParentLogID must be positive, not " + std::to_string(ParentLogID) + ")");
  std::string sql = "WHERE ParentID = ? AND BuildID = ? AND LogType <> 1";
  // NULL needs its own test because in SQL a comparison with NULL is never true. A row with Hidden
  // 1 still shows when its Status is 6 or 7.
  if (!IncludeHidden)
    sql += " AND (Hidden = 0 OR Hidden IS NULL OR Status = 7 OR Status = 6)";
  return ReadItems(sql + " ORDER BY LogID",
                   [&](TLogStatement& query) { query.Bind(1, std::int64_t{ParentLogID}).Bind(2, FRow.BuildID); });
}

// Filters by LogID alone, so the row may belong to another build of the same log. The null check
// must come first, since ReadItems returns no collection when nothing matches.
IZBLogItemPtr TZBBuildHistoryItem::GetLogItem(int ALogID)
{
  const IZBLogItemCollectionPtr items =
    ReadItems("WHERE LogID = ?", [&](TLogStatement& query) { query.Bind(1, std::int64_t{ALogID}); });
  return items && items->GetCount() == 1 ? items->GetLogItem(0) : nullptr;
}

IZBLogMessagesCollectionPtr TZBBuildHistoryItem::GetMessagesForLogItem(int LogID)
{
  // Made before the query, so a row without messages gives an empty collection, unlike the nullptr
  // of ReadItems.
  auto messages = std::make_shared<TZBLogMessagesCollection>();
  FSource->With([&](TLogDatabase& database) {
    TLogStatement& query = database.Statement("SELECT Message, Tag FROM " + FSource->MessageTable() +
                                              " WHERE ParentID = ? ORDER BY MessageID");
    query.Bind(1, std::int64_t{LogID});
    while (query.Step()) {
      const TStatusTag tag = StatusTagOf(query.ColumnInt(1));
      // One stored message may hold several lines; each becomes an item of its own with the tag of
      // the whole message, so the item count can exceed the row count.
      SplitStr(query.ColumnText(0), TSplitStrProc([&](std::string_view line) {
                 messages->AddObject({}, std::make_shared<TZBLogMessageItem>(std::string(line), tag));
               }));
    }
  });
  return messages;
}

IZBLogItemCollectionPtr TZBBuildHistoryItem::GetActionsInError(int ALimit)
{
  // The last failure alone, else the first ALimit failures or all of them.
  std::string sql = "WHERE BuildID = ? AND Result = 0 AND LogType > 2 AND Status <> 4 AND Status <> 9 ORDER BY LogID";
  // With failures at LogID 4, 9 and 12, a limit of 1 gives 12 and a limit of 2 gives 4 and 9. Zero
  // or a negative limit adds nothing, so all three come back in ascending order.
  if (ALimit == 1)
    sql += " DESC LIMIT 1";
  else if (ALimit > 1)
    sql += " ASC LIMIT " + std::to_string(ALimit);
  return ReadItems(sql, [&](TLogStatement& query) { query.Bind(1, FRow.BuildID); });
}

IZBLogItemCollectionPtr TZBBuildHistoryItem::GetLastErrorAction()
{
  return GetActionsInError(1);
}

IZBLogItemCollectionPtr TZBBuildHistoryItem::GetIgnoredActionsInError()
{
  // Selects by Status alone and leaves Result untested, unlike GetActionsInError.
  return ReadItems("WHERE BuildID = ? AND Status = 7 AND LogType > 2 ORDER BY LogID ASC",
                   [&](TLogStatement& query) { query.Bind(1, FRow.BuildID); });
}

IZBLogItemCollectionPtr TZBBuildHistoryItem::GetLogsForAction(const std::string& actionID)
{
  const std::string id = LogGuidArg("ActionID", actionID);
  return ReadItems("WHERE BuildID = ? AND LogType > 2 AND ActionID = ? ORDER BY LogID ASC",
                   [&](TLogStatement& query) { query.Bind(1, FRow.BuildID).Bind(2, id); });
}

IZBLogItemCollectionPtr TZBBuildHistoryItem::FindActionsWithDescription(const std::string& searchText)
{
  // Substring matches of the folded texts: the search text is never SQL
  // and never a pattern, so "100%" finds "100%" only.
  const auto hasPrefix = [&](std::string_view prefix) {
    // substr stops at the end of a shorter text, so a search text shorter than the prefix simply
    // does not match.
    return Platform::SameName(std::string_view(searchText).substr(0, prefix.size()), prefix);
  };
  bool titles = true, lines = true;
  std::string_view text = searchText;
  if (hasPrefix("action:")) {
    // The removed lengths are those of the prefixes, 7 and 8 characters: "action:copy" searches
    // titles for "copy", and "message:copy" searches only lines.
    lines = false;
    text.remove_prefix(7);
  } else if (hasPrefix("message:")) {
    titles = false;
    text.remove_prefix(8);
  }
  const std::string folded = Platform::FoldName(text);
  const auto contains = [&](const std::string& value) {
    return Platform::FoldName(value).find(folded) != std::string::npos;
  };

  // A set, because a row can match by its title and again by each of its messages; it must be
  // listed once.
  std::set<std::int64_t> found;
  FSource->With([&](TLogDatabase& database) {
    if (titles) {
      TLogStatement& query =
        database.Statement("SELECT LogID, ItemName FROM " + FSource->LogTable() + " WHERE BuildID = ? AND LogType > 2");
      query.Bind(1, FRow.BuildID);
      while (query.Step())
        if (contains(query.ColumnText(1)))
          found.insert(query.ColumnInt(0));
    }
    if (lines) {
      // The join yields one row per message, and the text is compared with the whole stored
      // message before any split into lines.
      TLogStatement& query =
        database.Statement("SELECT L.LogID, m.Message FROM " + FSource->MessageTable() + " m, " + FSource->LogTable() +
                           " L WHERE m.ParentID = L.LogID AND L.BuildID = ?");
      query.Bind(1, FRow.BuildID);
      while (query.Step())
        if (contains(query.ColumnText(1)))
          found.insert(query.ColumnInt(0));
    }
  });
  // Without this return the statement below would hold an empty IN list.
  if (found.empty())
    return nullptr;
  std::string list;
  for (const std::int64_t logID : found)
    list += (list.empty() ? "" : ",") + std::to_string(logID);
  // The list can go into the SQL text because it holds only integers, such as "3,7". ReadItems
  // takes the lock anew, so a row deleted since the search is just absent from the result.
  return ReadItems("WHERE LogID IN (" + list + ") ORDER BY LogID", [](TLogStatement&) {});
}

bool TZBBuildHistoryItem::ExportBuildLog(TExportFormat exportFormat, const std::string& /*buildID*/,
                                         const std::string& logTitle, const std::string& projectFileName,
                                         std::string& outputFileName, TZBLogExportOptions options)
{
  return FSource->With([&](TLogDatabase& database) {
    // The build comes from FRow, not from the buildID argument. The whole export runs inside With,
    // so other threads that need the lock wait until it is done.
    return ExportLog(
      database, *FSource, FRow,
      TStoredLogExport{exportFormat, logTitle, projectFileName, TLogExportStart::esBuild, {}, true, options},
      outputFileName);
  });
}

bool TZBBuildHistoryItem::ExportBuildLogTarget(TExportFormat exportFormat, const std::string& /*buildID*/,
                                               const std::string& logTitle, const std::string& projectFileName,
                                               const std::string& targetID, std::string& outputFileName,
                                               TZBLogExportOptions options)
{
  const std::string id = LogGuidArg("targetID", targetID);
  return FSource->With([&](TLogDatabase& database) {
    // An action list is exported with recursion switched on; only the export of a single action
    // lets the caller choose.
    return ExportLog(
      database, *FSource, FRow,
      TStoredLogExport{exportFormat, logTitle, projectFileName, TLogExportStart::esActionList, id, true, options},
      outputFileName);
  });
}

bool TZBBuildHistoryItem::ExportBuildLogAction(TExportFormat exportFormat, const std::string& /*buildID*/,
                                               const std::string& logTitle, const std::string& projectFileName,
                                               const std::string& actionID, bool recurse, std::string& outputFileName,
                                               TZBLogExportOptions options)
{
  const std::string id = LogGuidArg("actionID", actionID);
  return FSource->With([&](TLogDatabase& database) {
    return ExportLog(
      database, *FSource, FRow,
      TStoredLogExport{exportFormat, logTitle, projectFileName, TLogExportStart::esAction, id, recurse, options},
      outputFileName);
  });
}

} // namespace Kavlo
