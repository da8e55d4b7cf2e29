/*
 * Runs small action lists through a TTargetRunner and checks what comes out: the records posted to
 * the channel and their order, each action's status and attempts, project variables and the run
 * result. A typical test adds actions to the fixture's List, calls Run() and then reads Channel,
 * Lines() or Started(). Tests that loop over cases clear the list for each case, and clear the
 * channel too where they compare its records exactly or by position. The last two tests compare
 * the fixture's records with those a TRecordTrail receives from a second run on another channel,
 * delivered by a dispatcher.
 */
#include "RunnerTestSupport.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.RecordPool.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"

#include <condition_variable>

using namespace RunnerTest;

namespace {

using Lines_t = std::vector<std::string>;

class RunnerTest : public RunnerFixture
{};

// A record as the tests compare it: its ID, and a status record's text.
std::string Described(const TMessageRecord& record)
{
  // A status record reads as its ID, a space and its text; any other record is its ID alone, so
  // two records of the same kind about different actions look equal here. Detailed tells them
  // apart.
  std::string text = std::to_string(record.MsgID);
  if (record.MsgID == TCoreActionStatusMessage::ID)
    text += " " + static_cast<const TCoreActionStatusMessage&>(record).MessageText;
  return text;
}

// A record with the texts of every field a receiver of a run reads, the
// run counts left out.
std::string Detailed(const TMessageRecord& record)
{
  std::string text = std::to_string(record.MsgID);
  // The fold appends the fields from left to right, each in its own brackets, so an empty field
  // still shows: "x" and "" add " [x] []". A value that moved to a neighbouring field therefore
  // changes the text.
  const auto add = [&text](const auto&... fields) { ((text += " [" + fields + "]"), ...); };
  // The dynamic type picks the fields. A record of a kind not listed here, such as the start of
  // the list, is compared by its ID alone.
  if (const auto* start = dynamic_cast<const TCoreActionStartMessage*>(&record))
    add(start->ActionID, start->ActionClassName, start->ActionName, start->ActionDescription, start->ActionLogTitle,
        start->OriginalActionID, start->ParentActionID, start->TargetCurrentID, start->TargetID);
  else if (const auto* status = dynamic_cast<const TCoreActionStatusMessage*>(&record))
    add(status->ActionID, status->ActionClassName, status->TargetCurrentID, status->TargetID, status->MessageText);
  else if (const auto* end = dynamic_cast<const TCoreActionEndMessage*>(&record))
    add(end->ActionID, end->ActionLogTitle, end->OriginalActionID, end->ParentActionID, end->TargetCurrentID,
        end->TargetID);
  else if (const auto* done = dynamic_cast<const TCoreActionChildrenDoneMessage*>(&record))
    add(done->ActionID, done->OriginalActionID, done->TargetCurrentID, done->TargetID, done->MessageText,
        done->ParentActionID);
  return text;
}

// Every record a channel delivers to a threaded dispatcher once Attach has
// subscribed it, as describe gives it.
class TRecordTrail : public TMessageTarget
{
public:
  // Only prepares the dispatcher. No channel is set until Attach, so a test can create the trail
  // before a run and subscribe in the middle of it.
  explicit TRecordTrail(IMessageChannelPtr channel,
                        std::function<std::string(const TMessageRecord&)> describe = Described)
    : FChannel(std::move(channel)),
      FDispatcher(TMessageDispatcherFactory::CreateDispatcher()),
      FDescribe(std::move(describe))
  {
    FDispatcher->SetTarget(this);
  }
  ~TRecordTrail() override
  {
    // Both links are cut in the destructor's body, while the lock, the condition variable and the
    // list that DefaultHandler uses still exist. The channel goes first, so the source of records
    // is gone before the target is.
    FDispatcher->SetChannel(nullptr);
    FDispatcher->SetTarget(nullptr);
  }

  void Attach() { FDispatcher->SetChannel(FChannel); }
  // What arrived before a marker posted now.
  Lines_t Received()
  {
    // The marker goes through the same queue as the run's records, so once it has arrived the
    // records posted before it are in FReceived. This needs a run that posts no record of the
    // marker's kind, as DefaultHandler counts those and does not store them.
    FChannel->GetQueue().Send(TCoreBuildExportLogMessage("marker"));
    std::unique_lock lock(FLock);
    // The predicate is checked before waiting, so a marker that arrived earlier is not missed.
    // After 20 seconds without one the test is marked as failed, but the lines received so far are
    // still returned. Call Received once per trail, as FMarkers is not reset.
    EXPECT_TRUE(FMarked.wait_for(lock, std::chrono::seconds(20), [this] { return FMarkers > 0; }));
    return FReceived;
  }

protected:
  // Called for the dispatcher while the test's thread may be waiting in Received, hence the lock.
  // The record is turned into text at once and no reference to it is kept, which lets it be reused
  // afterwards.
  void DefaultHandler(const TMessageRecord& record) override
  {
    const std::lock_guard lock(FLock);
    if (record.MsgID == TCoreBuildExportLogMessage::ID)
      ++FMarkers;
    else
      FReceived.push_back(FDescribe(record));
    FMarked.notify_all();
  }

private:
  const IMessageChannelPtr FChannel;
  const IMessageDispatcherPtr FDispatcher;
  const std::function<std::string(const TMessageRecord&)> FDescribe;
  // Guards FReceived and FMarkers, which DefaultHandler writes and Received reads.
  std::mutex FLock;
  std::condition_variable FMarked;
  Lines_t FReceived;
  int FMarkers = 0;
};

} // namespace

