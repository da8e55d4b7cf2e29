/*
 * Checks how a log receiver turns records posted to an application's action message channel into
 * calls on an archive, and how waits for exports and builds end. A test posts records from its own
 * thread, the receiver handles them on another, and a recording archive notes the writer calls as
 * text before it makes them. Since handling runs behind posting, a test has to flush, wait or hold
 * the receiver at a known record before it looks at results. Failures and held calls are both
 * brought in through the archive's Fail function.
 */
#include "Core/Logging/LogTestSupport.h"

#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.Receiver.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Support/Concurrently.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

using namespace Kavlo;
using namespace LogTest;
using Kavlo::Testing::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Text turns each kind of argument into the form the expected calls are written in. The overloads
// must stand above the recording archive: its template finds those for strings and built-in types
// only if they are declared before it.
std::string Text(const std::string& value)
{
  return value;
}
template <class V>
requires std::is_enum_v<V> std::string Text(V value)
{
  return std::to_string(static_cast<int>(value));
}
// A stream prints 46001 as 46001, where std::to_string would give 46001.000000. It keeps six
// significant digits by default.
std::string Text(double value)
{
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string Text(int value)
{
  return std::to_string(value);
}
// A bare char pointer would land here too, since its conversion to bool ranks above the one to a
// string, so pass std::string.
std::string Text(bool value)
{
  return value ? "1" : "0";
}

// An archive that writes as usual and also notes every writer call as
// "Name(arg,arg,...)". Fail may raise for a call (by name) before it is made;
// recoveries are noted instead of replacing any file.
class TRecordingArchive : public TZBLogArchive
{
public:
  // Called on the thread that makes the writer call and read without a lock, so change it just
  // while the receiver has no record to handle.
  std::function<void(const std::string& name)> Fail;

  // Returns a copy made under the lock, because the receiver's thread may append while the test
  // reads.
  std::vector<std::string> Calls()
  {
    std::lock_guard<std::mutex> guard(FCallsLock);
    return FCalls;
  }
  std::vector<std::string> Recoveries()
  {
    std::lock_guard<std::mutex> guard(FCallsLock);
    return FRecoveries;
  }

  // Reports success without touching the log and keeps the error's text for the test to compare.
  bool RecoverFromBrokenLogFile(const std::exception& EDBError) override
  {
    std::lock_guard<std::mutex> guard(FCallsLock);
    FRecoveries.push_back(EDBError.what());
    return true;
  }

  // This and the overrides below note the call first and then make the real one, so a log that a
  // test has opened is written as usual. If Fail raises, the call is neither noted nor made.
  void Receiver_StartBuild(const std::string& a, TDateTime b, bool c, const std::string& d, bool e,
                           const std::string& f) override
  {
    Note("StartBuild", a, b, c, d, e, f);
    TZBLogArchive::Receiver_StartBuild(a, b, c, d, e, f);
  }
  void Receiver_EndBuild(bool a, TDateTime b, bool c, const std::string& d, int e) override
  {
    Note("EndBuild", a, b, c, d, e);
    TZBLogArchive::Receiver_EndBuild(a, b, c, d, e);
  }
  void Receiver_SetLogTitle(const std::string& a) override
  {
    Note("SetLogTitle", a);
    TZBLogArchive::Receiver_SetLogTitle(a);
  }
  void Receiver_StartActionList(const std::string& a, const std::string& b, const std::string& c, int d, int e,
                                TDateTime f) override
  {
    Note("StartActionList", a, b, c, d, e, f);
    TZBLogArchive::Receiver_StartActionList(a, b, c, d, e, f);
  }
  void Receiver_LogTargetMessage(const std::string& a, int b, TStatusTag c, const std::string& d) override
  {
    Note("LogTargetMessage", a, b, c, d);
    TZBLogArchive::Receiver_LogTargetMessage(a, b, c, d);
  }
  void Receiver_EndActionList(const std::string& a, int b, TDateTime c, bool d) override
  {
    Note("EndActionList", a, b, c, d);
    TZBLogArchive::Receiver_EndActionList(a, b, c, d);
  }
  void Receiver_StartAction(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                            const std::string& e, const std::string& f, const std::string& g, int h, int i, int j,
                            TZBActionStatus k, TDateTime l, bool m) override
  {
    Note("StartAction", a, b, c, d, e, f, g, h, i, j, k, l, m);
    TZBLogArchive::Receiver_StartAction(a, b, c, d, e, f, g, h, i, j, k, l, m);
  }
  void Receiver_EndAction(const std::string& a, const std::string& b, int c, int d, bool e, TZBActionStatus f,
                          TDateTime g, bool h) override
  {
    Note("EndAction", a, b, c, d, e, f, g, h);
    TZBLogArchive::Receiver_EndAction(a, b, c, d, e, f, g, h);
  }
  void Receiver_ActionChildrenDone(const std::string& a, int b, const std::string& c, int d, bool e) override
  {
    Note("ActionChildrenDone", a, b, c, d, e);
    TZBLogArchive::Receiver_ActionChildrenDone(a, b, c, d, e);
  }
  void Receiver_LogMessage(const std::string& a, int b, const std::string& c, TStatusTag d, TDateTime e) override
  {
    Note("LogMessage", a, b, c, d, e);
    TZBLogArchive::Receiver_LogMessage(a, b, c, d, e);
  }
  void Receiver_StartMessageGroup(const std::string& a, int b, const std::string& c, TMessageGroupType d,
                                  TStatusTag e) override
  {
    Note("StartMessageGroup", a, b, c, d, e);
    TZBLogArchive::Receiver_StartMessageGroup(a, b, c, d, e);
  }
  void Receiver_EndMessageGroup(const std::string& a, int b, TStatusTag c) override
  {
    Note("EndMessageGroup", a, b, c);
    TZBLogArchive::Receiver_EndMessageGroup(a, b, c);
  }
  void Receiver_SetActionLogTitle(const std::string& a, int b, const std::string& c) override
  {
    Note("SetActionLogTitle", a, b, c);
    TZBLogArchive::Receiver_SetActionLogTitle(a, b, c);
  }

private:
  template <class... A>
  void Note(const std::string& name, const A&... args)
  {
    // Runs outside the lock: Fail may block for a while, and Calls must stay usable on the test's
    // thread meanwhile.
    if (Fail)
      Fail(name);
    // The fold takes the arguments from left to right and puts a comma before those that follow
    // text already there: 0, 46001 and 1 become 0,46001,1.
    std::string text;
    ((text += (text.empty() ? "" : ",") + Text(args)), ...);
    std::lock_guard<std::mutex> guard(FCallsLock);
    FCalls.push_back(name + "(" + text + ")");
  }

  std::mutex FCallsLock;
  std::vector<std::string> FCalls;
  std::vector<std::string> FRecoveries;
};

constexpr TDateTime T = 46001;

// Stamps the record with T so that the time the handler passes on shows.
template <class R>
R At(R record)
{
  record.MessageDateTime = T;
  return record;
}

// Joins an application, a receiver on its channel and a recording archive. The archive is not
// opened here; tests that read rows back open one themselves.
class LogReceiver : public ::testing::Test
{
protected:
  void SetUp() override
  {
    InitCore();
    Instance->MakeStandAlone(false);
    Receiver = NewLogReceiver(Instance);
    Receiver->SetArchive(Archive);
  }

  template <class R>
  void Post(R record)
  {
    Instance->GetActionMessageChannel()->GetQueue().Send(std::move(record));
  }
  // Returns once every record posted before has been handled.
  void Flush()
  {
    // The queue keeps its order, so once this request is handled the records before it have been
    // too. A wait uses up its request, which lets the same name serve again. Don't call this while
    // a held write blocks the receiver, as it would not return.
    Post(TCoreBuildExportLogMessage("flush"));
    Receiver->WaitForExportReady("flush");
  }

  // Members are destroyed from the last to the first, so the fixture lets go of the receiver
  // before the archive and the application it works with.
  std::shared_ptr<TZBApplication> Instance = std::make_shared<TZBApplication>(false);
  std::shared_ptr<TRecordingArchive> Archive = std::make_shared<TRecordingArchive>();
  IZBLogReceiverPtr Receiver;
};

using TPost = std::function<void(const TChannelHelper&)>;

template <class R>
TPost Posting(R record)
{
  // The lambda keeps its own copy of the record and stamps a further copy on each call. Wrapping
  // it in one function type lets records of different types share a table.
  return [record](const TChannelHelper& queue) { queue.Send(At(record)); };
}

struct TMappingCase
{
  const char* Name;
  TPost Post;
  std::string Expected; // "" when the record writes nothing
};

const std::string A = "{AAAAAAAA-0000-0000-0000-000000000001}";
const std::string L = "{11111111-0000-0000-0000-000000000002}";
const std::string P = "{22222222-0000-0000-0000-000000000003}";
const std::string Original = "{33333333-0000-0000-0000-000000000004}";

std::string S(TStatusTag tag)
{
  return Text(tag);
}

} // namespace

