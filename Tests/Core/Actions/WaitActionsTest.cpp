/*
 * Runs a polling wait action and a delay action against a fake context, then compares the result,
 * the messages and the progress records with fixed expectations. TWaitRun and TDelayRun each pair
 * a new action with a new context and take it through StartAction, DoExecute and EndAction in that
 * order. TTestWait supplies the condition that the wait tests and counts its calls, so a test can
 * tell how far a run got. Stop and terminate requests made during a run come from a second thread,
 * because DoExecute keeps the calling thread until the action ends.
 */
#include "Core/Actions/Kavlo.Core.Actions.BaseWaitAction.h"
#include "Core/Actions/Kavlo.Core.Actions.DelayAction.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/FakeActionContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// Keeps the recorded order, so callers can compare positions as well as contents. It reads Records
// without a lock, and the tests call it once Run has returned.
std::vector<std::pair<std::string, int>> ProgressOf(const TFakeActionContext& context)
{
  std::vector<std::pair<std::string, int>> progress;
  for (const TContextRecord& record : context.Records)
    if (record.Kind == "Progress")
      progress.emplace_back(record.Text, record.Value);
  return progress;
}

// A wait whose condition answers from a list (the last answer repeats) and
// whose set-up and clean-up can be made to fail.
class TTestWait : public TBaseWaitAction
{
public:
  bool WaitFunction() override
  {
    ++Tests;
    // A Test function takes precedence over Answers, but its calls are still counted in Tests.
    if (Test)
      return Test(*this);
    // Tests was raised just above, so the first call reads index 0. With three answers, a fifth
    // call reads min(5, 3) - 1 = 2, the last one. Answers must not be empty: 0 - 1 wraps to a huge
    // index and at() throws.
    return Answers.at(std::min(Tests, Answers.size()) - 1);
  }
  void InitialiseWaitFunction() override
  {
    if (InitialiseError)
      InitialiseError();
  }
  // A count rather than a flag, so a test can tell one clean-up from none or from a repeated one.
  void FinalizeWaitFunction() override { ++Finalized; }

  std::vector<bool> Answers{false};
  std::function<bool(TTestWait&)> Test;
  std::function<void()> InitialiseError;
  std::size_t Tests = 0;
  int Finalized = 0;
};

// Use a new one for each case: Tests, Finalized and the context's records add up, and nothing here
// resets them.
struct TWaitRun
{
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TTestWait> Action = std::make_shared<TTestWait>();

  bool Run()
  {
    Action->StartAction(Context);
    const bool result = Action->DoExecute();
    Action->EndAction(result);
    return result;
  }
  TMessages Messages() const { return Context->Messages(); }
};

TEST(WaitAction, AConditionThatHoldsEndsTheWaitAndRunsOnSucceeded)
{
  TWaitRun run;
  run.Action->Answers = {false, false, true};
  run.Action->SetPollFreq(0); // the floor keeps this from spinning
  // Starts at a value the script is not expected to receive, so the 0 checked below also proves
  // that the handler ran.
  int seconds = -1;
  run.Action->GetScriptByName("OnSucceeded")->SetScript("done()");
  run.Context->Scripts.On("OnSucceeded", [&](IZBActionScript& script, Platform::Variant&) {
    seconds = script.GetParams()->GetParamByName("Seconds")->GetValue().AsInteger();
  });
  EXPECT_TRUE(run.Run());
  EXPECT_EQ(run.Action->Tests, 3u);
  EXPECT_EQ(run.Action->Finalized, 1);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(run.Messages(), (TMessages{{"Continuing after 0 seconds", TStatusTag::Information}}));
  // One progress record for each of the three tests. The dots start at three, drop to none and
  // build up again.
  EXPECT_EQ(ProgressOf(*run.Context),
            (std::vector<std::pair<std::string, int>>{{"Waiting...", 0}, {"Waiting", 0}, {"Waiting.", 0}}));
  EXPECT_FALSE(run.Action->GetTimedOut());

  // A failing OnSucceeded script fails the wait.
  TWaitRun failing;
  failing.Action->Answers = {true};
  failing.Action->GetScriptByName("OnSucceeded")->SetScript("broken(");
  // The condition holds on the first test, yet the run returns false. The "Continuing" line still
  // comes first, since the script runs after the wait has ended.
  EXPECT_FALSE(failing.Run());
  EXPECT_EQ(failing.Messages(),
            (TMessages{{"Continuing after 0 seconds", TStatusTag::Information},
                       {"Script OnSucceeded failed", TStatusTag::Error},
                       {"A script error occured executing OnSucceeded", TStatusTag::Error}}));
}

