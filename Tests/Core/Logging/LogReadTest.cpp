/*
 * Checks what a log archive gives back after runs were written to it: row trees, failed actions,
 * message lines, search results, statistics and cached items. The tests call the archive's writer
 * methods directly, without a receiver or its thread, and then compare what the read methods
 * return. Small helpers turn collections into lists of text, so a whole result is compared at
 * once, order included. The last two tests cover the history collection, which works through an
 * archive it is given, and its registration as a service.
 */
#include "Core/Logging/LogReadSupport.h"

#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Logging/Kavlo.Core.Logging.History.h"
#include "Core/Logging/Kavlo.Core.Logging.HistoryItem.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

using namespace Kavlo;
using namespace LogTest;
using Kavlo::Testing::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

// The titles of a collection in order; "none" for no collection.
std::vector<std::string> Titles(const IZBLogItemCollectionPtr& items)
{
  // No collection and an empty one are told apart: the first gives "none", the second an empty
  // list.
  if (!items)
    return {"none"};
  std::vector<std::string> titles;
  for (int i = 0; i < items->GetCount(); ++i)
    titles.push_back(items->GetLogItem(i)->GetLogTitle());
  return titles;
}

// Needs a collection, even for a row without lines: unlike rows, messages come as an empty
// collection and not as null.
std::vector<std::string> Lines(const IZBLogMessagesCollectionPtr& messages)
{
  std::vector<std::string> lines;
  for (int i = 0; i < messages->GetCount(); ++i)
    lines.push_back(messages->GetLogMessageItem(i)->GetText());
  return lines;
}

// Gives the titles of the runs in the order the archive lists their IDs. The list starts with an
// entry that is no build, so the archive has to empty it before filling it; an entry left behind
// would be looked up as an ID.
std::vector<std::string> Ids(IZBLogArchive& archive, bool deleted, bool newestFirst)
{
  Platform::TStringList list;
  list.Add("stale");
  archive.GetBuildHistoryIDs(deleted, list, newestFirst);
  std::vector<std::string> ids;
  for (int i = 0; i < list.Count(); ++i)
    ids.push_back(archive.GetBuildHistoryItemByID(list.Strings(i))->GetBuildTitle());
  return ids;
}

// A build without lists that starts at the date-time and ends a minute later.
void WriteBuildAt(IZBLogArchive& archive, TDateTime start, bool result, const std::string& title = "build")
{
  archive.Receiver_StartBuild(title, start, false, "", false, "");
  archive.Receiver_EndBuild(result, start + 1.0 / 1440, false, "", 0);
}

// Opens a new log for each test. Members are destroyed in reverse order, so the fixture lets go of
// the archive before the folder that holds its file.
class LogRead : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_TRUE(Archive->Open(Folder.File("Read.log5"), false, nullptr)); }

  std::shared_ptr<IZBBuildHistoryItemPrivate> Latest()
  {
    // Gives null when there is no run or the item lacks the private interface, so check the result
    // before use.
    return std::dynamic_pointer_cast<IZBBuildHistoryItemPrivate>(Archive->GetLatestBuildHistoryItem());
  }

  TTempFolder Folder;
  std::shared_ptr<TZBLogArchive> Archive = std::make_shared<TZBLogArchive>();
};

} // namespace