// Each field goes to its own argument: the values differ, so a swap shows.
TEST_F(LogReceiver, EachLogRecordBecomesOneArchiveCallWithItsFieldsInPlace)
{
  const std::string running = Text(TZBActionStatus::bsRunning);
  const std::string failed = Text(TZBActionStatus::bsError);
  // The expected text follows the order of the archive's parameters, not of the record's. For the
  // action start, the run counts 5, 4 and 3 belong to the action, its parent and its list; the
  // record's 9, its description and "TID" are not passed on. The rows after the build end show
  // that records are written without a build being open.
  const TMappingCase cases[] = {
    {"build start", Posting(TCoreBuildStartMessage("P.qvp5", "srv", "bob", true, false)),
     "StartBuild(P.qvp5,46001,1,srv,0,bob)"},
    {"build end", Posting(TCoreBuildEndMessage(A, 7, false, true)), "EndBuild(0,46001,1," + A + ",7)"},
    {"build title", Posting(TCoreBuildSetLogTitleMessage("Nightly")), "SetLogTitle(Nightly)"},
    {"list start", Posting(TCoreActionListStartMessage(L, "TID", 3, "Main", P, 4, true)),
     "StartActionList(" + L + "," + P + ",Main,3,4,46001)"},
    {"list end", Posting(TCoreActionListEndMessage(L, "TID", 3, "Main", true, false)),
     "EndActionList(" + L + ",3,46001,0)"},
    {"list line", Posting(TCoreTargetStatusMessage(L, "TID", P, 4, "Main", false, TStatusTag::Warning, "careful")),
     "LogTargetMessage(" + P + ",4," + S(TStatusTag::Warning) + ",careful)"},
    {"action start",
     Posting(TCoreActionStartMessage(A, 5, 9, "TZBClass", "Copy Files", "Desc", "Copy title", Original,
                                     TZBActionStatus::bsRunning, true, P, 4, L, "TID", 3, false, true)),
     "StartAction(" + A + "," + Original + "," + P + "," + L + ",Copy Files,TZBClass,Copy title,5,4,3," + running +
       ",46001,1)"},
    {"action end",
     Posting(TCoreActionEndMessage(A, 5, "title", Original, TZBActionStatus::bsError, false,
                                   TCoreEndActionMessageSubType::msExceptionHandled, P, 4, L, "TID", 3, true)),
     "EndAction(" + A + "," + L + ",5,3,0," + failed + ",46001,0)"},
    {"action line",
     Posting(TCoreActionStatusMessage(A, 5, "TZBClass", L, "TID", 3, TStatusTag::Error, "it broke", false, true)),
     "LogMessage(" + A + ",5,it broke," + S(TStatusTag::Error) + ",46001)"},
    {"action title", Posting(TCoreActionSetLogTitleMessage(A, 5, L, 3, "New title")),
     "SetActionLogTitle(" + A + ",5,New title)"},
    {"group start",
     Posting(TCoreActionStartMessageGroupMessage(A, 5, L, 3, TMessageGroupType::gtConsole, "Output",
                                                 TStatusTag::Warning, false)),
     "StartMessageGroup(" + A + ",5,Output," + Text(TMessageGroupType::gtConsole) + "," + S(TStatusTag::Warning) + ")"},
    {"group end", Posting(TCoreActionEndMessageGroupMessage(A, "Output", 5, L, 3, TStatusTag::Error, false)),
     "EndMessageGroup(" + A + ",5," + S(TStatusTag::Error) + ")"},
    {"children done",
     Posting(TCoreActionChildrenDoneMessage(A, 5, true, TZBActionStatus::bsCompleted, Original, L, "TID", 3, "done", P,
                                            4, TCoreEndActionMessageSubType::msNone, TStatusTag::Success, true)),
     "ActionChildrenDone(" + L + ",3," + A + ",5,1)"},
    {"pause", Posting(TCoreBuildPauseMessage(7)), ""},
    {"continue", Posting(TCoreBuildContinueMessage(0)), ""},
    {"end of group action",
     Posting(TCoreActionEndGroupMessage(A, 5, Original, TZBActionStatus::bsCompleted, true, P, 4, L, 3)), ""},
    {"breakpoint", Posting(TCoreActionBreakPointMessage(Original, "TID")), ""},
    {"breakpoint left", Posting(TCoreActionEndBreakPointMessage(Original, "TID")), ""},
    {"progress", Posting(TCoreActionProgressMessage(A, Original, "TID", "half", 50, TStatusTag::Information)), ""},
    {"pausing", Posting(TCoreActionPausingMessage(100)), ""},
    {"continuing", Posting(TCoreActionContinuingMessage(0)), ""},
    {"metrics", Posting(TCoreMetricsDataMessage("Cat", "Name", TCoreMetricType::mtInt, true, "", 3, 0.0)), ""},
  };
  // The calls pile up over the whole table, so each pass looks at those added since its own start.
  // The Flush has to come before the second reading, or the record might still be queued.
  for (const TMappingCase& item : cases) {
    const std::size_t before = Archive->Calls().size();
    item.Post(Instance->GetActionMessageChannel()->GetQueue());
    Flush();
    const std::vector<std::string> calls = Archive->Calls();
    const std::vector<std::string> made(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end());
    if (item.Expected.empty())
      EXPECT_THAT(made, IsEmpty()) << item.Name;
    else
      EXPECT_THAT(made, ElementsAre(item.Expected)) << item.Name;
  }
}