TEST(WaitAction, ATimeOutFailsOrSkipsTheChildrenAsOnTimedOutDecides)
{
  const Platform::Variant noScript;
  const struct
  {
    // Also the value OnTimedOut finds in Fail before it changes it. In the third row it goes in as
    // true, the script sets false, and the run succeeds.
    bool FailIfTimedOut;
    const char* Script;     // "" for none; "broken" does not run
    Platform::Variant Fail; // what the script leaves in Fail
    bool Result;
    // The messages expected after "Timed out after 0 seconds.", which the loop puts in front for
    // every row.
    TMessages Tail;
  } cases[] = {
    {true, "", {}, false, {{"(Failing.)", TStatusTag::Error}}},
    {false, "", {}, true, {{"(Skipping child actions.)", TStatusTag::Information}}},
    {true, "set", Platform::Variant(false), true, {{"(Skipping child actions.)", TStatusTag::Information}}},
    {false, "set", Platform::Variant(true), false, {{"(Failing.)", TStatusTag::Error}}},
    {false,
     "broken",
     {},
     false,
     {{"Script OnTimedOut failed", TStatusTag::Error},
      {"A script error occured executing OnTimedOut", TStatusTag::Error},
      {"(Failing.)", TStatusTag::Error}}},
    {true,
     "set",
     Platform::Variant(std::string("no")),
     false,
     {{"Fail parameter must be set to a boolean value", TStatusTag::Error}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Script) + (c.FailIfTimedOut ? " failing" : " skipping"));
    TWaitRun run;
    run.Action->SetEnableTimeout(true);
    run.Action->SetTimeout(0); // timed out at once
    run.Action->SetFailTimeout(c.FailIfTimedOut);
    bool failIn = false;
    if (*c.Script) {
      run.Action->GetScriptByName("OnTimedOut")->SetScript(c.Script);
      // The "broken" row gets no handler, and its script is expected to fail. That fails the
      // action even though FailIfTimedOut is false.
      if (std::string(c.Script) == "set")
        run.Context->Scripts.On("OnTimedOut", [&](IZBActionScript& script, Platform::Variant&) {
          const IZBActionScriptParameterPtr fail = script.GetParams()->GetParamByName("Fail");
          // Read before SetValue overwrites it, to capture what the action passed in.
          failIn = fail->GetValue().AsBoolean();
          fail->SetValue(c.Fail);
        });
    }
    EXPECT_EQ(run.Run(), c.Result);
    // Without a handler failIn stays false. This holds for the "broken" row because its
    // FailIfTimedOut is false; a broken row with true would expect a value that no handler had
    // stored.
    EXPECT_EQ(failIn, *c.Script && c.FailIfTimedOut);
    EXPECT_TRUE(run.Action->GetTimedOut());
    // Answers keeps its default of false, so the condition never holds. Even with a time-out of 0
    // it is tested twice before the wait gives up.
    EXPECT_EQ(run.Action->Tests, 2u);
    TMessages expected{{"Timed out after 0 seconds.", TStatusTag::Information}};
    expected.insert(expected.end(), c.Tail.begin(), c.Tail.end());
    EXPECT_EQ(run.Messages(), expected);
    const auto progress = ProgressOf(*run.Context);
    // ASSERT leaves the test on failure, which protects the indexing below from a list that is too
    // short.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[1], (std::pair<std::string, int>{"Waiting", 100}));
    EXPECT_EQ(progress[2], (std::pair<std::string, int>{"Timed out", 0}));

    // The walker passes over the children of a wait that timed out.
    TZBNextAction next = TZBNextAction::naFirstChild;
    // next goes in as naFirstChild, so the check shows that the call changed it. This applies to
    // rows that fail as well as to those that succeed.
    run.Action->GetNextActionSource(TZBNextActionSourceState::nsBeforeChildren, next);
    EXPECT_EQ(next, TZBNextAction::naDelegateToParent);
  }
}

