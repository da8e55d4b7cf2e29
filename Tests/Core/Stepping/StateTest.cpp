/*
 * Checks the run state of a stepping target and the exception frames that route a failing action
 * list. The state tests set a run state or an action on a TTargetRunnerState and read its
 * predicates back, mostly through tables with one row per case. The others call the fixture's
 * Runner, push a Try action on a block stack and feed failures to its frame, or run a list to its
 * end. Actions come from the fixture's Add, and the order of these calls matters, because a frame
 * finds its Catch, Finally and End among the actions added after the Try.
 */
#include "RunnerTestSupport.h"

#include "Core/Stepping/Kavlo.Core.Stepping.ActionExceptionStack.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"

using namespace RunnerTest;

namespace {

using S = TTargetState;
using T = TZBActionType;

class StateTest : public RunnerFixture
{
protected:
  // Both facts are on the action before the caller hands it to a state, so it makes no difference
  // whether the state reads them at that moment or later.
  std::shared_ptr<TStepAction> Typed(T type, bool canTerminate = false)
  {
    auto action = Add("typed");
    action->Type = type;
    action->SetCanTerminate(canTerminate);
    return action;
  }
};

} // namespace

// Finished is true just for the two interrupt states: asStopped and asStopping are not finished
// while a next action exists. A run can start from asStopped or asPaused, and can be stopped from
// asPaused, asStepping or asRunning, so asPaused is the one state that allows both.
TEST_F(StateTest, PredicatesFollowTheRunState)
{
  struct TCase
  {
    S State;
    bool Finished;
    bool Debugging;
    bool CanRun;
    bool CanStop;
  };
  const std::vector<TCase> cases{
    {S::asInteruptStopping, true, false, false, false}, {S::asInteruptStopped, true, false, false, false},
    {S::asStopped, false, false, true, false},          {S::asStopping, false, false, false, false},
    {S::asPausing, false, false, false, false},         {S::asPaused, false, true, true, true},
    {S::asStepping, false, true, false, true},          {S::asRunning, false, true, false, true},
  };
  auto state = std::make_shared<TTargetRunnerState>();
  // The table needs a next action: without one GetIsFinished is true in every state and the rows
  // that expect false would fail.
  state->SetNextAction(Add("next"));
  for (const TCase& c : cases) {
    // Prints the state's number with a failure, which tells the rows of the shared loop apart.
    SCOPED_TRACE(static_cast<int>(c.State));
    state->SetTo(c.State);
    EXPECT_EQ(state->GetIsFinished(), c.Finished);
    EXPECT_EQ(state->GetIsDebugging(), c.Debugging);
    EXPECT_EQ(state->CanRun(), c.CanRun);
    EXPECT_EQ(state->CanStop(), c.CanStop);
  }
  // Without a next action a runner's list is finished whatever the state.
  state->SetNextAction(nullptr);
  // asRunning was not finished in the table above, so the true below comes from the missing next
  // action alone.
  state->SetTo(S::asRunning);
  EXPECT_TRUE(state->GetIsFinished());
}

// GetRunResult is true when the run result and the build-stopped result both are. A new state
// starts out failed, since its run result is false until set.
TEST_F(StateTest, RunResultNeedsTheBuildStoppedResultToo)
{
  TTargetRunnerState state;
  EXPECT_FALSE(state.GetRunResult());
  state.SetRunResult(true);
  EXPECT_TRUE(state.GetRunResult());
  state.SetBuildStoppedResult(false);
  EXPECT_FALSE(state.GetRunResult());
  // Reset does not bring back the state of a new object: it leaves the run result true, where a
  // new state has false. It also lifts the build-stopped result set to false above, or the
  // combined result would stay false.
  state.Reset();
  EXPECT_TRUE(state.GetRunResult());
  EXPECT_FALSE(state.GetBuildStopped());
}