// Following a build and archiving it are separate: the receiver tracks start and end for
// GetFinished even when nothing is written.
TEST_F(LogReceiver, ABuildKeptOutOfTheArchiveWritesNothingYetStartsAndFinishes)
{
  EXPECT_TRUE(Receiver->GetFinished());
  Instance->SetDisableSaveLogtoArchive(true);
  Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
  Post(TCoreActionStatusMessage(A, 1, "TZBClass", L, "TID", 1, TStatusTag::Information, "line", false, false));
  Flush();
  EXPECT_FALSE(Receiver->GetFinished());
  // The choice holds for the whole build.
  Instance->SetDisableSaveLogtoArchive(false);
  // The setting is already off again, but these records belong to the build that started while it
  // was on, so they are dropped too.
  Post(TCoreActionListEndMessage(L, "TID", 1, "Main", false, true));
  Post(TCoreBuildEndMessage("", 0, true, false));
  Flush();
  EXPECT_TRUE(Receiver->GetFinished());
  EXPECT_THAT(Archive->Calls(), IsEmpty());

  // The next build decides again.
  Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
  Post(TCoreBuildEndMessage("", 0, true, false));
  Flush();
  EXPECT_EQ(Archive->Calls().size(), 2u);
}

struct TFailureCase
{
  const char* Call;
  bool DatabaseError;
  TPost Post;
  bool Recovered; // else the channel's error handler gets it
};

