/*
 * Tests how a stepper nests targets and reports its summary, and how worker tasks handle messages,
 * children and failures. A scripted target stands in for a real one: it is pushed on or given to a
 * stepper, and records the outcome that a nested run reports. Summaries arrive as messages on the
 * task from CreateOmniTask, and the tests drain them with TryReceive. The worker task tests run
 * real threads, so they wait for the task to end before they read what its handlers collected.
 */
#include "ProjectRunSupport.h"

#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Base.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.State.h"
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace ProjectRunTest;

namespace {

// Waits (without a limit a test asserts on) until the condition holds.
void WaitUntil(const std::function<bool()>& condition)
{
  // The condition is called with no lock held, so it must take the one that guards what it reads.
  // If it never holds, the test hangs rather than fails.
  while (!condition())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A target whose ProcessCommands does what the test says and records the
// outcome a nested run reports to it.
class TScriptedTarget : public TStepperTarget
{
public:
  // The state must exist before a stepper gets the target, as the tests reach it through
  // GetStepState and cast it to its setter interface.
  TScriptedTarget() : TStepperTarget(nullptr) { FState = std::make_shared<TTargetRunnerState>(); }

  void ProcessCommands(const IStepperPtr&, TSteppingMode, const IZBActionPtr&) override
  {
    // A target without a script returns at once; calling an empty std::function would raise
    // instead.
    if (Body)
      Body();
  }
  void UpdateRunState(bool ARunResult, bool, bool buildStopped, bool buildStoppedResult, bool, const std::string&,
                      const std::string&) override
  {
    // Keeps three of the five flags, in the order of the tables below. A later report replaces an
    // earlier one.
    Reported = {ARunResult, buildStopped, buildStoppedResult};
  }
  void SendRunCommand() override {}
  void SendStepOverCommand() override {}
  void SendStepIntoCommand() override {}
  void HandleInteruptWithStop(const IStepperPtr&) override {}
  void InteruptWithPause() override {}
  void InteruptWithStop() override {}
  void InteruptWithTerminateAction() override {}
  void InteruptWithSkipPauseInterval() override {}
  TSteppingCommand WaitForCommand() override { return TSteppingCommand::Run; }
  bool TrySetNextActionToFirstAction() override { return false; }

  std::function<void()> Body;
  // Empty until a report comes in, so a match with a three-value row also proves that there was
  // one.
  std::vector<bool> Reported;

protected:
  void HandleCommandRunFrom(const IStepperPtr&, const IZBActionPtr&) override {}
  void HandleCommandRun(const IStepperPtr&) override {}
  void HandleCommandStepOverFrom(const IStepperPtr&, const IZBActionPtr&) override {}
  void HandleCommandStepIntoFrom(const IStepperPtr&, const IZBActionPtr&) override {}
  void HandleCommandStepOver(const IStepperPtr&) override {}
  void HandleCommandStepInto(const IStepperPtr&) override {}
};

} // namespace

// An ordinary exception reports a failed run that stopped the build with a failed result. A
// parameter exception reports a failed run too, but the build is not stopped and its stopped
// result stays true.
TEST(StepperTest, ANestedRunThatRaisesReportsAFailedStopToTheOuterTarget)
{
  struct TCase
  {
    std::function<void()> Raise;
    std::vector<bool> Reported; // run result, build stopped, build-stopped result
  };
  const std::vector<TCase> cases{
    {[] { throw std::runtime_error("broken"); }, {false, true, false}},
    {[] { throw ETargetParameterException("bad parameter"); }, {false, false, true}},
  };
  for (const TCase& c : cases) {
    const auto token = std::make_shared<TRunCancellationToken>();
    const auto stepper = std::make_shared<TStepper>(token);
    const auto outer = std::make_shared<TScriptedTarget>();
    const auto inner = std::make_shared<TScriptedTarget>();
    inner->Body = c.Raise;
    stepper->PushTarget(outer);
    // The exception still reaches the caller after the report, and the inner target is off the
    // stack by then, which leaves the outer one on top.
    EXPECT_ANY_THROW(stepper->ProcessCommands(inner, TSteppingMode::None, nullptr));
    EXPECT_EQ(outer->Reported, c.Reported);
    EXPECT_EQ(stepper->PeekTarget(), outer);
    EXPECT_EQ(stepper->GetCancellationToken(), token);
  }
  EXPECT_THROW(std::make_shared<TStepper>()->PushTarget(nullptr), Exception);
  EXPECT_THROW(std::make_shared<TStepper>()->Init(nullptr), Platform::EArgumentNilException);
}

TEST(StepperTest, SummariesGoOutOncePerChangeAndNeverWithATokenOverride)
{
  const auto stepper = std::make_shared<TStepper>();
  const TWorkerTaskPtr task = stepper->CreateOmniTask("ProjectRunner");
  const auto target = std::make_shared<TScriptedTarget>();
  stepper->Init(target); // the default summary: nothing to send
  const ISteppingTargetStatePtr state = target->GetStepState();
  const auto setter = std::dynamic_pointer_cast<ISteppingTargetStateSetter>(state);
  setter->SetTo(TTargetState::asRunning);
  // The first update changes the summary to running and sends it; the second finds no change and
  // sends nothing. With the stop that follows, three updates give two messages.
  state->SendStateUpdate();
  state->SendStateUpdate();
  setter->SetTo(TTargetState::asStopped);
  state->SendStateUpdate();
  std::vector<bool> running;
  TTaskMessage reply;
  while (task->Comm()->TryReceive(reply)) {
    // Stops the test before the cast below, which raises std::bad_any_cast if the payload is of
    // another type.
    ASSERT_EQ(reply.ID, TStepper::ReplyState);
    running.push_back(std::any_cast<std::shared_ptr<TSummaryState>&>(reply.Payload)->IsRunning());
  }
  EXPECT_EQ(running, (std::vector<bool>{true, false}));

  // This stepper is built with a token of its own. It follows the state like the first one, but
  // sends no summary to its task.
  const auto quiet = std::make_shared<TStepper>(std::make_shared<TRunCancellationToken>());
  const TWorkerTaskPtr quietTask = quiet->CreateOmniTask("Quiet");
  quiet->Init(target);
  // The state was left at asStopped, so this is a real change that the first stepper would have
  // sent. The empty queue is therefore due to the token, and the summary still shows the run.
  setter->SetTo(TTargetState::asRunning);
  state->SendStateUpdate();
  EXPECT_FALSE(quietTask->Comm()->TryReceive(reply));
  EXPECT_TRUE(quiet->GetSummaryState().IsRunning());
}

// Threads that change a target's state and send updates at once: each
// summary sent differs from the one before, and the last one sent is the
// stepper's summary, which follows the state's last change.
TEST(StepperTest, SummariesFromUpdatesOnSeveralThreadsStayInStep)
{
  const auto stepper = std::make_shared<TStepper>();
  const TWorkerTaskPtr task = stepper->CreateOmniTask("ProjectRunner");
  const auto target = std::make_shared<TScriptedTarget>();
  stepper->Init(target);
  const ISteppingTargetStatePtr state = target->GetStepState();
  const auto setter = std::dynamic_pointer_cast<ISteppingTargetStateSetter>(state);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 4; ++thread)
    threads.emplace_back([&, thread] {
      for (int i = 0; i < 2000; ++i) {
        // The thread number shifts the pattern: thread 0 sets running at i = 0, 3, 6 and thread 1
        // at i = 2, 5, 8. The threads thus keep overwriting each other's state between a change
        // and its update.
        setter->SetTo((i + thread) % 3 == 0 ? TTargetState::asRunning : TTargetState::asStopped);
        state->SendStateUpdate();
      }
    });
  // Once all threads are joined no update is under way, so the change below is the last one.
  for (std::thread& thread : threads)
    thread.join();
  // Without this single-threaded change the final state would depend on which thread came last,
  // and the last summary could not be predicted.
  setter->SetTo(TTargetState::asRunning);
  state->SendStateUpdate();