// Reads the scripted run back from the top: the build's summary, then the lists under the build's
// own row, then the rows under Main and its group. Each level is reached by passing the log ID of
// the row above to GetLogItems.
TEST_F(LogRead, ABuildIsReadBackAsItsSummaryAndATreeOfRows)
{
  WriteScriptedRun(*Archive);
  const auto build = Latest();
  ASSERT_TRUE(build);
  EXPECT_EQ(build->GetBuildTitle(), "Nightly <build> & \"quotes\"");
  EXPECT_FALSE(build->GetResult());
  EXPECT_DOUBLE_EQ(build->GetRunTime(), At(cScriptedRunSeconds) - At(0));
  // Seven actions were started. Build step, Hidden wrapper, Hidden success and Tidy up completed,
  // which makes 4; Compile & link and Inner failure failed, which makes 2; Hidden failure counts
  // as ignored and not as an error. The two lists are not counted as actions.
  EXPECT_EQ(std::make_tuple(build->GetTotalActions(), build->GetSuccessfulActions(), build->GetErrorActions(),
                            build->GetIgnoredErrors(), build->GetSkippedActions()),
            std::make_tuple(7, 4, 2, 1, 0));
  // The ID is found in any case, and the same item comes back.
  const std::string id = build->GetBuildID();
  std::string lower = id;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Archive->GetBuildHistoryItemByID(lower), Archive->GetBuildHistoryItemByID(id));

  const IZBLogItemCollectionPtr lists = build->GetLogItems(build->GetLogID(), false);
  EXPECT_THAT(Titles(lists), ElementsAre("Main", "Cleanup"));
  EXPECT_EQ(lists->GetLogItem(0)->GetLogItemType(), TLogItemType::liActionList);
  EXPECT_FALSE(lists->GetLogItem(0)->GetResult());
  EXPECT_EQ(lists->GetImplementation()->GetString(1), std::to_string(lists->GetLogItem(1)->GetLogID()));

  // Hidden rows show only when asked for or when they failed.
  const int mainID = lists->GetLogItem(0)->GetLogID();
  // The wrapper and Hidden success both completed, so neither shows here; the wrapper's failed
  // child does not bring it in.
  EXPECT_THAT(Titles(build->GetLogItems(mainID, false)), ElementsAre("Build step"));
  EXPECT_THAT(Titles(build->GetLogItems(mainID, true)), ElementsAre("Build step", "Hidden wrapper", "Hidden success"));
  const IZBLogItemPtr step = build->GetLogItems(mainID, false)->GetLogItem(0);
  // Hidden failure is listed without being asked for because its status is a failure, even though
  // that failure was ignored.
  EXPECT_THAT(Titles(build->GetLogItems(step->GetLogID(), false)), ElementsAre("Compile & link", "Hidden failure"));
  EXPECT_EQ(step->GetParentLogID(), mainID);
  EXPECT_EQ(step->GetActionID(), GroupID);
  EXPECT_EQ(step->GetActionType(), "TZBGroupAction");
  EXPECT_EQ(step->GetStatus(), TZBActionStatus::bsCompleted);
  EXPECT_DOUBLE_EQ(step->GetRunTime(), At(9) - At(2));
  EXPECT_THAT(Titles(build->GetLogItems(build->GetLogID() + 10000, true)), ElementsAre("none"));
  EXPECT_THROW(build->GetLogItems(0, true), Exception);

  EXPECT_EQ(build->GetLogItem(step->GetLogID())->GetLogTitle(), "Build step");
  EXPECT_EQ(build->GetLogItem(99999), nullptr);
  EXPECT_EQ(Archive->GetLogEntry(id, step->GetLogID())->GetLogTitle(), "Build step");
}

TEST_F(LogRead, FailedActionsAreListedFirstFirstOrLastAlone)
{
  WriteScriptedRun(*Archive);
  const std::string id = Latest()->GetBuildID();
  // Failed and not skipped, whether the failure was ignored or not.
  EXPECT_THAT(Titles(Archive->GetActionsInError(id, 0)),
              ElementsAre("Compile & link", "Hidden failure", "Inner failure"));
  // The last argument limits the result: 0 gives all three failures and 2 the first two. With 1,
  // as below, the last failure comes back and not the first.
  EXPECT_THAT(Titles(Archive->GetActionsInError(id, 2)), ElementsAre("Compile & link", "Hidden failure"));
  EXPECT_THAT(Titles(Archive->GetActionsInError(id, 1)), ElementsAre("Inner failure"));
  EXPECT_THAT(Titles(Archive->GetLastErrorAction(id)), ElementsAre("Inner failure"));
  EXPECT_THAT(Titles(Archive->GetIgnoredActionsInError(id)), ElementsAre("Hidden failure"));
  EXPECT_THAT(Titles(Archive->GetLogsForAction(id, ChildID)), ElementsAre("Compile & link"));
  EXPECT_THAT(Titles(Archive->GetLogsForAction(id, OtherID)), ElementsAre("none"));
  // Text that is no ID raises, while a well-formed ID without rows, as in the line before, gives
  // null.
  EXPECT_THROW(Archive->GetLogsForAction(id, "' OR 1=1 --"), Exception);
}

