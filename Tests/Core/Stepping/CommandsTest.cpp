/*
 * Drives a runner from outside while it works on a thread of its own. A test adds actions and
 * breakpoints, calls Start(), waits for a state, sends commands and finally calls Join() before it
 * checks the results. The fake stepper's token serves as the way to cancel. The last test needs no
 * thread: it forces a state and checks that ProcessCommands refuses to start from it.
 */
#include "RunnerTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>
#include <thread>

using namespace RunnerTest;

namespace {

// Commands reach a runner that runs on its own thread, as the stepper's do.
class CommandsTest : public RunnerFixture
{
protected:
  // A std::thread destroyed while still joinable ends the whole process, so a test that stopped
  // early at an assertion is joined here. After Join() the thread is no longer joinable and the
  // step is skipped.
  void TearDown() override
  {
    Stepper->Token->Signal(); // never leave a waiting run behind
    if (RunThread.joinable())
      RunThread.join();
    RunnerFixture::TearDown();
  }

  // Add actions and breakpoints before this call, as the run begins at once. An exception leaving
  // the thread function would end the process, so its text is kept in Failure for Join() to
  // report.
  void Start(TSteppingMode mode = TSteppingMode::None)
  {
    Runner->SetDebugger(Stepper);
    RunThread = std::thread([this, mode] {
      try {
        Runner->ProcessCommands(Stepper, mode, nullptr);
      } catch (const std::exception& e) {
        Failure = e.what();
      }
    });
  }
  // Waits (without a limit that a test would assert on) until the condition holds.
  static void WaitUntil(const std::function<bool()>& condition)
  {
    while (!condition())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void WaitForState(TTargetState state)
  {
    WaitUntil([&] { return Runner->GetStepState()->GetRunState() == state; });
  }
  // Failure is written by the run thread, so it may be read only after the join.
  void Join()
  {
    RunThread.join();
    EXPECT_EQ(Failure, "");
  }
  static void BreakAt(const IZBActionPtr& action)
  {
    auto breakPoint = std::make_shared<TActionBreakPoint>();
    // The breakpoint carries the ID of the action it is assigned to.
    breakPoint->SetActionID(action->GetObjectID());
    action->AssignBreakPoint(breakPoint);
  }

  std::shared_ptr<TFakeStepper> Stepper = std::make_shared<TFakeStepper>();
  std::thread RunThread;
  std::string Failure;
};

} // namespace

TEST_F(CommandsTest, ABreakpointPausesBeforeTheActionAndRunContinues)
{
  const auto first = Add("first");
  const auto second = Add("second");
  BreakAt(second);
  Start();
  // Only after the pause are the attempt counts settled enough to compare.
  WaitForState(TTargetState::asPaused);
  EXPECT_EQ(first->Attempts, 1);
  EXPECT_EQ(second->Attempts, 0);
  EXPECT_EQ(second->GetActionStatus(), TZBActionStatus::bsBreak);
  EXPECT_TRUE(Runner->GetStepState()->CanRun());
  EXPECT_TRUE(Runner->GetStepState()->CanStepOver());
  EXPECT_FALSE(Runner->GetStepState()->CanStepInto());
  // A terminate request outside an action's execution only wakes the loop.
  Runner->InteruptWithTerminateAction();
  Runner->SendRunCommand();
  Join();
  EXPECT_EQ(second->Attempts, 1);
  EXPECT_TRUE(Runner->GetRunResult());
  const auto ids = Channel->IDs();
  const std::vector<std::uint32_t> pause{5153, 5123, 5153};
  // Looks for the three messages as an unbroken sequence; others may come before or after it.
  EXPECT_NE(std::search(ids.begin(), ids.end(), pause.begin(), pause.end()), ids.end());
  const std::vector<std::uint32_t> resume{5124, 5154, 5150};
  EXPECT_NE(std::search(ids.begin(), ids.end(), resume.begin(), resume.end()), ids.end());
}

TEST_F(CommandsTest, StepCommandsRunOneActionAtATime)
{
  const auto first = Add("first");
  const auto second = Add("second");
  Start(TSteppingMode::SteppingOver);
  WaitForState(TTargetState::asPaused);
  EXPECT_EQ(first->Attempts, 0); // stepping starts at the first action without running it
  Runner->SendStepOverCommand();
  // Both conditions are needed: the runner is already paused when the command is sent, so the
  // pause alone could be seen before the step has begun.
  WaitUntil([&] { return first->Attempts == 1 && Runner->GetStepState()->GetIsPaused(); });
  EXPECT_EQ(second->Attempts, 0);
  // No action follows the second, so this step also ends the run and Join() can return.
  Runner->SendStepOverCommand();
  Join();
  EXPECT_EQ(second->Attempts, 1);
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asStopped);
}