TEST_F(RunnerTest, SimpleListPostsTheRecordsInOrderWithTheirFields)
{
  const auto first = Add("first");
  const auto parent = Add("parent");
  // The one nested action: it shows how records of a child fall between those of its parent.
  const auto child = Add(parent, "child");
  List->SetListName("Main");

  EXPECT_TRUE(Run());

  using M = std::uint32_t;
  // 5140 and 5141 open and close the list; 5150 and 5151 are an action's start and end, 5162 says
  // its children are done. "first" gives 5150, 5151, 5162. "parent" ends (5151) before "child"
  // starts, so its 5162 has to wait for the child's 5150, 5151, 5162 and comes last before 5141.
  EXPECT_EQ(Channel->IDs(), (std::vector<M>{5140, 5150, 5151, 5162, 5150, 5151, 5150, 5151, 5162, 5162, 5141}));
  EXPECT_EQ(Started(), (Lines_t{"first", "parent", "child"}));

  const auto listStart = Channel->Of<TCoreActionListStartMessage>().at(0);
  EXPECT_EQ(listStart->TargetCurrentID, List->GetID());
  EXPECT_EQ(listStart->TargetID, List->GetTargetID());
  EXPECT_EQ(listStart->ActionListInstance, 1);
  EXPECT_EQ(listStart->ActionListName, "Main");
  EXPECT_EQ(listStart->ParentActionID, "");

  const auto starts = Channel->Of<TCoreActionStartMessage>();
  // Index 2 is the child, the third action to start.
  EXPECT_EQ(starts[2]->ActionID, child->GetObjectID());
  EXPECT_EQ(starts[2]->ActionInstance, 1);
  EXPECT_EQ(starts[2]->ActionClassName, "TStepAction");
  EXPECT_EQ(starts[2]->ActionName, "Step");
  EXPECT_EQ(starts[2]->ParentActionID, parent->GetObjectID());
  EXPECT_EQ(starts[2]->ParentActionInstance, 1);
  // The start record is filled in before the step runs, so it shows bsReady; the end record below
  // shows the outcome.
  EXPECT_EQ(starts[2]->ActionStatus, TZBActionStatus::bsReady);
  EXPECT_EQ(starts[2]->TargetInstance, 1);
  // An action directly in the list has no parent to name, so the field is empty.
  EXPECT_EQ(starts[0]->ParentActionID, "");

  const auto ends = Channel->Of<TCoreActionEndMessage>();
  EXPECT_EQ(ends[0]->ActionID, first->GetObjectID());
  EXPECT_TRUE(ends[0]->ActionResult);
  EXPECT_EQ(ends[0]->ActionStatus, TZBActionStatus::bsCompleted);
  EXPECT_EQ(ends[0]->MessageSubType, TCoreEndActionMessageSubType::msNone);

  // Children-done records close first, then child before parent.
  const auto done = Channel->Of<TCoreActionChildrenDoneMessage>();
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(done[0]->ActionID, first->GetObjectID());
  EXPECT_EQ(done[1]->ActionID, child->GetObjectID());
  EXPECT_EQ(done[2]->ActionID, parent->GetObjectID());
  EXPECT_TRUE(done[2]->ActionResult);
  // No log title was set, so the text falls back to the action's description.
  EXPECT_EQ(done[2]->MessageText, "parent");

  const auto listEnd = Channel->Of<TCoreActionListEndMessage>().at(0);
  EXPECT_TRUE(listEnd->ActionListResult);
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asStopped);
}

// The condition decides before the action's first attempt. True runs it, false skips it and lets
// the list go on, and a condition that fails counts as an error of the action and ends the list.
TEST_F(RunnerTest, ConditionsSkipOrRunAnActionAndAFailingConditionEndsTheList)
{
  struct TCase
  {
    std::string Condition;
    bool RunResult;
    // How often the guarded action itself ran. It stays 0 when the condition is false or fails.
    int Attempts;
    TZBActionStatus Status;
    Lines_t Lines;
    bool NextRan;
  };
  const std::vector<TCase> cases{
    {"true",
     true,
     1,
     TZBActionStatus::bsCompleted,
     {"guarded: Condition : true", "guarded: Condition evaluated to True"},
     true},
    {"false",
     true,
     0,
     TZBActionStatus::bsSkipped,
     {"guarded: Condition : false", "guarded: Action Skipped because Condition evaluated to False"},
     true},
    {"raise",
     false,
     0,
     TZBActionStatus::bsError,
     {"guarded: Condition : raise", "guarded: Error In Execute Condition (JavaScript) guarded : condition broke"},
     false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Condition);
    List->Clear();
    Channel->Clear();
    const auto guarded = Add("guarded");
    // The child shows whether the children of the guarded action are run; it appears only in the
    // count of started actions below.
    Add(guarded, "inner");
    const auto next = Add("next");
    guarded->GetCondition()->SetScript(c.Condition);
    EXPECT_EQ(Run(), c.RunResult);
    EXPECT_EQ(guarded->Attempts, c.Attempts);
    EXPECT_EQ(guarded->GetActionStatus(), c.Status);
    EXPECT_EQ(Lines(), c.Lines);
    EXPECT_EQ(next->Attempts, c.NextRan ? 1 : 0);
    // the end of the run names the action whose condition failed it
    EXPECT_EQ(Runner->GetErrorActionID(), c.RunResult ? "" : guarded->GetObjectID());
    // start and end records even for a skipped or failed step; children of a skipped one never start
    EXPECT_EQ(Channel->Of<TCoreActionEndMessage>().size(), Channel->Of<TCoreActionStartMessage>().size());
    EXPECT_EQ(Started().at(0), "guarded");
    // With "true", guarded, inner and next start, which makes 3. With "false", inner is left out,
    // which makes 2. With "raise" the list ends at guarded, which makes 1.
    EXPECT_EQ(Started().size(), c.Condition == "true" ? 3u : (c.NextRan ? 2u : 1u));
    EXPECT_EQ(Provider->BusyCount(), 0);
  }
  // Group records around the condition lines
  const auto groups = Channel->Of<TCoreActionStartMessageGroupMessage>();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->MessageGroupName, "Execute Condition (JavaScript)");
  EXPECT_EQ(groups[0]->MessageGroupType, TMessageGroupType::gtExecuteCondition);
}