  std::vector<std::shared_ptr<TSummaryState>> sent;
  TTaskMessage reply;
  while (task->Comm()->TryReceive(reply))
    sent.push_back(std::any_cast<std::shared_ptr<TSummaryState>&>(reply.Payload));
  // An assertion that ends the test, since back() on an empty vector is undefined.
  ASSERT_FALSE(sent.empty());
  for (std::size_t i = 1; i < sent.size(); ++i)
    EXPECT_TRUE(sent[i]->IsDifferent(*sent[i - 1])) << i;
  EXPECT_TRUE(sent.back()->IsRunning());
  EXPECT_FALSE(sent.back()->IsDifferent(stepper->GetSummaryState()));
}

// Seven entries are expected: the six posted messages in order, then the end of the child that
// message 7 starts. The child raises, so its end is recorded as 99 and not as 20.
TEST(WorkerTaskTest, MessagesAreHandledInOrderAndChildrenEndOnTheTaskThread)
{
  std::mutex lock;
  std::vector<std::uint32_t> handled;
  std::thread::id childEndThread;
  std::thread::id taskThread;
  // Declared ahead of its construction because the handler captures it by reference to start the
  // child. It is assigned before Run, so the handler finds it set.
  TWorkerTaskPtr task;
  task = std::make_shared<TWorkerTask>(
    "Worker",
    [&](TTaskMessage& message) {
      // How many timer messages arrive depends on timing, so they are left out of the record.
      if (message.ID == 1)
        return; // the timer
      // The test's thread reads the same vector while it waits, so each access takes the lock.
      std::lock_guard guard(lock);
      taskThread = std::this_thread::get_id();
      handled.push_back(message.ID);
      if (message.ID == 7)
        task->StartChild(
          "Child", [] { throw std::runtime_error("child failed"); },
          [&](std::exception_ptr error) {
            // The message handler holds this same mutex while it starts the child, and std::mutex
            // is not recursive. The end must therefore be delivered after that handler has
            // returned; a call from within StartChild would deadlock.
            std::lock_guard inner(lock);
            childEndThread = std::this_thread::get_id();
            handled.push_back(error ? 99 : 20);
          });
    },
    std::make_shared<TRunCancellationToken>());
  task->SetTimer(5, 1);
  task->Run();
  for (std::uint32_t id = 2; id <= 7; ++id)
    task->Post(id);
  WaitUntil([&] {
    std::lock_guard guard(lock);
    return handled.size() == 7;
  });
  // Termination is asked for only after the child's end is recorded, so the list compared below is
  // complete.
  task->RequestTerminate();
  EXPECT_TRUE(task->WaitFor(Platform::INFINITE));
  EXPECT_EQ(handled, (std::vector<std::uint32_t>{2, 3, 4, 5, 6, 7, 99}));
  EXPECT_EQ(childEndThread, taskThread);
  // The child's exception went to its end handler and did not become the task's own.
  EXPECT_EQ(task->FatalException(), nullptr);
}