TEST_F(CommandsTest, APauseTakesEffectBeforeTheNextAction)
{
  // Holds the slow action open until the test lets go, so the pause request surely arrives while
  // an action is executing.
  Platform::TEvent release(true, false);
  // Set on the run thread and read by the test thread, hence atomic.
  std::atomic<bool> running = false;
  const auto slow = Add("slow");
  slow->Step = [&](TStepAction&) {
    running = true;
    release.WaitFor();
  };
  const auto next = Add("next");
  Start();
  WaitUntil([&] { return running.load(); });
  ASSERT_TRUE(Runner->GetStepState()->CanPause());
  Runner->InteruptWithPause();
  // The request is only noted at this point; the state turns to asPaused once the slow action has
  // ended and before the next begins.
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asPausing);
  release.SetEvent();
  WaitForState(TTargetState::asPaused);
  EXPECT_EQ(next->Attempts, 0);
  Runner->SendRunCommand();
  Join();
  EXPECT_EQ(next->Attempts, 1);
}

TEST_F(CommandsTest, TerminateEndsTheExecutingActionAndTheRun)
{
  const auto blocking = Add("blocking");
  // Allows termination and then polls in short waits, so the loop ends when WaitForRunEvent
  // returns true.
  blocking->Step = [](TStepAction& self) {
    self.SetCanTerminate(true);
    while (!self.WaitForRunEvent(5)) {
    }
  };
  const auto next = Add("next");
  Start();
  // The action must have allowed termination first; a request sent earlier would not end it.
  WaitUntil([&] { return Runner->GetStepState()->CanTerminateAction(); });
  Runner->InteruptWithTerminateAction();
  Join();
  EXPECT_TRUE(blocking->GetTerminated());
  // Terminating the action stops the whole run: the next one is never tried and the results are
  // false.
  EXPECT_EQ(next->Attempts, 0);
  EXPECT_FALSE(Runner->GetRunResult());
  EXPECT_TRUE(Runner->GetBuildStopped());
  EXPECT_FALSE(Runner->GetBuildStoppedResult());
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asStopped);
}

TEST_F(CommandsTest, CancellingTheRunEndsTheWaitForACommand)
{
  const auto first = Add("first");
  BreakAt(first);
  Start();
  WaitForState(TTargetState::asPaused);
  // Cancels while the run waits at the breakpoint for a command, so it stops without trying the
  // first action.
  Stepper->Token->Signal();
  Join();
  EXPECT_EQ(first->Attempts, 0);
  EXPECT_FALSE(Runner->GetRunResult());
  EXPECT_TRUE(Runner->GetBuildStopped());
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asStopped);
}

TEST_F(CommandsTest, CommandsInTheWrongStateRaise)
{
  Add("only");
  // The state offers its setter through a separate interface, which lets the test put it to
  // asRunning without a real run.
  const auto setter = std::dynamic_pointer_cast<ISteppingTargetStateSetter>(Runner->GetStepState());
  setter->SetTo(TTargetState::asRunning);
  const IStepperPtr none;
  struct TCase
  {
    std::function<void()> Command;
    std::string Message;
  };
  auto* target = static_cast<IStepperTarget*>(Runner.get());
  (void)target;
  // Each mode takes its own path with its own message: None goes to RunFrom, SteppingOver to
  // StepFrom.
  for (const TSteppingMode mode : {TSteppingMode::None, TSteppingMode::SteppingOver}) {
    try {
      Runner->ProcessCommands(none, mode, Runner->GetTarget()->GetRootAction()->GetChildAction(0));
      ADD_FAILURE() << "no exception";
    } catch (const EActionListRunnerException& e) {
      EXPECT_EQ(e.Message(),
                mode == TSteppingMode::None ? "TTargetRunner.RunFrom Called when not stopped"
                                            : "TTargetRunner.StepFrom Called when not stopped or paused!");
    }
    // Sets the state again so that the second mode starts from the same point, whatever the
    // refused call left behind.
    setter->SetTo(TTargetState::asRunning);
  }
}