// The scripts steer the runner through their parameters: SkipAction is set before the action,
// Continue and ActionResult after it. A handler registered with On stands for the script's effect,
// so the script text itself only has to be non-blank.
TEST_F(RunnerTest, BeforeAndAfterScriptsSkipStopAndFailActions)
{
  struct TCase
  {
    std::string Name;
    std::function<void(TFakeScriptEngine&)> Scripts;
    bool RunResult;
    int Attempts;
    TZBActionStatus Status;
    int NextAttempts;
    // The expected value of the ERRORCOUNT variable, compared as text. It separates the two
    // AfterAction cases: stopping the list leaves it at 0, failing the action raises it to 1,
    // though both end with bsError and a failed run.
    std::string ErrorCount;
  };
  const std::vector<TCase> cases{
    {"before skips",
     [](TFakeScriptEngine& s) {
       s.On("BeforeAction", [](IZBActionScript& script, Platform::Variant&) {
         script.GetParams()->GetParamByName("SkipAction")->SetValue(Platform::Variant(true));
       });
     },
     true, 0, TZBActionStatus::bsSkipped, 1, "0"},
    {"after stops the list",
     [](TFakeScriptEngine& s) {
       s.On("AfterAction", [](IZBActionScript& script, Platform::Variant&) {
         script.GetParams()->GetParamByName("Continue")->SetValue(Platform::Variant(false));
       });
     },
     false, 1, TZBActionStatus::bsError, 0, "0"},
    {"after fails the action",
     [](TFakeScriptEngine& s) {
       s.On("AfterAction", [](IZBActionScript& script, Platform::Variant&) {
         script.GetParams()->GetParamByName("ActionResult")->SetValue(Platform::Variant(false));
       });
     },
     false, 1, TZBActionStatus::bsError, 0, "1"},
    {"before script fails", [](TFakeScriptEngine&) {}, false, 0, TZBActionStatus::bsError, 0, "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    List->Clear();
    // A fresh engine drops the handlers of the case before; otherwise the last case would still
    // find a BeforeAction handler.
    Provider->Scripts = TFakeScriptEngine();
    c.Scripts(Provider->Scripts);
    // The variable belongs to the project, which all cases share, so it is set back to 0 for each.
    Project->Variables->SetVariableValue("ERRORCOUNT", Platform::Variant(0));
    const auto action = Add("scripted");
    // The two "before" cases put their text into BeforeAction, the others into AfterAction. The
    // remaining script stays as Add left it.
    action
      ->GetScriptByName(c.Name == "before skips" || c.Name == "before script fails" ? "BeforeAction" : "AfterAction")
      ->SetScript("script");
    const auto next = Add("next");
    EXPECT_EQ(Run(), c.RunResult);
    EXPECT_EQ(action->Attempts, c.Attempts);
    EXPECT_EQ(action->GetActionStatus(), c.Status);
    EXPECT_EQ(next->Attempts, c.NextAttempts);
    EXPECT_EQ(Variable("ERRORCOUNT"), c.ErrorCount);
  }
  EXPECT_NE(std::find(Lines().begin(), Lines().end(),
                      "scripted: Error in BeforeScript : JavaScript, This Action did not execute."),
            Lines().end());
  EXPECT_EQ(Runner->GetErrors(), "Error in BeforeScript : JavaScript, This Action did not execute.");
}

// One list holds the three outcomes of a failure: ignored, cured by a retry, and final. The first
// two let the list go on; the third ends it before the last action.
TEST_F(RunnerTest, FailedActionsRaiseTheErrorCountersAndIgnoredOnesTheIgnoredCounters)
{
  const auto ignored = Add("ignored");
  ignored->Results = {false};
  ignored->SetIgnoreFailure(true);
  const auto retried = Add("retried");
  // One result per attempt. Two retries on top of the first attempt allow three in all, so the
  // third result, true, is just reached and the action completes.
  retried->Results = {false, false, true};
  retried->SetMaxRetryAttempts(2);
  const auto failing = Add("failing");
  failing->Results = {false};
  const auto never = Add("never");

  EXPECT_FALSE(Run());
  EXPECT_EQ(ignored->GetActionStatus(), TZBActionStatus::bsErrorIgnored);
  EXPECT_EQ(retried->Attempts, 3);
  EXPECT_EQ(retried->GetActionStatus(), TZBActionStatus::bsCompleted);
  EXPECT_EQ(failing->GetActionStatus(), TZBActionStatus::bsError);
  EXPECT_EQ(never->Attempts, 0);
  EXPECT_EQ(Variable("ERRORCOUNT"), "2");
  EXPECT_EQ(Variable("QVRUNERRORS"), "2");
  EXPECT_EQ(Variable("IGNOREDERRORS"), "1");
  EXPECT_EQ(Variable("QVIGNOREDRUNERRORS"), "1");
  // The run names the action that ended it, not the earlier one whose failure was ignored.
  EXPECT_EQ(Runner->GetErrorActionID(), failing->GetObjectID());
  EXPECT_EQ(Runner->GetErrorActionInstance(), 1u);
  EXPECT_FALSE(Channel->Of<TCoreActionListEndMessage>().at(0)->ActionListResult);
}

// The block is retried as a whole, so "work" runs again each time though it succeeded. Only when
// the tries are used up does control pass to the catch, then to the finally and the end. As the
// catch deals with the failure, the list goes on and the run succeeds.
TEST_F(RunnerTest, TryRetriesThenCatchFinallyAndEnd)
{
  const auto tryAction = Add<TZBTryAction>("try");
  // Two retries after the first pass make three passes, which is why the messages below count "2
  // of 3" and "3 of 3".
  tryAction->SetMaxRetryAttempts(2);
  const auto work = Add(tryAction, "work");
  const auto raise = Add<TZBRaiseExceptionAction>(tryAction, "raise");
  // A message of its own lines, ending each its way.
  raise->ExceptionMessage = "boom\nline 2\rline 3";
  const auto katch = Add<TZBExceptAction>("catch");
  katch->ErrorsVariableName = "CAUGHT";
  katch->AppendErrors = true;
  // The variable starts with a value, so the test can tell appending from overwriting: the old "a"
  // must still stand in front of the caught error.
  Define("CAUGHT", TVariableType::btString, "a");
  const auto handler = Add(katch, "handler");
  const auto finally = Add<TZBFinallyAction>("finally");
  const auto cleanup = Add(finally, "cleanup");
  Add<TZBEndBlockAction>("end");
  const auto after = Add("after");

  EXPECT_TRUE(Run());
  EXPECT_EQ(work->Attempts, 3);
  EXPECT_EQ(handler->Attempts, 1);
  EXPECT_EQ(cleanup->Attempts, 1);
  EXPECT_EQ(after->Attempts, 1);
  const Lines_t lines = Lines();
  // The status line keeps the message's own line breaks, once for each of the three passes. Only
  // the text stored in CAUGHT has its breaks changed, so the lone \n and the lone \r both become
  // \r\n there.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "raise: boom\nline 2\rline 3"), 3);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Try: Retrying Try block (try 2 of 3)..."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Try: Retrying Try block (try 3 of 3)..."), lines.end());
  EXPECT_EQ(Variable("CAUGHT"), "a\r\nboom\r\nline 2\r\nline 3") << "every line break is CR LF";
  EXPECT_EQ(katch->GetActionStatus(), TZBActionStatus::bsCompleted);
  const auto ends = Channel->Of<TCoreActionEndMessage>();
  const auto catchEnd = std::find_if(ends.begin(), ends.end(),
                                     [&](const auto* record) { return record->ActionID == katch->GetObjectID(); });
  ASSERT_NE(catchEnd, ends.end());
  // An ordinary end record carries msNone; this subtype marks that the catch took over a failure.
  EXPECT_EQ((*catchEnd)->MessageSubType, TCoreEndActionMessageSubType::msExceptionHandled);
}

// A failure that no catch takes, or one raised inside the catch, still lets the finally run. It is
// then raised again at the End, which ends the list, so "after" is not reached.
TEST_F(RunnerTest, FailuresOutsideTheGuardedPartReachTheEndAndFailTheList)
{
  struct TCase
  {
    std::string Name;
    bool FailInCatch;
    bool WithCatch;
  };
  for (const TCase& c : std::vector<TCase>{{"in catch", true, true}, {"no catch", false, false}}) {
    SCOPED_TRACE(c.Name);
    List->Clear();
    const auto tryAction = Add<TZBTryAction>("try");
    const auto raise = Add<TZBRaiseExceptionAction>(tryAction, "raise");
    raise->ExceptionMessage = "first";
    if (c.WithCatch) {
      const auto katch = Add<TZBExceptAction>("catch");
      // This second failure replaces the first: the End reports "second" and "again", not the
      // error the catch was entered with.
      Add<TZBRaiseExceptionAction>(katch, "again")->ExceptionMessage = "second";
    }
    const auto finally = Add<TZBFinallyAction>("finally");
    const auto cleanup = Add(finally, "cleanup");
    const auto end = Add<TZBEndBlockAction>("end");
    const auto after = Add("after");
    EXPECT_FALSE(Run());
    EXPECT_EQ(cleanup->Attempts, 1);
    EXPECT_EQ(after->Attempts, 0);
    // the End carries the failing action's errors and describes itself by it
    EXPECT_EQ(end->GetErrors(), c.FailInCatch ? "second" : "first");
    EXPECT_EQ(end->GetErrorActionDescription(), c.FailInCatch ? "again" : "raise");
  }
}

// The inner block has no catch, so its End fails after the inner finally. To the outer block that
// is a failure of one of its own children: "not reached" is passed over, and the outer catch
// handles it, so the run as a whole succeeds.
TEST_F(RunnerTest, NestedBlocksHandOnAnUncaughtFailure)
{
  const auto outer = Add<TZBTryAction>("outer");
  const auto inner = Add<TZBTryAction>(outer, "inner");
  Add<TZBRaiseExceptionAction>(inner, "raise");
  Add<TZBFinallyAction>(outer, "inner finally");
  Add<TZBEndBlockAction>(outer, "inner end");
  const auto notReached = Add(outer, "not reached");
  const auto katch = Add<TZBExceptAction>("outer catch");
  const auto handler = Add(katch, "handler");
  Add<TZBEndBlockAction>("outer end");

  EXPECT_TRUE(Run());
  EXPECT_EQ(notReached->Attempts, 0);
  EXPECT_EQ(handler->Attempts, 1);
}

// Stopping is not a failure in itself. The stop action's build result becomes the result of the
// run and of the list, and picks the tag of the "Run Stopped" line. With either result the
// enclosing finally runs first and nothing after the block does.
TEST_F(RunnerTest, StopRunEndsTheRunAfterTheFinallyWithItsResult)
{
  for (const bool buildResult : {true, false}) {
    SCOPED_TRACE(buildResult);
    List->Clear();
    // The checks below read the first status and list-end records, which must come from this pass.
    Channel->Clear();
    const auto tryAction = Add<TZBTryAction>("try");
    const auto stop = Add<TZBStopBuildAction>(tryAction, "stop");
    stop->SetBuildResult(buildResult);
    const auto skipped = Add(tryAction, "skipped");
    const auto finally = Add<TZBFinallyAction>("finally");
    const auto cleanup = Add(finally, "cleanup");
    Add<TZBEndBlockAction>("end");
    const auto after = Add("after");

    EXPECT_EQ(Run(), buildResult);
    EXPECT_EQ(skipped->Attempts, 0);
    EXPECT_EQ(cleanup->Attempts, 1);
    EXPECT_EQ(after->Attempts, 0);
    EXPECT_TRUE(Runner->GetBuildStopped());
    EXPECT_EQ(Runner->GetStepState()->GetRunResult(), buildResult);
    EXPECT_EQ(Channel->Of<TCoreActionStatusMessage>().at(0)->MessageText, "Run Stopped");
    EXPECT_EQ(Channel->Of<TCoreActionStatusMessage>().at(0)->Status,
              buildResult ? TStatusTag::Success : TStatusTag::Error);
    EXPECT_EQ(Channel->Of<TCoreActionListEndMessage>().at(0)->ActionListResult, buildResult);
  }
}

// Stop and exit take effect only when they are really executed. One disabled action and two
// skipped by their conditions must leave the run going to its end, with GetBuildStopped still
// false.
TEST_F(RunnerTest, DisabledOrSkippedStopAndExitChangeNothing)
{
  const auto disabled = Add<TZBStopBuildAction>("disabled stop");
  disabled->SetEnabled(false);
  const auto stop = Add<TZBStopBuildAction>("skipped stop");
  stop->GetCondition()->SetScript("false");
  const auto exit = Add<TZBExitActionListAction>("skipped exit");
  exit->GetCondition()->SetScript("false");
  const auto after = Add("after");
  EXPECT_TRUE(Run());
  EXPECT_EQ(after->Attempts, 1);
  EXPECT_FALSE(Runner->GetBuildStopped());
}

// Leaving the list passes over the rest of the block but still runs the finally. Unlike a failure
// it leaves the result true, while "after" stays unrun.
TEST_F(RunnerTest, ExitActionListRunsTheFinallyThenEndsTheList)
{
  const auto tryAction = Add<TZBTryAction>("try");
  Add<TZBExitActionListAction>(tryAction, "exit");
  const auto skipped = Add(tryAction, "skipped");
  const auto finally = Add<TZBFinallyAction>("finally");
  const auto cleanup = Add(finally, "cleanup");
  Add<TZBEndBlockAction>("end");
  const auto after = Add("after");

  EXPECT_TRUE(Run());
  EXPECT_EQ(skipped->Attempts, 0);
  EXPECT_EQ(cleanup->Attempts, 1);
  EXPECT_EQ(after->Attempts, 0);
  EXPECT_EQ(Lines().at(0), "exit: Current Action List exited");
}

// Three runs in a row: an ordinary failure with variables in its message, an abort inside a try,
// and a badly built try inside another. The last two fail fatally, so the outer catch must not run
// its handler.
TEST_F(RunnerTest, RaiseAndAbortFailLikeAnyActionAndFatalFailuresSkipTheBlock)
{
  const auto raise = Add<TZBRaiseExceptionAction>("raise");
  Define("WHAT", TVariableType::btString, "disk full");
  // %WHAT% is replaced when the action runs, so both the status line and the runner's errors show
  // "Failed: disk full".
  raise->ExceptionMessage = "Failed: %WHAT%";
  EXPECT_FALSE(Run());
  EXPECT_EQ(Lines(), (Lines_t{"raise: Failed: disk full"}));
  EXPECT_EQ(Runner->GetErrors(), "Failed: disk full");

  // Abort fails silently and, being a flow-control action, fatally: no catch.
  List->Clear();
  Channel->Clear();
  const auto tryAction = Add<TZBTryAction>("try");
  const auto abort = Add<TZBAbortBuildAction>(tryAction, "abort");
  const auto katch = Add<TZBExceptAction>("catch");
  const auto handler = Add(katch, "handler");
  Add<TZBEndBlockAction>("end");
  EXPECT_FALSE(Run());
  EXPECT_EQ(handler->Attempts, 0);
  EXPECT_EQ(abort->GetActionStatus(), TZBActionStatus::bsError);
  EXPECT_TRUE(Lines().empty());

  // A fatal failure (a flow-control action) inside a block ends the list at once.
  List->Clear();
  const auto outer = Add<TZBTryAction>("outer");
  const auto broken = Add<TZBTryAction>(outer, "broken");
  // The inner try is followed directly by an End, without a catch or finally, which the try
  // rejects when it runs.
  Add<TZBEndBlockAction>(outer, "lone end");
  const auto katch2 = Add<TZBExceptAction>("catch");
  const auto handler2 = Add(katch2, "handler");
  Add<TZBEndBlockAction>("end");
  EXPECT_FALSE(Run());
  EXPECT_EQ(handler2->Attempts, 0);
  EXPECT_EQ(broken->GetActionStatus(), TZBActionStatus::bsError);
  EXPECT_TRUE(Runner->GetFatalActionError());
}

// The try checks the layout of its whole block before it runs its children. A bad layout fails at
// the try with one message; a good one runs without any status line.
TEST_F(RunnerTest, MalformedBlocksStopAtTheTryWithTheirMessage)
{
  struct TCase
  {
    // The kinds of the sibling actions in order. The first is the try, the start of the block.
    std::vector<std::string> Layout;
    // Empty means that the layout is accepted and the run succeeds.
    std::string Message;
  };
  const std::vector<TCase> cases{
    {{"try", "catch", "finally", "end"}, ""},
    {{"try", "comment", "catch", "disabled", "end"}, ""},
    {{"try", "finally", "end"}, ""},
    {{"try", "catch", "catch", "end"}, "No Matching End Action Found"},
    {{"try", "finally", "catch", "end"}, "Catch Action must be before Finally Action"},
    {{"try", "end"}, "Next Sibling Action not Catch or Finally"},
    {{"try", "catch"}, "No Matching End Action Found"},
    {{"try", "finally"}, "No Matching End Action Found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    List->Clear();
    Channel->Clear();
    IZBActionPtr first;
    for (const std::string& kind : c.Layout) {
      IZBActionPtr action;
      if (kind == "try")
        action = Add<TZBTryAction>(kind);
      else if (kind == "catch")
        action = Add<TZBExceptAction>(kind);
      else if (kind == "finally")
        action = Add<TZBFinallyAction>(kind);
      else if (kind == "end")
        action = Add<TZBEndBlockAction>(kind);
      else if (kind == "comment")
        action = Add<TCommentAction>(kind);
      else
        (action = Add(kind))->SetEnabled(false);
      if (!first)
        first = action;
    }
    // The try needs something to guard. The child is added after the siblings, which does not
    // change their order.
    Add(first, "guarded");
    EXPECT_EQ(Run(), c.Message.empty());
    if (c.Message.empty())
      EXPECT_TRUE(Lines().empty());
    else
      EXPECT_EQ(Lines(), (Lines_t{"Try: " + c.Message}));
  }
}

TEST_F(RunnerTest, CallDepthLimit)
{
  const auto action = Add("only");
  // The limit itself is still allowed; only a depth above it is refused.
  Runner->SetCallDepth(TTargetRunner::MaxCallDepth);
  EXPECT_TRUE(Run());
  EXPECT_EQ(action->Attempts, 1);

  Channel->Clear();
  Runner->SetCallDepth(TTargetRunner::MaxCallDepth + 1);
  EXPECT_FALSE(Run());
  // Still 1 from the first run: the refused run did not reach the action.
  EXPECT_EQ(action->Attempts, 1);
  const auto lines = Channel->Of<TCoreTargetStatusMessage>();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->MessageText, "Error: Call stack limit has been reached!");
  EXPECT_EQ(lines[0]->Status, TStatusTag::Error);
  // The list start and end are posted even when the run is refused, with the error (5144) between
  // them, so a receiver still sees a closed pair. No action record appears.
  EXPECT_EQ(Channel->IDs(), (std::vector<std::uint32_t>{5140, 5144, 5141}));
  EXPECT_FALSE(Channel->Of<TCoreActionListEndMessage>().at(0)->ActionListResult);
}

// A log title may contain variables, and a password's value must not reach a record. The title
// starts with its plain text, does not contain the value, and reads the same in the start, end and
// children-done records.
TEST_F(RunnerTest, LogTitlesOfRecordsMaskPasswords)
{
  Define("SECRET", TVariableType::btPassword, "hunter2");
  const auto action = Add("secretive");
  action->SetActionLogTitle("Using %SECRET%");
  EXPECT_TRUE(Run());
  const std::string start = Channel->Of<TCoreActionStartMessage>().at(0)->ActionLogTitle;
  EXPECT_EQ(start.find("hunter2"), std::string::npos);
  // rfind with position 0 matches only at the very start, so this checks the prefix: the text
  // around the variable is kept.
  EXPECT_EQ(start.rfind("Using ", 0), 0u);
  EXPECT_EQ(Channel->Of<TCoreActionEndMessage>().at(0)->ActionLogTitle, start);
  EXPECT_EQ(Channel->Of<TCoreActionChildrenDoneMessage>().at(0)->MessageText, start);
}

TEST_F(RunnerTest, ContextServicesPostTheirRecords)
{
  const auto action = Add("reporter");
  action->Step = [](TStepAction& self) {
    // Progress is held to the range 0 to 100: 150 is posted as 100, and the -5 below as 0.
    self.SendProgress("half", 150);
    self.SendProgress("none", -5);
    self.SendMetricInt("cat", "count", 7, true);
    self.SendMetricString("cat", "name", "x", false);
    // The step opened no group of its own, and the record it posts has an empty group name.
    self.GetActionContext()->SendEndMessageGroup(self.AsInterface<IZBAction>(), TStatusTag::Warning);
    self.SetLogTitle("Title");
    self.GetActionContext()->SendExportLogMessage();
  };
  EXPECT_TRUE(Run());
  const auto progress = Channel->Of<TCoreActionProgressMessage>();
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0]->Progress, 100);
  EXPECT_EQ(progress[1]->Progress, 0);
  const auto metrics = Channel->Of<TCoreMetricsDataMessage>();
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[0]->MetricType, TCoreMetricType::mtInt);
  EXPECT_EQ(metrics[0]->IntValue, 7);
  EXPECT_TRUE(metrics[0]->Singleton);
  EXPECT_EQ(metrics[1]->MetricType, TCoreMetricType::mtString);
  EXPECT_EQ(metrics[1]->StringValue, "x");
  // A text metric leaves the number field at 0, so a receiver has to look at MetricType first.
  EXPECT_EQ(metrics[1]->IntValue, 0);
  EXPECT_EQ(Channel->Of<TCoreActionEndMessageGroupMessage>().at(0)->GroupName, "");
  EXPECT_EQ(Channel->Of<TCoreBuildSetLogTitleMessage>().at(0)->LogTitle, "Title");
  EXPECT_EQ(Channel->Of<TCoreBuildExportLogMessage>().at(0)->CallingActionID, action->GetObjectID());

  // An action that suppresses its messages posts no log lines.
  List->Clear();
  Channel->Clear();
  const auto quiet = Add("quiet");
  quiet->SetSuppressStatusMessages(true);
  // A true condition would normally give two lines and a group, so this shows that the runner's
  // own lines are suppressed along with those the step sends.
  quiet->GetCondition()->SetScript("true");
  quiet->Step = [](TStepAction& self) { self.SendMessage("hidden", TStatusTag::Information); };
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Channel->Of<TCoreActionStatusMessage>().empty());
  EXPECT_TRUE(Channel->Of<TCoreActionStartMessageGroupMessage>().empty());
  EXPECT_TRUE(Channel->Of<TCoreActionEndMessageGroupMessage>().empty());
}