TEST_F(LogReceiver, FailedWritesGoToRecoveryOrToTheChannelsErrorHandler)
{
  // Database errors go to recovery for each of the calls tried here. Other errors do so for
  // EndAction, EndActionList, EndMessageGroup and ActionChildrenDone, while StartAction,
  // LogMessage and StartBuild leave them to the channel's handler. The EndBuild row must stay
  // last, because the check after the loop reads the state it leaves.
  const TFailureCase cases[] = {
    {"StartAction", true,
     Posting(TCoreActionStartMessage(A, 1, 0, "TZBClass", "Name", "", "Title", "", TZBActionStatus::bsRunning, false,
                                     "", 0, L, "TID", 1, false, false)),
     true},
    {"StartAction", false,
     Posting(TCoreActionStartMessage(A, 1, 0, "TZBClass", "Name", "", "Title", "", TZBActionStatus::bsRunning, false,
                                     "", 0, L, "TID", 1, false, false)),
     false},
    {"EndAction", false,
     Posting(TCoreActionEndMessage(A, 1, "Title", "", TZBActionStatus::bsCompleted, true,
                                   TCoreEndActionMessageSubType::msNone, "", 0, L, "TID", 1, false)),
     true},
    {"LogMessage", false,
     Posting(TCoreActionStatusMessage(A, 1, "TZBClass", L, "TID", 1, TStatusTag::Information, "x", false, false)),
     false},
    {"EndActionList", false, Posting(TCoreActionListEndMessage(L, "TID", 1, "Main", false, true)), true},
    {"EndMessageGroup", false, Posting(TCoreActionEndMessageGroupMessage(A, "G", 1, L, 1, TStatusTag::Error, false)),
     true},
    {"ActionChildrenDone", false,
     Posting(TCoreActionChildrenDoneMessage(A, 1, true, TZBActionStatus::bsCompleted, "", L, "TID", 1, "", "", 0,
                                            TCoreEndActionMessageSubType::msNone, TStatusTag::Success, false)),
     true},
    {"StartBuild", true, Posting(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false)), true},
    {"StartBuild", false, Posting(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false)), false},
    {"EndBuild", true, Posting(TCoreBuildEndMessage("", 0, true, false)), true},
  };
  std::mutex errorsLock;
  std::vector<std::string> errors;
  // The handler refers to locals of this test, so no record may be handled after they are gone;
  // the Flush in each pass sees to that.
  Instance->GetActionMessageChannel()->SetOnError([&](const std::string& text) {
    std::lock_guard<std::mutex> guard(errorsLock);
    errors.push_back(text);
  });
  for (const TFailureCase& item : cases) {
    const std::string label = std::string(item.Call) + (item.DatabaseError ? " database error" : " other error");
    errors.clear();
    const std::size_t recoveriesBefore = Archive->Recoveries().size();
    const std::string failing = item.Call;
    const bool databaseError = item.DatabaseError;
    Archive->Fail = [failing, databaseError](const std::string& name) {
      if (name != failing)
        return;
      if (databaseError)
        throw EZBLogDatabaseError("database disk image is malformed", 11);
      throw Exception("plain failure");
    };
    // Fail is set before the post and reset after the Flush, so it changes while the receiver is
    // idle. That the Flush returns also shows the receiver goes on after an error.
    item.Post(Instance->GetActionMessageChannel()->GetQueue());
    Flush();
    Archive->Fail = nullptr;
    const std::vector<std::string> recoveries = Archive->Recoveries();
    std::lock_guard<std::mutex> guard(errorsLock);
    if (item.Recovered) {
      ASSERT_EQ(recoveries.size(), recoveriesBefore + 1) << label;
      EXPECT_THAT(recoveries.back(), HasSubstr(item.DatabaseError ? "malformed" : "plain failure")) << label;
      EXPECT_THAT(errors, IsEmpty()) << label;
    } else {
      EXPECT_EQ(recoveries.size(), recoveriesBefore) << label;
      EXPECT_THAT(errors, ElementsAre(HasSubstr("plain failure"))) << label;
    }
  }
  // A build end that fails still finishes the build.
  EXPECT_TRUE(Receiver->GetFinished());
}