TEST(WorkerTaskTest, AHandlerThatRaisesEndsTheTaskAndTheMonitorReportsIt)
{
  auto task = std::make_shared<TWorkerTask>(
    "Worker", [](TTaskMessage& message) { throw std::runtime_error("fatal " + std::to_string(message.ID)); },
    std::make_shared<TRunCancellationToken>());
  std::vector<std::string> seen;
  TTaskMonitor monitor(
    [&](const TWorkerTaskPtr&, TTaskMessage& message) { seen.push_back(std::to_string(message.ID)); },
    [&](const TWorkerTaskPtr& ended) {
      try {
        // Rethrowing a null exception pointer is undefined, so this callback relies on the task
        // having ended with an exception, as it does here.
        std::rethrow_exception(ended->DetachException());
      } catch (const std::exception& e) {
        seen.push_back(e.what());
      }
    });
  monitor.Monitor(task);
  task->Run();
  // Send goes out to the monitor and Post goes in to the task's handler. That is why 50 appears as
  // a message and only 3 as the fatal error.
  task->Comm()->Send(50);
  task->Post(3);
  // No termination is requested: the exception from the handler ends the task.
  EXPECT_TRUE(task->WaitFor(Platform::INFINITE));
  // Two pumps leave room for the message and the end of the task to be delivered in separate
  // turns, with the message first.
  monitor.Pump();
  monitor.Pump();
  EXPECT_EQ(seen, (std::vector<std::string>{"50", "fatal 3"}));
}