TEST_F(LogRead, LinesAreSplitAtLineBreaksAndKeepTheirLevel)
{
  Archive->Receiver_StartBuild("Lines", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
  Archive->Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "Lines", 1, 0, 1, TZBActionStatus::bsRunning, At(2),
                                false);
  // A CR LF pair and a lone LF both break the text, so this one call makes three lines. The empty
  // text after it still makes a line, at index 3.
  Archive->Receiver_LogMessage(ChildID, 1, "a\r\nb\nc", TStatusTag::Warning, At(2));
  Archive->Receiver_LogMessage(ChildID, 1, "", TStatusTag::Error, At(2));
  Archive->Receiver_StartMessageGroup(ChildID, 1, "G", TMessageGroupType::gtConsole, TStatusTag::Information);
  Archive->Receiver_EndBuild(true, At(3), false, "", 0);
  const auto build = Latest();
  const int row = Archive->GetLogsForAction(build->GetBuildID(), ChildID)->GetLogItem(0)->GetLogID();
  const IZBLogMessagesCollectionPtr messages = build->GetMessagesForLogItem(row);
  EXPECT_THAT(Lines(messages), ElementsAre("a", "b", "c", "", "@STARTGROUP@1@G"));
  EXPECT_EQ(messages->GetLogMessageItem(2)->GetStatusTag(), TStatusTag::Warning);
  EXPECT_EQ(messages->GetLogMessageItem(3)->GetStatusTag(), TStatusTag::Error);
  EXPECT_EQ(build->GetMessagesForLogItem(99999)->GetCount(), 0);
}

// In SQL LIKE patterns % and _ are wildcards, and an apostrophe ends an SQL string, so the search
// text has to be taken literally. As patterns, 100% would also match "Copy 1000 files" and a_b
// would match "axb". The search for "ärger" needs case folding beyond ASCII.
TEST_F(LogRead, SearchesMatchTitlesAndLinesLiterallyIgnoringCase)
{
  Archive->Receiver_StartBuild("Search", At(0), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main list", 1, 0, At(1));
  const std::vector<std::pair<std::string, std::string>> actions = {
    {ChildID, "Copy 100% of it's files"}, {GroupID, "Copy 1000 files"}, {OtherID, "ÄRGER a_b"}, {TidyID, "axb"}};
  for (const auto& [id, title] : actions)
    Archive->Receiver_StartAction(id, "", "", ListID, "A", "T", title, 1, 0, 1, TZBActionStatus::bsCompleted, At(2),
                                  false);
  Archive->Receiver_LogMessage(TidyID, 1, "first copy", TStatusTag::Information, At(3));
  Archive->Receiver_LogMessage(TidyID, 1, "second COPY", TStatusTag::Information, At(3));
  Archive->Receiver_LogTargetMessage(ListID, 1, TStatusTag::Information, "list says copy");
  Archive->Receiver_EndBuild(true, At(4), false, "", 0);
  const std::string id = Latest()->GetBuildID();

  // The prefixes action: and message: limit a search to action titles or to lines, and their own
  // case does not matter; without a prefix both are searched. ACTION:list finds nothing, since
  // "Main list" is the title of a list and not of an action. message:copy returns "axb" once
  // although two of its lines match.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
    {"100%", {"Copy 100% of it's files"}},
    {"it's", {"Copy 100% of it's files"}},
    {"a_b", {"ÄRGER a_b"}},
    {"ärger", {"ÄRGER a_b"}},
    {"action:COPY", {"Copy 100% of it's files", "Copy 1000 files"}},
    {"ACTION:list", {"none"}},
    // Lines may belong to action-list rows; each row comes once.
    {"message:copy", {"Main list", "axb"}},
    {"Message:files", {"none"}},
    {"copy", {"Main list", "Copy 100% of it's files", "Copy 1000 files", "axb"}},
    {"nowhere", {"none"}},
  };
  for (const auto& [search, expected] : cases)
    EXPECT_EQ(Titles(Archive->FindActionsWithDescription(id, search)), expected) << search;
}