TEST_F(LogReceiver, AnExportSeesEveryRecordPostedBeforeItsRequest)
{
  TTempFolder folder;
  const std::string file = folder.File("Run.log5");
  const auto archive = std::make_shared<TZBLogArchive>();
  ASSERT_TRUE(archive->Open(file, false, nullptr)) << archive->GetErrorMessage();
  Receiver->SetArchive(archive);

  constexpr int lines = 500;
  Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
  Post(TCoreActionListStartMessage(L, "TID", 1, "Main", "", 0, false));
  Post(TCoreActionStartMessage(A, 1, 0, "TZBClass", "Name", "", "Title", "", TZBActionStatus::bsRunning, false, "", 0,
                               L, "TID", 1, false, false));
  for (int i = 0; i < lines; ++i)
    Post(TCoreActionStatusMessage(A, 1, "TZBClass", L, "TID", 1, TStatusTag::Information, "line " + std::to_string(i),
                                  false, false));
  // The request goes in behind 500 lines, so the wait may end only when those have been written.
  // The build has no end record and is still running at that point.
  Post(TCoreBuildExportLogMessage(A));
  Receiver->WaitForExportReady(A);
  EXPECT_FALSE(Receiver->GetFinished());
  // Closing commits what was written; the log reader sees all of it.
  archive->Close();
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"Run:ZBMessages\" WHERE Message LIKE 'line %'"), std::to_string(lines));
  EXPECT_EQ(Single(file, "SELECT ItemName FROM \"Run\" WHERE ActionID = '" + A + "'"), "Title");
}