// The records of a step name the action they are about, also when the step
// reports on another action between them; an action given a new ID names it
// on its next run.
TEST_F(RunnerTest, RecordsNameTheActionTheyAreAbout)
{
  const auto first = Add("first");
  const auto other = Add("other");
  // The message about the other action falls between two of its own. If the runner kept the last
  // action's identity for later records, "own again" and the end record would carry the wrong ID.
  first->Step = [&other](TStepAction& self) {
    self.SendMessage("own", TStatusTag::Information);
    self.GetActionContext()->SendMessage(other, "about the other", TStatusTag::Information);
    self.SendMessage("own again", TStatusTag::Information);
  };
  EXPECT_TRUE(Run());
  const auto statuses = Channel->Of<TCoreActionStatusMessage>();
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0]->ActionID, first->GetObjectID());
  EXPECT_EQ(statuses[1]->ActionID, other->GetObjectID());
  EXPECT_EQ(statuses[2]->ActionID, first->GetObjectID());
  const auto ends = Channel->Of<TCoreActionEndMessage>();
  EXPECT_EQ(ends.at(0)->ActionID, first->GetObjectID());
  EXPECT_EQ(ends.at(0)->OriginalActionID, first->GetOriginalActionID());
  EXPECT_EQ(Channel->Of<TCoreActionChildrenDoneMessage>().at(0)->ActionID, first->GetObjectID());

  Channel->Clear();
  first->Step = nullptr;
  // The action has already run under its old ID, so an ID remembered from that run would show up
  // in the records of this one.
  first->SetObjectID("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  EXPECT_TRUE(Run());
  EXPECT_EQ(Channel->Of<TCoreActionStartMessage>().at(0)->ActionID, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  EXPECT_EQ(Channel->Of<TCoreActionEndMessage>().at(0)->ActionID, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
}

// Calls ExecuteScript directly, without a run. A blank script counts as success, an unknown script
// name throws, and a language without an engine returns false with an error text.
TEST_F(RunnerTest, ExecuteScriptAnswersForBlankMissingAndUnknownScripts)
{
  const auto action = Add("scripted");
  action->SetRootObject(Project);
  Platform::Variant result;
  std::string error;
  action->GetScriptByName("AfterAction")->SetScript("   ");
  EXPECT_TRUE(Runner->ExecuteScript(action, "AfterAction", error, result));
  // No engine was released, as a script of nothing but spaces needs none.
  EXPECT_EQ(Provider->Released, 0);
  EXPECT_THROW(Runner->ExecuteScript(action, "NoSuchScript", error, result), Exception);

  action->GetScriptByName("AfterAction")->SetScript("x");
  action->GetScriptByName("AfterAction")->SetScriptLanguage("Cobol");
  // With no run in progress, the test itself starts the action with the runner's context, so that
  // the error can be posted as a status line, and ends it at the bottom.
  action->StartAction(Runner->GetActionContext());
  EXPECT_FALSE(Runner->ExecuteScript(action, "AfterAction", error, result));
  EXPECT_EQ(error, "Error loading Script Engine : No script engine registered for language : Cobol");
  EXPECT_EQ(Lines(), (Lines_t{"scripted: " + error}));
  action->EndAction(true);
}

// The actions run in the order they are given, not the order of the list: c comes before a, and b
// is left out.
TEST_F(RunnerTest, RunSelectionStepsOnlyTheGivenActions)
{
  const auto a = Add("a");
  const auto b = Add("b");
  const auto c = Add("c");
  Runner->RunSelection({c, a});
  EXPECT_EQ(Started(), (Lines_t{"c", "a"}));
  EXPECT_EQ(b->Attempts, 0);
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asStopped);
  // A selection may not be started while the state says a run is going on. The state is forced to
  // asRunning through its setter interface, so no real run has to be held open.
  EXPECT_THROW(
    {
      Runner->GetStepState();
      std::dynamic_pointer_cast<ISteppingTargetStateSetter>(Runner->GetStepState())->SetTo(TTargetState::asRunning);
      Runner->RunSelection({a});
    },
    EActionListRunnerException);
}

// With nothing to step, even the records that open and close a list are left out, and the result
// is still true.
TEST_F(RunnerTest, AnEmptyListRunsNothing)
{
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Channel->IDs().empty());
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asStopped);
}