TEST(WaitAction, StopAndTerminateEndALongPause)
{
  for (const bool terminate : {false, true}) {
    TWaitRun run;
    // With so long a pause between tests, the "after 0 seconds" text expected below requires the
    // request to interrupt the pause.
    run.Action->SetPollFreq(3600);
    std::mutex lock;
    std::condition_variable tested;
    bool firstTest = false;
    run.Action->Test = [&](TTestWait&) {
      std::lock_guard guard(lock);
      firstTest = true;
      tested.notify_all();
      return false;
    };
    std::thread requester([&] {
      std::unique_lock guard(lock);
      // Holds the request back until the wait is really under way. The predicate covers a
      // notification sent before this thread starts waiting, which would otherwise be missed.
      tested.wait(guard, [&] { return firstTest; });
      // Released before the request, so that a further condition test could take the lock without
      // waiting for the request to return.
      guard.unlock();
      if (terminate)
        run.Action->TerminateAction();
      else
        run.Action->StopSignalled();
    });
    EXPECT_FALSE(run.Run());
    requester.join();
    // The request's own line and the wait's, in either order.
    const TMessages messages = run.Messages();
    EXPECT_EQ(messages.size(), 2u);
    const std::pair<std::string, TStatusTag> ended{terminate ? "Terminated after 0 seconds" : "Stopped after 0 seconds",
                                                   TStatusTag::Information};
    EXPECT_NE(std::find(messages.begin(), messages.end(), ended), messages.end());
    EXPECT_EQ(run.Action->Finalized, 1);
  }
}

TEST(WaitAction, ErrorsWhilePreparingOrWaitingFailTheAction)
{
  const struct
  {
    bool InInitialise;
    // Chooses the exception type. EWaitException is reported by its own text alone, while a plain
    // Exception is preceded by a line naming the phase that failed.
    bool WaitError;
    TMessages Messages;
    // Clean-up is expected only when set-up succeeded: 0 if the error comes from
    // InitialiseWaitFunction, 1 if it comes from the condition.
    int Finalized;
  } cases[] = {
    {true, true, {{"not ready", TStatusTag::Error}}, 0},
    {true,
     false,
     {{"An error occured while preparing to wait : ", TStatusTag::Error}, {"not ready", TStatusTag::Error}},
     0},
    {false, true, {{"not ready", TStatusTag::Error}}, 1},
    {false, false, {{"An error occured while waiting : ", TStatusTag::Error}, {"not ready", TStatusTag::Error}}, 1},
  };
  for (const auto& c : cases) {
    TWaitRun run;
    const auto raise = [&] {
      if (c.WaitError)
        throw EWaitException("not ready");
      throw Exception("not ready");
    };
    if (c.InInitialise)
      run.Action->InitialiseError = raise;
    else
      run.Action->Test = [&](TTestWait&) -> bool {
        raise();
        return false;
      };
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.Messages(), c.Messages);
    EXPECT_EQ(run.Action->Finalized, c.Finalized);
  }
}

TEST(WaitAction, ElapsedTimeReadsInTheLargestFittingUnit)
{
  // The values sit on either side of each change of unit. Minutes start at 120 seconds and hours
  // at 7200, two whole units, but days start at a single one, 86400. Remainders are dropped: 7199
  // / 60 gives 119 minutes and 86399 / 3600 gives 23 hours.
  const std::pair<std::uint64_t, const char*> cases[] = {
    {0, "0 seconds"},  {1, "1 second"},     {119, "119 seconds"}, {120, "2 minutes"}, {7199, "119 minutes"},
    {7200, "2 hours"}, {86399, "23 hours"}, {86400, "1 day"},     {172800, "2 days"},
  };
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(TBaseWaitAction::ElapsedTimeText(seconds), text) << seconds;
}