// One starts at 0, Two at 100 and Three at 50, so the order of the starts differs from the order
// of writing. Listings follow the start, the latest run follows the writing.
TEST_F(LogRead, RunsAreCountedListedAndTheirItemsCached)
{
  EXPECT_EQ(Archive->GetLogCount(), 0);
  EXPECT_EQ(Archive->GetLatestBuildHistoryItem(), nullptr);
  WriteSmallRun(*Archive, "One", false, 0);
  EXPECT_EQ(Archive->GetActionCountOfLastGoodBuild(), 0);
  WriteSmallRun(*Archive, "Two", true, 100);
  WriteSmallRun(*Archive, "Three", false, 50);
  EXPECT_EQ(Archive->GetLogCount(), 3);
  EXPECT_EQ(Archive->GetActionCountOfLastGoodBuild(), 2);
  EXPECT_THAT(Ids(*Archive, false, false), ElementsAre("One", "Three", "Two"));
  EXPECT_THAT(Ids(*Archive, false, true), ElementsAre("Two", "Three", "One"));
  // The latest run is the one written last, whatever its start time.
  EXPECT_EQ(Archive->GetLatestBuildHistoryItem()->GetBuildTitle(), "Three");

  // Despite its name, this holds the run titled Three, the latest one written.
  const IZBBuildHistoryItemPtr one = Archive->GetLatestBuildHistoryItem();
  EXPECT_EQ(Archive->GetLatestBuildHistoryItem(), one) << "cached";
  Archive->DeleteBuildLog(one->GetBuildID());
  EXPECT_EQ(Archive->GetLogCount(), 2);
  EXPECT_THAT(Ids(*Archive, false, false), ElementsAre("One", "Two"));
  EXPECT_THAT(Ids(*Archive, true, false), ElementsAre("One", "Three", "Two"));
  // The variable keeps the old object alive, so a new item can't reuse its address and pass for
  // it.
  EXPECT_NE(Archive->GetBuildHistoryItemByID(one->GetBuildID()), one) << "a deleted run's item is made again";
  EXPECT_TRUE(Archive->GetBuildHistoryItemByID(one->GetBuildID())->GetDeleted());
  EXPECT_EQ(Archive->GetLatestBuildHistoryItem()->GetBuildTitle(), "Two");

  EXPECT_THAT([&] { Archive->GetBuildHistoryItemByID(OtherID); },
              ThrowsMessage<Exception>(
                HasSubstr("Invalid record count loading history item. BuildID:" + OtherID + " RecordCount: 0")));
  Archive->Close();
  EXPECT_EQ(Archive->GetLogCount(), 0);
  EXPECT_EQ(Archive->GetBuildHistoryStats(TBuildStatsType::bsByDay, true, true, 0, 0), nullptr);
}

TEST_F(LogRead, ATitleChangeOrTheEndOfARunRenewsItsItem)
{
  Archive->Receiver_StartBuild("Before", At(0), false, "", false, "");
  const IZBBuildHistoryItemPtr running = Archive->GetLatestBuildHistoryItem();
  EXPECT_EQ(running->GetEndTime(), 0);
  // A run without an end is timed up to now. The slack of 1.0 / 86400, one second, covers the time
  // between the two clock readings.
  EXPECT_GT(running->GetRunTime(), Platform::Now() - At(0) - 1.0 / 86400);
  Archive->Receiver_SetLogTitle("After");
  EXPECT_EQ(Archive->GetLatestBuildHistoryItem()->GetBuildTitle(), "After");
  Archive->Receiver_EndBuild(true, At(5), false, "", 0);
  EXPECT_DOUBLE_EQ(Archive->GetLatestBuildHistoryItem()->GetEndTime(), At(5));
}

// Values already in the item, such as the title, stay available. Rows and lines are fetched from
// the log on demand and so need it open.
TEST_F(LogRead, ItemsRaiseOnceTheirLogIsClosed)
{
  WriteSmallRun(*Archive, "One");
  const auto build = Latest();
  Archive->Close();
  EXPECT_EQ(build->GetBuildTitle(), "One");
  EXPECT_THAT([&] { build->GetLogItems(build->GetLogID(), true); }, ThrowsMessage<Exception>(HasSubstr("is closed")));
  ASSERT_TRUE(Archive->Open(Folder.File("Read.log5"), false, nullptr));
  EXPECT_THROW(build->GetMessagesForLogItem(1), Exception) << "a reopened log is another log";
}