// EnterTarget says whether the list was already running, and counts the calls. {A} is entered
// twice and left once, so it is still running and the next call returns true. Two more leaves
// bring the count to 0, and the last call returns false again. {a} is a different key, as case
// matters, and leaving an unknown one does nothing.
TEST_F(RunnerTest, TargetsRunningCountsCallsPerList)
{
  TTargetsRunning running;
  EXPECT_FALSE(running.EnterTarget("{A}"));
  EXPECT_TRUE(running.EnterTarget("{A}"));
  EXPECT_FALSE(running.EnterTarget("{a}"));
  running.LeaveTarget("{A}");
  EXPECT_TRUE(running.EnterTarget("{A}"));
  running.LeaveTarget("{A}");
  running.LeaveTarget("{A}");
  running.LeaveTarget("{unknown}");
  EXPECT_FALSE(running.EnterTarget("{A}"));
}

// The runner has to notice a receiver that comes in the middle of a run. One that decided at the
// start whether anybody listens would post nothing here, as the channel has no receiver until the
// second action.
TEST_F(RunnerTest, AReceiverAttachedDuringARunGetsTheRecordsFromThenOnUnchanged)
{
  const auto first = Add("first");
  const auto second = Add("second");
  const auto parent = Add("parent");
  const auto child = Add(parent, "child");
  // Each step says its description, which makes the status lines distinct and gives the search
  // below one exact match.
  for (const auto& action : {first, second, parent, child})
    action->Step = [](TStepAction& self) { self.SendMessage(self.GetDescription(), TStatusTag::Information); };
  EXPECT_TRUE(Run());
  Lines_t all;
  for (const IMessagePtr& message : Channel->Messages())
    all.push_back(Described(*message->MessagePtr()));
  // The expected part starts at the second action's own line. Its start record is posted before
  // the step runs, so the late receiver does not get that one.
  const auto attached = std::ranges::find(all, std::to_string(TCoreActionStatusMessage::ID) + " second");
  ASSERT_NE(attached, all.end());

  // A second run on a channel nobody listens to until the second action runs.
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  EXPECT_FALSE(HasReceivers(*channel));
  TRecordTrail trail(channel);
  second->Step = [&trail](TStepAction& self) {
    // Subscribes before the message is sent, so that message is the first record the trail
    // receives.
    trail.Attach();
    self.SendMessage(self.GetDescription(), TStatusTag::Information);
  };
  const auto runner = MakeRunner(List);
  runner->SetMessageChannels(channel, nullptr);
  runner->ProcessCommands(nullptr, TSteppingMode::None, nullptr);
  EXPECT_TRUE(runner->GetRunResult());
  // From the line of "second" to the end of the list, the late receiver must get just what the
  // first run posted.
  EXPECT_EQ(trail.Received(), Lines_t(attached, all.end()));
}