// The current action decides when there is one, and the next action only when there is none. With
// a plain current and an async next action CanPause is true, but with the async next action alone
// it is false. Stepping needs asPaused and a next action, and stepping into also needs one that
// holds others, such as a list call, an include or a group.
TEST_F(StateTest, CommandRulesReadTheCurrentActionBeforeTheNext)
{
  struct TCase
  {
    std::string Name;
    S State;
    // An empty optional means the state is never given that action, which differs from giving it a
    // plain one.
    std::optional<T> Current;
    std::optional<T> Next;
    // The state's own flag, apart from the one on the action. Terminating needs both: the first
    // row has the flag but no action, the row outside the window has the action but no flag, and
    // both expect false.
    bool CanTerminateFlag;
    bool CanPause;
    bool CanStepOver;
    bool CanStepInto;
    bool CanTerminate;
  };
  const std::vector<TCase> cases{
    {"active, no actions", S::asRunning, {}, {}, true, true, false, false, false},
    {"stepping, no actions", S::asStepping, {}, {}, false, true, false, false, false},
    {"paused, no actions", S::asPaused, {}, {}, false, false, false, false, false},
    {"current async", S::asRunning, T::atAsyncAction, T::atStandardAction, false, false, false, false, false},
    {"next async, current plain", S::asRunning, T::atStandardAction, T::atAsyncAction, false, true, false, false,
     false},
    {"next async only", S::asRunning, {}, T::atAsyncAction, false, false, false, false, false},
    {"paused at a list call", S::asPaused, {}, T::atRunActionListAction, false, false, true, true, false},
    {"paused at an include", S::asPaused, {}, T::atIncludeProjectAction, false, false, true, true, false},
    {"paused at a group", S::asPaused, {}, T::atAsyncAction, false, false, true, true, false},
    {"paused at a plain action", S::asPaused, {}, T::atStandardAction, false, false, true, false, false},
    {"terminable current in window", S::asRunning, T::atCustomAction, {}, true, true, false, false, true},
    {"terminable current outside window", S::asRunning, T::atCustomAction, {}, false, true, false, false, false},
    {"terminable next only", S::asRunning, {}, T::atCustomAction, true, true, false, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTargetRunnerState state;
    state.SetTo(c.State);
    state.SetCanTerminate(c.CanTerminateFlag);
    // custom-typed actions stand for actions that may be terminated
    if (c.Current)
      state.SetCurrentAction(Typed(*c.Current, *c.Current == T::atCustomAction));
    if (c.Next)
      state.SetNextAction(Typed(*c.Next, *c.Next == T::atCustomAction));
    EXPECT_EQ(state.CanPause(), c.CanPause);
    EXPECT_EQ(state.CanStepOver(), c.CanStepOver);
    EXPECT_EQ(state.CanStepInto(), c.CanStepInto);
    EXPECT_EQ(state.CanTerminateAction(), c.CanTerminate);
  }
}

// Three things must hold at once: a running state, the can-skip flag and a next action. The test
// adds the next action last to see the answer turn true, then pauses to see it turn false with the
// other two still in place.
TEST_F(StateTest, SkippingAPauseNeedsANextAction)
{
  TTargetRunnerState state;
  state.SetTo(S::asRunning);
  state.SetCurrentActionCanSkipPause(true);
  EXPECT_FALSE(state.CanSkipPauseInterval());
  state.SetNextAction(Add("next"));
  EXPECT_TRUE(state.CanSkipPauseInterval());
  state.SetTo(S::asPaused);
  EXPECT_FALSE(state.CanSkipPauseInterval());
}

// Every value set on the original differs from that of a new state, so a getter on the clone shows
// whether the value was copied or left at its default.
TEST_F(StateTest, CloneCarriesTheRunStateAndActionTypesButNotTheRest)
{
  auto state = std::make_shared<TTargetRunnerState>();
  state->SetTo(S::asPaused);
  state->SetRunResult(true);
  state->SetErrorMsgs("broke");
  state->SetOnStateChanged([](const ISteppingTargetStatePtr&) {});
  state->SetNextAction(Typed(T::atCustomAction, true));
  state->SetCanTerminate(true);
  const ISteppingTargetStatePtr clone = state->Clone();
  EXPECT_EQ(clone->GetRunState(), S::asPaused);
  EXPECT_FALSE(clone->GetRunResult());
  EXPECT_EQ(clone->GetErrorMsgs(), "");
  EXPECT_FALSE(static_cast<bool>(clone->GetOnStateChanged()));
  // The getters for the next action are reached through the setter interface, hence the cast. The
  // clone knows that a next action exists and its type.
  const auto setter = std::dynamic_pointer_cast<ITargetRunnerStateSetter>(clone);
  EXPECT_TRUE(setter->GetHasNextAction());
  EXPECT_EQ(setter->GetNextActionType(), T::atCustomAction);
  // the next action's can-terminate fact stays behind
  EXPECT_FALSE(clone->CanTerminateAction());
  EXPECT_TRUE(state->CanTerminateAction());
}

// The handler sends an update from inside an update. Without the guard this would recurse without
// end; with it the inner call returns and the count stays at 1.
TEST_F(StateTest, AHandlerThatUpdatesAgainIsNotReentered)
{
  auto state = std::make_shared<TTargetRunnerState>();
  int calls = 0;
  state->SetOnStateChanged([&](const ISteppingTargetStatePtr& changed) {
    ++calls;
    EXPECT_EQ(changed, state);
    changed->SendStateUpdate();
  });
  state->SendStateUpdate();
  EXPECT_EQ(calls, 1);
  // the guard is released, also after the handler raised
  state->SetOnStateChanged([&](const ISteppingTargetStatePtr&) {
    ++calls;
    throw Exception("handler broke");
  });
  // The count tells whether the guard was released: it goes from 1 to 2 here and to 3 on the next
  // call. A guard still held after the first exception would make the second update return
  // quietly, with no exception and a count of 2.
  EXPECT_THROW(state->SendStateUpdate(), Exception);
  EXPECT_THROW(state->SendStateUpdate(), Exception);
  EXPECT_EQ(calls, 3);
}

// The error texts stick to the first failure while the flags follow the latest call. The first
// call passes build stopped true with result false, the second the reverse, and the getters return
// the second pair.
TEST_F(StateTest, UpdateRunStateKeepsTheFirstFailureTexts)
{
  Runner->UpdateRunState(false, true, true, false, false, "first error", "first action");
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), S::asPaused);
  Runner->UpdateRunState(true, false, false, true, true, "second error", "second action");
  EXPECT_EQ(Runner->GetErrors(), "first error");
  EXPECT_EQ(Runner->GetErrorActionDescription(), "first action");
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), S::asInteruptStopped);
  EXPECT_FALSE(Runner->GetBuildStopped());
  EXPECT_TRUE(Runner->GetBuildStoppedResult());
}