TEST_F(LogReceiver, EachExportRequestSatisfiesOneWait)
{
  Post(TCoreBuildExportLogMessage(A));
  Post(TCoreBuildExportLogMessage(A));
  // Two requests end two waits; the third waits for a third request. A
  // wait that left its request in place would end at once.
  std::atomic<bool> thirdPosted = false;
  bool thirdEndedBeforeItsRequest = false;
  Testing::RunConcurrently({[&] {
                              Receiver->WaitForExportReady(A);
                              Receiver->WaitForExportReady(A);
                              Receiver->WaitForExportReady(A);
                              thirdEndedBeforeItsRequest = !thirdPosted;
                            },
                            [&] {
                              // Time for a wrong third wait to end (no timing is asserted).
                              std::this_thread::sleep_for(std::chrono::milliseconds(300));
                              // Set before the post: the other way round, a third wait that ended
                              // rightly could still read false.
                              thirdPosted = true;
                              Post(TCoreBuildExportLogMessage(A));
                            }});
  EXPECT_FALSE(thirdEndedBeforeItsRequest);
}

// No request for the ID is ever posted, so a wait that did not notice the lost channel would block
// forever.
TEST_F(LogReceiver, AWaitEndsOnceTheChannelIsGone)
{
  Instance->SetActionMessageChannel(nullptr);
  // No request can arrive any more: the check is that the wait ends.
  Testing::RunConcurrently({[&] { Receiver->WaitForExportReady(A); }});
}

TEST_F(LogReceiver, DestroyingTheReceiverWithRecordsQueuedStopsCleanly)
{
  constexpr int lines = 2000;
  for (int i = 0; i < lines; ++i)
    Post(TCoreActionStatusMessage(A, 1, "TZBClass", L, "TID", 1, TStatusTag::Information, "line", false, false));
  // Destroying the receiver may drop what is still queued, so the count can be anything from 0 to
  // 2000, but after this line it must not grow.
  Receiver = nullptr;
  const std::size_t written = Archive->Calls().size();
  EXPECT_LE(written, static_cast<std::size_t>(lines));
  // Nothing but the test holds the archive now.
  EXPECT_EQ(Archive.use_count(), 1);
  Post(TCoreActionStatusMessage(A, 1, "TZBClass", L, "TID", 1, TStatusTag::Information, "late", false, false));
  EXPECT_EQ(Archive->Calls().size(), written);
}

namespace {

// Holds the receiver in the handler of one record until released.
class THeldWrite
{
public:
  // Makes the archive's calls of that name wait inside the receiver.
  THeldWrite(TRecordingArchive& archive, const std::string& call)
  {
    // The function keeps a pointer to this object, so the object must outlive the last call the
    // receiver makes through it.
    archive.Fail = [this, call](const std::string& name) {
      if (name != call)
        return;
      // A promise can be set once, so one holder serves one call: a second call of that name would
      // throw std::future_error.
      FEntered.set_value();
      FReleased.wait();
    };
  }
  // Call it once, as the future of a promise can be taken a single time. When it returns, the
  // receiver is inside the handler and records posted from then on stay queued.
  void WaitUntilHeld() { FEntered.get_future().wait(); }
  void Release() { FRelease.set_value(); }

private:
  std::promise<void> FEntered;
  std::promise<void> FRelease;
  // Must come after FRelease, because members are initialised in the order of their declaration.
  std::shared_future<void> FReleased = FRelease.get_future().share();
};

} // namespace