// The Delay action, started by a run of its own; the request, when given,
// comes from another thread once the delay has begun.
struct TDelayRun
{
  class TWatchedDelay : public TZBDelayAction
  {
  public:
    // The first progress report serves as the sign that the delay has begun. The base call comes
    // first, so that report is passed on before the request can start.
    void SendProgress(const std::string& text, int progress) override
    {
      TZBDelayAction::SendProgress(text, progress);
      // A started thread stays joinable until it is joined, even after its function returns, so
      // later reports don't start another. Assigning over a joinable thread would end the program.
      if (OnStart && !Requester.joinable())
        Requester = std::thread(OnStart);
    }
    std::function<void()> OnStart;
    std::thread Requester;
  };

  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TWatchedDelay> Action = std::make_shared<TWatchedDelay>();

  bool Run()
  {
    Action->StartAction(Context);
    const bool result = Action->DoExecute();
    Action->EndAction(result);
    // Without OnStart there is no thread, and join would throw. With one, it must finish before
    // the action it uses is destroyed.
    if (Action->Requester.joinable())
      Action->Requester.join();
    return result;
  }
};

TEST(DelayAction, DescriptionsUseTheLargestWholeUnit)
{
  // A unit is used only when it divides the delay exactly: 90000 ms is one and a half minutes, so
  // it reads as 90 seconds, and 1500 ms stays in milliseconds. Zero reads as 0ms.
  const std::pair<std::uint32_t, const char*> cases[] = {
    {0, "Delay 0ms"},          {1000, "Delay 1 second"},    {1500, "Delay 1500ms"},
    {60000, "Delay 1 minute"}, {90000, "Delay 90 seconds"}, {7200000, "Delay 2 hours"},
  };
  TZBDelayAction delay;
  for (const auto& [milliseconds, text] : cases) {
    delay.Delay = milliseconds;
    EXPECT_EQ(delay.GetFormattedDescription(), text);
  }
}

TEST(DelayAction, WaitsInStepsAndReportsProgress)
{
  TDelayRun run;
  run.Action->Delay = 250;
  EXPECT_TRUE(run.Run());
  EXPECT_EQ(
    run.Context->Messages(),
    (TMessages{{"Delay 250ms", TStatusTag::Information}, {"Delay expired, continuing run", TStatusTag::Success}}));
  // Progress is the share of the delay that has passed: 100 of 250 ms is 40, 200 is 80, and a last
  // step of 50 ms reaches 100.
  EXPECT_EQ(ProgressOf(*run.Context),
            (std::vector<std::pair<std::string, int>>{
              {"Delaying...", 0}, {"Delaying...", 40}, {"Delaying...", 80}, {"Delaying...", 100}}));
}

// A stop that reaches the action after it started but before it executes
// (a branch stopped while the runner is still preparing the step) is kept.
TEST(DelayAction, AStopBetweenStartAndExecutionIsNotLost)
{
  for (const bool stop : {true, false}) {
    TDelayRun run;
    run.Action->Delay = 3600000;
    // The steps are called one by one instead of through Run, so the request can be placed between
    // them on the same thread.
    run.Action->StartAction(run.Context);
    if (stop)
      run.Action->StopSignalled();
    else
      run.Action->TerminateAction();
    EXPECT_FALSE(run.Action->DoExecute()) << "ends at once instead of waiting the hour";
    run.Action->EndAction(false);
    const TMessages messages = run.Context->Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.first == "Delay expired, continuing run"; }),
              0);
  }
}

TEST(DelayAction, StopOrTerminateEndsItAtOnce)
{
  for (const bool stop : {true, false}) {
    TDelayRun run;
    run.Action->Delay = 3600000;
    // Captures a plain pointer because the action owns OnStart: a shared pointer here would form a
    // cycle and keep the action alive. Run joins the thread while the action still exists.
    run.Action->OnStart = [action = run.Action.get(), stop] {
      if (stop)
        action->StopSignalled();
      else
        action->TerminateAction();
    };
    EXPECT_FALSE(run.Run());
    const TMessages messages = run.Context->Messages();
    // Stop and terminate are both expected to give this same error line. It is searched for, so
    // its position among other messages does not matter.
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        std::pair<std::string, TStatusTag>{"Action Terminated by user", TStatusTag::Error}),
              messages.end());
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.first == "Delay expired, continuing run"; }),
              0);
  }
}

} // namespace