// Walks one frame through Try, Catch and Finally in the order a failing run would. The steps build
// on each other, as each answer depends on the block started last.
TEST_F(StateTest, FramesFindTheirBlockAndRouteFailuresStopsAndExits)
{
  const auto tryAction = Add<TZBTryAction>("try");
  Add<TCommentAction>("note");
  const auto katch = Add<TZBExceptAction>("catch");
  // The comment action after the Try and this disabled action after the Catch sit between the
  // blocks, and the frame must find its blocks past both.
  Add("off")->SetEnabled(false);
  const auto finally = Add<TZBFinallyAction>("finally");
  const auto end = Add<TZBEndBlockAction>("end");

  TZBActionExceptionBlockStack stack;
  stack.PushTry(tryAction);
  const IZBExceptionFramePtr frame = stack.Peek();
  EXPECT_EQ(frame->GetCatchAction(), katch);
  EXPECT_EQ(frame->GetFinallyAction(), finally);
  EXPECT_EQ(frame->GetEndAction(), end);
  EXPECT_EQ(frame->GetCurrentBlock(), TZBExceptionBlockType::ebTry);

  // A failure in the Try goes to the Catch, which receives the exception. It counts as handled, so
  // the frame reports none.
  EXPECT_EQ(frame->HandleException("where", "what"), katch);
  EXPECT_TRUE(katch->GetException());
  EXPECT_FALSE(frame->ExceptionOccurred());
  frame->StartBlock(katch);
  // A failure inside the Catch has no handler left: it goes to the Finally, and the End action
  // carries the exception, the failed result and the text of where it happened.
  EXPECT_EQ(frame->HandleException("where", "again"), finally);
  EXPECT_TRUE(frame->ExceptionOccurred());
  EXPECT_TRUE(end->GetException());
  EXPECT_FALSE(end->GetRunResult());
  EXPECT_EQ(end->GetErrorActionDescription(), "where");
  frame->StartBlock(finally);
  EXPECT_TRUE(frame->ExceptionOccurred()); // a Finally keeps the carried failure
  // From inside the Finally, leaving the list and stopping the build both lead to the End action,
  // as no block is left to run before it.
  EXPECT_EQ(frame->HandleAction_ExitActionList(), end);
  EXPECT_EQ(frame->HandleStopBuild(true), end);
  EXPECT_TRUE(end->GetStopBuild());
  EXPECT_TRUE(frame->GetStopOccurred());
  // The End action closes the frame and is not a block that can be started.
  EXPECT_THROW(frame->StartBlock(end), Exception);
  EXPECT_EQ(stack.Depth(), 1);
  EXPECT_EQ(stack.Pop(), frame);
  // Popping an empty stack gives null, whereas pushing a null Try raises.
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_THROW(stack.PushTry(nullptr), Exception);
}

// One retry attempt means two runs of the Try block: flaky fails first and succeeds second. The
// Finally runs once for both attempts, and the first failure is not carried past the End, so the
// action after it runs and the whole run succeeds.
TEST_F(StateTest, ASuccessfulRetryOfABlockWithoutCatchSucceeds)
{
  const auto tryAction = Add<TZBTryAction>("try");
  tryAction->SetMaxRetryAttempts(1);
  const auto flaky = Add(tryAction, "flaky");
  flaky->Results = {false, true};
  const auto finally = Add<TZBFinallyAction>("finally");
  const auto cleanup = Add(finally, "cleanup");
  Add<TZBEndBlockAction>("end");
  const auto after = Add("after");
  EXPECT_TRUE(Run());
  EXPECT_EQ(flaky->Attempts, 2);
  EXPECT_EQ(cleanup->Attempts, 1);
  EXPECT_EQ(after->Attempts, 1);
}