// A range of 0 and 0 has no limits and counts the four ended runs; the running one is left out
// each time. The start of a range is exclusive, while its end takes in the whole day. From 1 March
// to 1 March that leaves the noon run and the late one, 1 good and 1 bad; without a start the
// midnight run joins them, giving 2 and 1.
TEST_F(LogRead, SuccessRatioCountsEndedRunsInTheDateRange)
{
  const TDateTime march1 = Platform::EncodeDate(2024, 3, 1);
  WriteBuildAt(*Archive, march1, true);         // midnight: not after the start of the range
  WriteBuildAt(*Archive, march1 + 0.5, true);   // 1 March noon
  WriteBuildAt(*Archive, march1 + 0.99, false); // 1 March late
  WriteBuildAt(*Archive, march1 + 1.2, false);  // 2 March
  Archive->Receiver_StartBuild("running", march1 + 0.6, false, "", false, "");
  // No count can be -1, so a value the call fails to set shows.
  int good = -1, bad = -1;
  Archive->GetBuildSuccessRatio(good, bad, 0, 0);
  EXPECT_EQ(std::make_pair(good, bad), std::make_pair(2, 2));
  Archive->GetBuildSuccessRatio(good, bad, march1, march1);
  EXPECT_EQ(std::make_pair(good, bad), std::make_pair(1, 1));
  Archive->GetBuildSuccessRatio(good, bad, 0, march1);
  EXPECT_EQ(std::make_pair(good, bad), std::make_pair(2, 1));
}

TEST_F(LogRead, StatisticsBucketRunsByHourWeekdayDayWeekAndMonth)
{
  using Platform::EncodeDateTime;
  WriteBuildAt(*Archive, EncodeDateTime(2021, 1, 1, 9, 30, 0, 0), true);   // Friday, ISO week 53 of 2020
  // This run ends at midnight on 5 January, yet it counts under 4 January and 23:00: the start
  // decides the bucket.
  WriteBuildAt(*Archive, EncodeDateTime(2021, 1, 4, 23, 59, 0, 0), false); // Monday, week 1
  WriteBuildAt(*Archive, EncodeDateTime(2021, 1, 4, 0, 5, 0, 0), true);    // Monday, week 1
  WriteBuildAt(*Archive, EncodeDateTime(2021, 12, 26, 12, 0, 0, 0), true); // Sunday, week 51

  struct TBucket
  {
    std::string Item;
    int Success, Fail;
    bool operator==(const TBucket&) const = default;
  };
  const auto stats = [&](TBuildStatsType type, bool success, bool fail) {
    // The caller owns the list. It is used unchecked, so the log must be open, as a closed one
    // gives null.
    const std::unique_ptr<TStatsList> list = Archive->GetBuildHistoryStats(type, success, fail, 0, 0);
    std::vector<TBucket> buckets;
    for (int i = 0; i < list->Count(); ++i)
      buckets.push_back({list->Strings(i), list->GetStatObject(i).Success, list->GetStatObject(i).Fail});
    return buckets;
  };

  const std::vector<TBucket> hours = stats(TBuildStatsType::bsTimeOfDay, true, true);
  ASSERT_EQ(hours.size(), 24u);
  EXPECT_EQ(hours[0], (TBucket{"0:00", 1, 0}));
  EXPECT_EQ(hours[9], (TBucket{"9:00", 1, 0}));
  EXPECT_EQ(hours[23], (TBucket{"23:00", 0, 1}));

  const std::vector<TBucket> days = stats(TBuildStatsType::bsDayOfWeek, true, true);
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days[0], (TBucket{"Monday", 1, 1}));
  EXPECT_EQ(days[4], (TBucket{"Friday", 1, 0}));
  EXPECT_EQ(days[6], (TBucket{"Sunday", 1, 0}));

  const std::vector<TBucket> weeks = stats(TBuildStatsType::bsByWeek, true, true);
  // Weeks are numbered without their year, so the run of 1 January 2021 goes to bucket 53, at the
  // far end from the runs of 4 January in week 1.
  ASSERT_EQ(weeks.size(), 53u);
  EXPECT_EQ(weeks[0], (TBucket{"1", 1, 1}));
  EXPECT_EQ(weeks[50], (TBucket{"51", 1, 0}));
  EXPECT_EQ(weeks[52], (TBucket{"53", 1, 0}));

  const std::vector<TBucket> months = stats(TBuildStatsType::bsByMonth, true, false);
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months[0], (TBucket{"January", 2, 0}));
  EXPECT_EQ(months[11], (TBucket{"December", 1, 0}));

  // Days are listed only if a matching run started on them, so the days with successes alone are
  // left out here. With both flags false, as below, both kinds of run are counted.
  EXPECT_EQ(stats(TBuildStatsType::bsByDay, false, true), (std::vector<TBucket>{{"2021-01-04", 0, 1}}));
  EXPECT_EQ(stats(TBuildStatsType::bsByDay, false, false),
            (std::vector<TBucket>{{"2021-01-01", 1, 0}, {"2021-01-04", 1, 1}, {"2021-12-26", 1, 0}}));
}