// The start is posted but held before it is written, so an archive that looked just at its rows
// would see no build and return at once. The wait has to count a build from the moment its start
// is posted.
TEST_F(LogReceiver, AWaitForABuildCoversItsStartFromTheMomentItIsPosted)
{
  TTempFolder folder;
  ASSERT_TRUE(Archive->Open(folder.File("Run.log5"), false, nullptr)) << Archive->GetErrorMessage();
  THeldWrite held(*Archive, "StartBuild");
  Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
  Post(TCoreBuildEndMessage("", 0, true, false));
  held.WaitUntilHeld();
  // The receiver has not written the start yet when the wait begins.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.Release();
  });
  Archive->WaitForBuildFinish();
  const IZBBuildHistoryItemPtr latest = Archive->GetLatestBuildHistoryItem();
  // Join before the fatal check: leaving the test with a joinable thread would end the program.
  release.join();
  ASSERT_NE(latest, nullptr);
  EXPECT_GT(latest->GetEndTime(), 0);

  // A build kept out of the archive is not waited for.
  Archive->Fail = nullptr;
  Instance->SetDisableSaveLogtoArchive(true);
  Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
  // This build gets no end, so a wait that counted it would not return. The log keeps the one run
  // from above.
  Flush();
  Archive->WaitForBuildFinish();
  EXPECT_EQ(Archive->GetLogCount(), 1);
}

// The records of a build kept out of the archive are dropped as they are
// posted, so the setting counts as it stood when the build's start was
// posted, however late the receiver handles the build.
TEST_F(LogReceiver, ABuildIsArchivedAsTheSettingStoodWhenItsStartWasPosted)
{
  // Holding this first record keeps the receiver busy while both builds are posted and the setting
  // is switched.
  THeldWrite held(*Archive, "SetLogTitle");
  Post(TCoreBuildSetLogTitleMessage("held"));
  held.WaitUntilHeld();
  const auto postBuild = [&](const std::string& line) {
    Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
    Post(TCoreActionStatusMessage(A, 1, "TZBClass", L, "TID", 1, TStatusTag::Information, line, false, false));
    Post(TCoreBuildEndMessage("", 0, true, false));
  };
  Instance->SetDisableSaveLogtoArchive(true);
  postBuild("kept out");
  Instance->SetDisableSaveLogtoArchive(false);
  postBuild("archived");
  // On again before either build is handled: a receiver that read the setting late would keep the
  // second build out as well.
  Instance->SetDisableSaveLogtoArchive(true);
  held.Release();
  // Must follow Release, or it would wait for a receiver that is still held.
  Flush();
  EXPECT_TRUE(Receiver->GetFinished());
  std::vector<std::string> calls;
  for (const std::string& call : Archive->Calls())
    calls.push_back(call.substr(0, call.find('(')));
  EXPECT_THAT(calls, ElementsAre("SetLogTitle", "StartBuild", "LogMessage", "EndBuild"));
  EXPECT_THAT(Archive->Calls()[2], HasSubstr("archived"));
  // The holder goes at the end of this test, before the fixture's archive, so the function that
  // points to it is removed.
  Archive->Fail = nullptr;
}