// Many actions post many more records than a posting thread pools: a
// receiver that lets each record go, so that later posts assign it again,
// gets the same records as one that keeps them all.
TEST_F(RunnerTest, RecordsLetGoAndAssignedAgainArriveAsKeptOnes)
{
  const auto sayWhoYouAre = [](TStepAction& self) {
    self.SendMessage("the status line of " + self.GetDescription(), TStatusTag::Information);
  };
  // 70 parents with two children each are 210 actions. Each posts a start, a status, an end and a
  // children-done record, which with the two records of the list makes 842.
  for (int index = 0; index < 70; ++index) {
    const auto parent = Add("parent " + std::to_string(index));
    for (const auto& action : {parent, Add(parent, "first child " + std::to_string(index)),
                               Add(parent, std::string(static_cast<std::size_t>(index % 4 * 9), '-') + "second child")})
      action->Step = sayWhoYouAre;
  }
  EXPECT_TRUE(Run());
  // The fixture's channel holds on to its messages, so none of these records could be assigned
  // again before it was read.
  Lines_t kept;
  for (const IMessagePtr& message : Channel->Messages())
    kept.push_back(Detailed(*message->MessagePtr()));
  // Makes sure the run is long enough to go through the pool several times. If Capacity grows, the
  // loop above has to grow with it.
  ASSERT_GT(kept.size(), 5 * TRecordPool<TCoreActionStatusMessage>::Capacity);

  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  // Detailed instead of the default, because a stale ID or title left in a reused record would not
  // change the short form.
  TRecordTrail trail(channel, Detailed);
  // Attached before the run starts, so the trail gets the records from the list start on and the
  // two sequences can be compared in full.
  trail.Attach();
  const auto runner = MakeRunner(List);
  runner->SetMessageChannels(channel, nullptr);
  runner->ProcessCommands(nullptr, TSteppingMode::None, nullptr);
  EXPECT_TRUE(runner->GetRunResult());
  EXPECT_EQ(trail.Received(), kept);
}