TEST_F(LogRead, PackingReportsItsProgressKeepsTheRunsAndIsRefusedDuringABuild)
{
  WriteSmallRun(*Archive, "One");
  WriteSmallRun(*Archive, "Two");
  // Two is deleted first, so One becomes the latest run, and its cached item is kept for the
  // comparison after packing.
  Archive->DeleteBuildLog(Archive->GetLatestBuildHistoryItem()->GetBuildID());
  const IZBBuildHistoryItemPtr before = Archive->GetLatestBuildHistoryItem();
  Archive->PackLogfile(nullptr);
  std::vector<std::tuple<std::string, int, bool>> calls;
  Archive->PackLogfile(
    [&](const std::string& text, int percent, bool last) { calls.emplace_back(text, percent, last); });
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_tuple(std::string("Packing Log File..."), 0, false));
  EXPECT_EQ(calls.back(), std::make_tuple(std::string(), 100, true));
  EXPECT_EQ(Archive->GetLogCount(), 1);
  EXPECT_NE(Archive->GetLatestBuildHistoryItem(), before) << "packing empties the item cache";
  EXPECT_EQ(Archive->GetLatestBuildHistoryItem()->GetBuildTitle(), "One");

  Archive->Receiver_StartBuild("running", At(0), false, "", false, "");
  EXPECT_THAT([&] { Archive->PackLogfile(nullptr); },
              ThrowsMessage<Exception>("Can't pack the log file while a build is running"));
}

// Two collections share one archive and keep no count of their own: what one deletes or clears is
// gone from the other.
TEST(BuildHistoryCollection, ForwardsToItsArchive)
{
  TTempFolder folder;
  const auto archive = std::make_shared<TZBLogArchive>();
  ASSERT_TRUE(archive->Open(folder.File("History.log5"), false, nullptr));
  TZBBuildHistoryCollection first, second;
  EXPECT_THROW(first.GetCount(), Exception);
  first.SetLogArchive(archive);
  second.SetLogArchive(archive);
  EXPECT_EQ(first.GetLogArchive(), archive);
  WriteSmallRun(*archive, "One");
  WriteSmallRun(*archive, "Two");
  EXPECT_EQ(first.GetCount(), 2);
  const std::string id = archive->GetLatestBuildHistoryItem()->GetBuildID();
  EXPECT_EQ(second.GetBuildHistoryItemByID(id)->GetBuildTitle(), "Two");
  second.DeleteBuildLog(id);
  EXPECT_EQ(first.GetCount(), 1);
  first.ClearHistory();
  EXPECT_EQ(second.GetCount(), 0);
  EXPECT_TRUE(first.GetBuildHistoryItemByID(id)->GetDeleted()) << "the history rows stay, marked deleted";
}

// Both resolved objects live until the comparison is done, so different pointers mean two objects.
// Registering again raises, so the second check relies on InitCore having registered the type.
TEST(BuildHistoryCollection, IsATransientServiceRegisteredOnce)
{
  // Start-up registers the build history.
  InitCore();
  EXPECT_NE(TCoreIoC::Resolve<IZBBuildHistoryCollection>(), TCoreIoC::Resolve<IZBBuildHistoryCollection>());
  EXPECT_THAT([] { TZBBuildHistoryCollection::RegisterTypes(); },
              ThrowsMessage<Exception>(HasSubstr("is already registered with IoC")));
}