// The wait counts the queued build, whose end may never be written once the log closes or the
// receiver goes. Those events therefore have to end the wait themselves.
TEST_F(LogReceiver, AWaitForAQueuedBuildEndsWhenTheLogClosesOrTheReceiverGoes)
{
  using TEnd = std::function<void(IZBLogReceiverPtr & receiver, IZBLogArchive & archive)>;
  const std::pair<const char*, TEnd> cases[] = {
    {"log closed", [](IZBLogReceiverPtr&, IZBLogArchive& archive) { archive.Close(); }},
    {"receiver gone", [](IZBLogReceiverPtr& receiver, IZBLogArchive&) { receiver = nullptr; }},
  };
  for (const auto& [name, end] : cases) {
    TTempFolder folder;
    const auto archive = std::make_shared<TRecordingArchive>();
    ASSERT_TRUE(archive->Open(folder.File("Run.log5"), false, nullptr)) << name;
    Receiver = NewLogReceiver(Instance);
    Receiver->SetArchive(archive);
    THeldWrite held(*archive, "SetLogTitle");
    Post(TCoreBuildSetLogTitleMessage("held"));
    held.WaitUntilHeld();
    // Queued behind the held record.
    Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
    Post(TCoreBuildEndMessage("", 0, true, false));
    std::thread waiter([&] { archive->WaitForBuildFinish(); });
    // This runs on its own thread because it may have to wait for the held handler, which the
    // Release below lets go.
    std::thread ending([&] { end(Receiver, *archive); });
    // Gives both threads time to reach their calls while the record is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.Release();
    ending.join();
    waiter.join();
    // Read after the join, since the other thread may have cleared the pointer. With the log
    // closed the receiver lives on, and the Flush has it finish the queue before the holder goes
    // out of scope.
    if (Receiver)
      Flush();
  }
}

// Readers flush the rows the writer holds, from their own threads, while the
// receiver's thread goes on writing: each sees the run only grow.
TEST_F(LogReceiver, ReadersOnOtherThreadsSeeARunGrowWhileItIsWritten)
{
  constexpr int steps = 300;
  TTempFolder folder;
  ASSERT_TRUE(Archive->Open(folder.File("Run.log5"), false, nullptr)) << Archive->GetErrorMessage();
  Post(TCoreBuildStartMessage("P.qvp5", "", "bob", false, false));
  Post(TCoreActionListStartMessage(L, "TID", 1, "Main", "", 0, false));
  Flush();
  const std::string buildID = Archive->GetLatestBuildHistoryItem()->GetBuildID();
  // The log ID of the action list's row in this fresh log; the steps are the rows under it.
  constexpr int listRow = 2;
  std::atomic<bool> posted{false};
  const auto reader = [&] {
    // Each reader keeps its own last count; a lower one would mean that rows it had seen were
    // gone.
    int seen = 0;
    // Stops once the last step is posted, which may be before it is written, so the full count is
    // checked after the build has finished.
    while (!posted) {
      // No rows read as no collection.
      const IZBLogItemCollectionPtr rows = Archive->GetLogItems(buildID, listRow, true);
      const int now = rows ? rows->GetCount() : 0;
      EXPECT_GE(now, seen);
      seen = now;
      std::this_thread::yield();
    }
  };
  const auto run = [&] {
    for (int step = 0; step < steps; ++step) {
      // A new ID for each step keeps the 300 rows apart and ties the line and the end to their own
      // row.
      const std::string id = Platform::NewGUIDString();
      Post(TCoreActionStartMessage(id, 1, 0, "TZBClass", "Step", "", "step", "", TZBActionStatus::bsRunning, false, "",
                                   0, L, "TID", 1, false, false));
      Post(TCoreActionStatusMessage(id, 1, "TZBClass", L, "TID", 1, TStatusTag::Information, "line", false, false));
      Post(TCoreActionEndMessage(id, 1, "step", "", TZBActionStatus::bsCompleted, true,
                                 TCoreEndActionMessageSubType::msNone, "", 0, L, "TID", 1, false));
    }
    posted = true;
  };
  Testing::RunConcurrently({reader, reader, run});
  Post(TCoreBuildEndMessage("", 0, true, false));
  Archive->WaitForBuildFinish();
  const IZBLogItemCollectionPtr rows = Archive->GetLogItems(buildID, listRow, true);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->GetCount(), steps);
  for (int index = 0; index < steps; ++index)
    EXPECT_EQ(Archive->GetMessagesForLogItem(buildID, rows->GetLogItem(index)->GetLogID())->GetCount(), 1) << index;
}
