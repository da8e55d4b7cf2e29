/*
 * Runs projects through a project runner from the test's own thread and checks what the run leaves
 * behind. A test builds lists whose actions append to the variable ORDER, starts the run, then
 * pumps the runner until the completion callback, a state summary or a recorded message shows that
 * the awaited point is reached. The results are read from ORDER, the recording channel, the
 * notices kept by subscribers and the runner's result. ORDER and the channel keep growing from run
 * to run, so a test that compares a later run on its own clears them first. The later fixtures add
 * runs of selected actions, two runs hosted on a thread of their own, and the choice between the
 * runner's and the task's breakpoints switch.
 */
#include "ProjectRunSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"

#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Task.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"
#include "Platform/Kavlo.Platform.MainThread.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <sstream>
#include <thread>

using namespace ProjectRunTest;

namespace {

// Keeps the notices it receives.
class TNoticeSubscriber : public TWeakReferencedObject, public virtual IProjectRunnerMessageSubscriber
{
public:
  // The message comes as an untyped pointer. Its first four bytes are read as the id, and the id
  // decides which message type the pointer may be cast to. An id that matches neither type is kept
  // in Ids without a cast.
  void HandleProjectMessage(const void* AMessage) override
  {
    std::uint32_t id = 0;
    // Copying the bytes reads the id without assuming a type or an alignment for the message.
    std::memcpy(&id, AMessage, sizeof id);
    std::lock_guard lock(FLock);
    Ids.push_back(id);
    if (id == TProjectCompletedMessage::ID)
      Results.push_back(static_cast<const TProjectCompletedMessage*>(AMessage)->Result);
    if (id == TProjectStartedMessage::ID)
      StartModes.push_back(static_cast<const TProjectStartedMessage*>(AMessage)->StartMode);
  }
  // Returns a copy made under the lock, so the caller can compare it while more notices arrive.
  std::vector<std::uint32_t> Received()
  {
    std::lock_guard lock(FLock);
    return Ids;
  }

  // Every notice adds an entry here, but Results and StartModes grow just for their own message
  // type. Their indexes therefore don't line up: after one start and one completion this holds two
  // ids and the other two hold one entry each.
  std::vector<std::uint32_t> Ids;
  std::vector<bool> Results;
  std::vector<TProjectStartMode> StartModes;

private:
  // Taken while a notice is stored and while Received copies the ids. Tests read Results and
  // StartModes directly, so they do it after the run has completed.
  std::mutex FLock;
};

// Holds the run until the test opens it (or the run is stopped).
class TGateAction : public TZBAction
{
public:
  // The local static registers the class at the first call, and later calls return the same
  // metadata.
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TGateAction>("TGateAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }
  // Entered is set before the wait, so a test that sees it knows the run is inside this action.
  // The loop then looks at Open between short waits. A wait that returns true ends the action as
  // failed, which lets a stop through while the gate is still closed.
  bool Execute() override
  {
    Entered = true;
    while (!Open)
      if (WaitForRunEvent(1))
        return false;
    return true;
  }

  // Both flags are atomic because the test thread reads Entered and sets Open while the run is
  // inside Execute on another thread.
  std::atomic<bool> Entered = false;
  std::atomic<bool> Open = false;
};

// Initialising this reference calls ClassMeta before the tests start, so the class is registered
// without a test having to do it.
[[maybe_unused]] const TClassMeta& GateActionDeclared = TGateAction::ClassMeta();

// A debugging host on the test's thread drives the project.
class ProjectRunnerTest : public ProjectHostFixture<TDebuggingRunner>
{
protected:
  // The base class shuts the runner down first, so the run is over before its subscribers are
  // removed. The service is not owned by the fixture, so subscriptions left in it would reach into
  // later tests.
  void TearDown() override
  {
    ProjectHostFixture::TearDown();
    for (const auto& subscriber : Subscribers)
      ProjectRunnerMessageService()->UnSubScribe(subscriber);
  }

  // The mask chooses the notices by id. As the first test shows, 0 receives all of them, 1281
  // receives that one alone, and 1 matches none. The subscriber is also remembered for TearDown.
  std::shared_ptr<TNoticeSubscriber> Subscribe(std::int32_t mask)
  {
    auto subscriber = std::make_shared<TNoticeSubscriber>();
    EXPECT_TRUE(ProjectRunnerMessageService()->SubScribe(subscriber, mask));
    Subscribers.push_back(subscriber);
    return subscriber;
  }
  // Counts the records of one type since the channel was last cleared, so a second run without a
  // clear adds to the first.
  template <class T>
  std::size_t Count()
  {
    return Channel->Of<T>().size();
  }

  std::vector<IProjectRunnerMessageSubscriberPtr> Subscribers;
};

} // namespace

TEST_F(ProjectRunnerTest, ARunReportsOneBuildWithItsDependenciesAndNotices)
{
  const ITargetPtr main = List("Default");
  // Default depends on B, so B has to run first although Default is the list being started. That
  // gives "B Default ".
  Depend(main, List("B"));
  const auto all = Subscribe(0);
  const auto started = Subscribe(1281);
  const auto none = Subscribe(1);

  EXPECT_TRUE(Runner.GetState().CanRun());
  RunToEnd();

  EXPECT_EQ(Order(), "B Default ");
  EXPECT_TRUE(Runner.GetRunResult());
  EXPECT_EQ(Count<TCoreBuildStartMessage>(), 1u);
  ASSERT_EQ(Count<TCoreBuildEndMessage>(), 1u);
  EXPECT_TRUE(Channel->Of<TCoreBuildEndMessage>()[0]->BuildResult);
  ASSERT_EQ(Count<TCoreBuildSetLogTitleMessage>(), 1u);
  EXPECT_EQ(Channel->Of<TCoreBuildSetLogTitleMessage>()[0]->LogTitle, "Unsaved Project");
  // The build's start and end records enclose everything else the run writes to the channel.
  EXPECT_EQ(Channel->IDs().front(), TCoreBuildStartMessage::ID);
  EXPECT_EQ(Channel->IDs().back(), TCoreBuildEndMessage::ID);
  EXPECT_EQ(all->Received(), (std::vector<std::uint32_t>{1281, 1282}));
  EXPECT_EQ(all->Results, std::vector<bool>{true});
  EXPECT_EQ(started->Received(), (std::vector<std::uint32_t>{1281}));
  EXPECT_EQ(none->Received(), std::vector<std::uint32_t>{});
  // The last summary: idle again.
  PumpUntil([&] { return Runner.GetState().CanRun(); });
  // The completion callback can come before the state summary that reports the runner idle, which
  // is why the state is pumped for separately.
  EXPECT_TRUE(Runner.GetState().IsStopped());

  // A second run needs no set-up from the host.
  RunToEnd();
  // ORDER was not cleared, so the second run adds its two names, with the dependency run again.
  EXPECT_EQ(Order(), "B Default B Default ");
  EXPECT_EQ(Count<TCoreBuildStartMessage>(), 2u);
}

// The start list exists but has no actions. RunToEnd returning shows that completion is still
// reported to the host, while no build record is written and no notice is sent.
TEST_F(ProjectRunnerTest, ARunOfAnEmptyListOpensNoBuildAndEndsNone)
{
  const auto all = Subscribe(0);

  RunToEnd();

  EXPECT_EQ(Count<TCoreBuildStartMessage>(), 0u);
  EXPECT_EQ(Count<TCoreBuildEndMessage>(), 0u);
  EXPECT_EQ(all->Received(), std::vector<std::uint32_t>{});
}

TEST_F(ProjectRunnerTest, EachRunOfOneRunnerIsSetUpForWhatItRuns)
{
  // What the host does before the first run and between the two runs, and
  // what each run runs. Default: first, second; B.
  struct TCase
  {
    const char* Name;
    // The two hooks differ in their middle argument: Before gets the second action and Between
    // gets the first. A null hook changes nothing.
    std::function<void(const ITargetPtr& main, const IZBActionPtr& second, const ITargetPtr& b)> Before;
    std::function<void(const ITargetPtr& main, const IZBActionPtr& first, const ITargetPtr& b)> Between;
    const char* First;
    const char* Second;
  };
  const TCase cases[] = {
    {"nothing", nullptr, nullptr, "first second ", "first second "},
    {"an action put first", nullptr,
     [this](const ITargetPtr& main, const IZBActionPtr& first, const ITargetPtr&) {
       // Append puts the new action at the end of the list, so it is moved in front of the first
       // one. The second run must see the changed order and not the one set up earlier.
       main->GetRootAction()->MoveChildBefore(Append(main, "new "), first);
     },
     "first second ", "new first second "},
    {"the first action removed", nullptr,
     [](const ITargetPtr& main, const IZBActionPtr& first, const ITargetPtr&) {
       main->GetRootAction()->RemoveChildAction(first);
     },
     "first second ", "second "},
    {"other lists chosen", nullptr,
     [this](const ITargetPtr&, const IZBActionPtr&, const ITargetPtr& b) {
       Runner.SetTargetsToRun(App, {b->GetTargetID()});
     },
     "first second ", "B "},
    {"a run from an action",
     [this](const ITargetPtr& main, const IZBActionPtr& second, const ITargetPtr&) {
       // This setup holds for one run: the first run starts at the second action, and the next one
       // runs the whole list again.
       Runner.Task->SetupForRunFrom(main, second);
     },
     nullptr, "second ", "first second "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Gives each case a new project but keeps the runner. The host fixture's SetUp can't be
    // repeated here, because it calls Init, which a runner accepts once.
    ProjectFixture::SetUp();
    Runner.SetProject(App, Project());
    // An empty choice goes back to the start list. Without it the list B chosen by one case would
    // carry over into the next.
    Runner.SetTargetsToRun(App, {});
    const ITargetPtr main = Lists()->GetStartActionList();
    const IZBActionPtr first = Append(main, "first ");
    const IZBActionPtr second = Append(main, "second ");
    const ITargetPtr b = List("B");
    if (c.Before)
      c.Before(main, second, b);
    RunToEnd();
    EXPECT_EQ(Order(), c.First);
    if (c.Between)
      c.Between(main, first, b);
    // Cleared so that the second expectation describes the second run alone.
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    RunToEnd();
    EXPECT_EQ(Order(), c.Second);
    EXPECT_TRUE(Runner.GetRunResult());
  }
}

TEST_F(ProjectRunnerTest, SeveralListsAreOneBuildThatFailsWithItsFirstFailingAction)
{
  const ITargetPtr bad = FailingList("Bad");
  const ITargetPtr good = List("Good");
  const ITargetPtr worse = FailingList("Worse");
  // The id that belongs to no list is passed over: three list starts are recorded for four ids. A
  // failing list doesn't keep the later ones from running, so Good still appends its name after
  // Bad has failed.
  Runner.SetTargetsToRun(App, {bad->GetTargetID(), "{not-a-list}", good->GetTargetID(), worse->GetTargetID()});
  const auto all = Subscribe(0);

  RunToEnd();

  EXPECT_EQ(Order(), "Good ");
  EXPECT_FALSE(Runner.GetRunResult());
  EXPECT_EQ(Count<TCoreBuildStartMessage>(), 1u);
  ASSERT_EQ(Count<TCoreBuildEndMessage>(), 1u);
  const TCoreBuildEndMessage* end = Channel->Of<TCoreBuildEndMessage>()[0];
  EXPECT_FALSE(end->BuildResult);
  // Worse fails too, but the build names the action that failed first, which is the raise at the
  // top of Bad.
  EXPECT_EQ(end->ErrorActionID, bad->GetRootAction()->GetChildAction(0)->GetObjectID());
  EXPECT_EQ(all->Results, std::vector<bool>{false});
  EXPECT_EQ(Channel->Of<TCoreActionListStartMessage>().size(), 3u);
}

TEST_F(ProjectRunnerTest, AHostPausesStepsContinuesAndStops)
{
  const ITargetPtr main = List("Default");
  const IZBActionPtr second = Append(main, "second ");
  Append(main, "third ");
  BreakAt(second);

  Runner.Run();
  PumpUntil([&] { return Runner.GetState().IsWaiting(); });
  // The run pauses before the action with the breakpoint, so "second " is not there yet.
  EXPECT_EQ(Order(), "Default ");
  EXPECT_FALSE(Runner.GetState().CanRun() && Runner.GetState().IsRunning());
  EXPECT_TRUE(Runner.GetState().CanStepOver());

  // Step over runs the action at the breakpoint and pauses at the next one.
  Runner.StepOver();
  // Waits for the effect of the step before asking for the pause. Straight after StepOver the
  // state may still be the old pause, and a wait for IsWaiting alone could end at once.
  PumpUntil([&] { return Order() == "Default second "; });
  PumpUntil([&] { return Runner.GetState().IsWaiting(); });

  // Stop from the pause: the run ends, and the token is clear for the next run.
  Runner.Stop();
  PumpUntil([&] { return Completed == 1; });
  EXPECT_EQ(Order(), "Default second ");
  // A stopped run counts as not successful though no action failed, and its build is still closed
  // by one end record.
  EXPECT_FALSE(Runner.GetRunResult());
  EXPECT_EQ(Count<TCoreBuildEndMessage>(), 1u);
  EXPECT_FALSE(Runner.DebugController()->CancellationToken()->IsSignalled());

  // With the breakpoint left in place the next run would pause again and RunToEnd would never
  // return.
  second->ClearBreakPoint();
  Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
  RunToEnd();
  EXPECT_EQ(Order(), "Default second third ");
  EXPECT_TRUE(Runner.GetRunResult());
}

TEST_F(ProjectRunnerTest, APauseHoldsARunningRunBeforeItsNextActionAndAStepGoesOnByOne)
{
  const ITargetPtr main = List("Default");
  const auto gate = Add<TGateAction>(main, "wait");
  const IZBActionPtr after = Append(main, "after ");
  const IZBActionPtr last = Append(main, "last ");
  // Makes a condition for PumpUntil that holds once the latest pause record names the given
  // action. Looking at the last record and not at the state tells one pause from the next.
  const auto pausedAt = [&](const IZBActionPtr& action) {
    return [&, id = action->GetObjectID()] {
      const auto records = Channel->Of<TCoreActionBreakPointMessage>();
      return !records.empty() && records.back()->OriginalActionID == id;
    };
  };

  Runner.Run();
  // Pausing makes sense once the gate is known to hold the run. Before that, the run might not
  // have reached it.
  PumpUntil([&] { return gate->Entered && Runner.GetState().IsRunning(); });
  Runner.Pause();
  // The pause is taken while the gate still holds the run.
  PumpUntil([&] { return !Runner.GetState().CanPause(); });
  // Opened after the pause has been taken. If it were opened earlier, the run could get past
  // "after " before the request arrived.
  gate->Open = true;
  PumpUntil(pausedAt(after));
  EXPECT_EQ(Order(), "Default ");
  Runner.StepOver();
  PumpUntil(pausedAt(last));
  EXPECT_EQ(Order(), "Default after ");
  // On a paused run, Run goes on from the pause and doesn't start again, so ORDER gets "last " and
  // no second "Default ".
  RunToEnd();
  EXPECT_EQ(Order(), "Default after last ");
  EXPECT_TRUE(Runner.GetRunResult());
}

TEST_F(ProjectRunnerTest, AnActionAddedToAListWithoutAParentFailsNamingThatCause)
{
  // Made as a host makes it and added to the list's root alone, which
  // leaves it without a parent: the variable it sets is defined.
  const ITargetPtr main = Lists()->GetStartActionList();
  // Built without the fixture's Add, which would give the action a parent and so hide the case
  // under test.
  const auto orphan = std::make_shared<TSetVariableAction>();
  orphan->VariableName = "ORDER";
  orphan->NewValue = "set";
  main->GetRootAction()->AddChildAction(orphan);
  ASSERT_EQ(orphan->GetParent(), nullptr);

  RunToEnd();
  EXPECT_FALSE(Runner.GetRunResult());
  EXPECT_EQ(Order(), "");
  // The cause is reported as an error of the action itself, and its log line is the one line of
  // the run.
  EXPECT_EQ(orphan->GetActionStatus(), TZBActionStatus::bsError);
  const std::vector<std::string> lines = ActionLines();
  EXPECT_EQ(lines,
            std::vector<std::string>{"The action is not in an action list: it has no parent. An action joins "
                                     "a list through SetParent."});

  // In the list through its parent, it runs.
  main->GetRootAction()->RemoveChildAction(orphan);
  // Setting the parent is enough to put the action in the list. No AddChildAction is needed.
  orphan->SetParent(main->GetRootAction());
  RunToEnd();
  EXPECT_TRUE(Runner.GetRunResult());
  EXPECT_EQ(Order(), "set");
}

TEST_F(ProjectRunnerTest, AnActionMadeInCodeFindsItsProjectThroughTheListItJoins)
{
  // Made as a host makes them, never told their project: a call added to
  // the list itself, and one inside a group that joins the list after it.
  const ITargetPtr called = List("Called");
  const IZBActionPtr listRoot = Lists()->GetStartActionList()->GetRootAction();
  // Creates the action by its registered name and, unlike the fixture's Add, sets no root object.
  // The action has to reach the project through its parents.
  const auto make = [](const std::string& type) {
    return std::dynamic_pointer_cast<IZBAction>(ActionService()->GetActionClassByName(type)->Create());
  };
  // The list to call is set as a property, by name and as text, before the action has a parent, so
  // storing the id can't depend on a project being known.
  const auto call = [&](const IZBActionPtr& parent) {
    const IZBActionPtr action = make("Run Action List");
    SetPropAsString(*action, ClassMetaOf(*action)->FindProperty("ActionListID"), called->GetTargetID());
    action->SetParent(parent);
  };
  call(listRoot);
  const IZBActionPtr group = make("Action Group");
  // The group has no parent yet when the call is put inside it. The inner call can reach the
  // project once the group joins the list on the next line.
  call(group);
  group->SetParent(listRoot);

  RunToEnd();
  EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
  // One "Called " comes from the call in the list and one from the call in the group.
  EXPECT_EQ(Order(), "Called Called ");
}

TEST_F(ProjectRunnerTest, AListWhoseRootAnOlderGenerationWroteAsAnActionRuns)
{
  LoadSample("older-root.qvp5");
  const IZBActionPtr root = Lists()->GetStartActionList()->GetRootAction();
  // The children are checked before the run because an action without a parent fails when it is
  // executed.
  ASSERT_EQ(root->GetChildActionCount(), 3);
  for (int index = 0; index < root->GetChildActionCount(); ++index)
    EXPECT_EQ(root->GetChildAction(index)->GetParent(), root) << root->GetChildAction(index)->GetDescription();

  RunToEnd();
  EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Order(), "first nested last");
}

TEST_F(ProjectRunnerTest, ShuttingDownAPausedRunReturns)
{
  const ITargetPtr main = List("Default");
  BreakAt(Append(main, "second "));
  Runner.Run();
  PumpUntil([&] { return Runner.GetState().IsWaiting(); });
  // Shutdown has to end a run that is waiting at a breakpoint, with no continue or stop sent
  // first. "second " never runs. TearDown calls Shutdown once more afterwards.
  Runner.Shutdown();
  EXPECT_FALSE(Runner.GetState().HasController());
  EXPECT_EQ(Order(), "Default ");
  // Commands after the shut-down are ignored.
  Runner.Run();
  Runner.Pump();
  EXPECT_EQ(Order(), "Default ");
}

TEST_F(ProjectRunnerTest, AnExceptionOfTheRunIsRaisedOnTheHostThenTheRunEnds)
{
  const ITargetPtr main = List("Default");
  // The dependency names an id that no list has, so the run throws when it looks for that list.
  main->GetDependencies()->Add("{deleted}", nullptr, false, true);
  Runner.Run();
  // The exception leaves through Pump on the test's thread. It comes before the completion
  // callback, so the host must catch it and go on pumping to see the run end.
  EXPECT_THROW(PumpUntil([&] { return Completed > 0; }), EDependencyNotFound);
  PumpUntil([&] { return Completed > 0; });
  EXPECT_FALSE(Runner.GetRunResult());
}

TEST(ProjectRunnerMisuseTest, InitOnceWithAWorkerStepperBeforeAnyCommand)
{
  TProjectRunner runner;
  // Returns the text of the runner's own exception, or "accepted" when nothing was thrown. An
  // exception of another type is not caught and fails the test.
  const auto refusal = [](const std::function<void()>& misuse) {
    try {
      misuse();
    } catch (const EProjectRunnerException& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  const std::string notInitialised =
    "Init needs to be called before interacting with the Project Runner. The stepper has not been initialise.";
  EXPECT_EQ(refusal([&] { runner.Run(); }), notInitialised);
  EXPECT_EQ(refusal([&] { runner.Stop(); }), notInitialised);
  // A refused Init leaves the runner uninitialised, so the proper Init that follows is accepted.
  EXPECT_EQ(refusal([&] { runner.Init(nullptr); }),
            "The debug stepper passed to TProjectRunner is not an omni thread worker.");
  runner.Init(std::make_shared<TStepper>());
  EXPECT_EQ(refusal([&] { runner.Init(std::make_shared<TStepper>()); }),
            "Init can only be called once for the project runner.");
  // Without a project no command is permitted.
  EXPECT_FALSE(runner.GetState().CanRun());
  // Once initialised but without a project, Run is ignored, whereas before Init it throws.
  runner.Run();
  runner.Pump();
  EXPECT_FALSE(runner.GetRunResult());
  runner.Shutdown();
}

namespace {

// One project of a host, run with a runner and a dispatcher that hands its
// records to the host's main thread.
struct THostedRun
{
  // The handler, the dispatcher and the completion callback are in place before the runner gets
  // its project, so nothing the run reports is missed. A failed load is noted by EXPECT because
  // ASSERT can't return from a constructor.
  explicit THostedRun(const std::string& file)
  {
    EXPECT_TRUE(App->LoadProject(file, TProjectLogMode::DontLoad, nullptr, false, nullptr));
    Target.RegisterHandler<TCoreBuildEndMessage>(TCoreBuildEndMessage::ID,
                                                 [this](const TCoreBuildEndMessage&) { Ended = true; });
    Dispatcher->SetTarget(&Target);
    App->GetActionMessageChannel()->Subscribe(Dispatcher);
    Runner.OnCompleted = [this](TProjectRunner&) { Completed = true; };
    Runner.Init(std::make_shared<TStepper>());
    Runner.SetProject(App, App->GetProject());
  }
  // The runner is shut down first so that the run no longer writes records while the dispatcher is
  // taken off the channel. The target is detached last, before it is destroyed with the other
  // members.
  ~THostedRun()
  {
    Runner.Shutdown();
    App->GetActionMessageChannel()->UnSubscribe(Dispatcher);
    Dispatcher->SetTarget(nullptr);
  }
  // The callbacks hold a pointer to this object, so a copy would leave them setting the flags of
  // the original.
  THostedRun(const THostedRun&) = delete;
  THostedRun& operator=(const THostedRun&) = delete;

  // Both signs are needed because they come by different ways: Completed through the runner's
  // Pump, Ended through the dispatcher's work on the main thread. Either may be the first.
  bool Done() const { return Completed && Ended; }
  std::string Order() { return App->GetProject()->GetVariables()->GetVariableValue("ORDER").AsString(); }

  const std::shared_ptr<TZBApplication> App = std::make_shared<TZBApplication>(false);
  TMessageTarget Target;
  const IMessageDispatcherPtr Dispatcher = TMessageDispatcherFactory::CreateUIDispatcher();
  TProjectRunner Runner;
  bool Completed = false;
  bool Ended = false;
};

} // namespace

// A host that runs its projects on a thread of its own: the wait for the
// main thread's work refuses it, naming both threads, until the host names
// that thread the main thread; then it runs two projects at once there.
TEST(ProjectRunnerHostThreadTest, AHostThreadWaitsOnlyOnceNamedTheMainThreadAndRunsTwoProjectsThere)
{
  // Kept so that the host thread can quote it in the expected text and give the role back at the
  // end.
  const std::thread::id loader = Platform::MainThreadID();
  std::string refusal;
  std::string expected;
  std::vector<std::string> orders;
  std::thread host([&] {
    std::ostringstream text;
    text << "WaitForMainThreadWork belongs to the main thread (thread " << loader << "), not to thread "
         << std::this_thread::get_id()
         << ": pump the runs on the main thread, or name this thread with SetMainThreadID before they start";
    expected = text.str();
    try {
      // Called before this thread is named the main thread, so it must throw. The zero timeout
      // keeps it from blocking if it doesn't.
      Platform::WaitForMainThreadWork(std::chrono::milliseconds(0));
    } catch (const Exception& error) {
      refusal = error.what();
    }

    // Has to come before the runs are made, since their records are delivered to whichever thread
    // is named the main one.
    Platform::SetMainThreadID(std::this_thread::get_id());
    {
      THostedRun first(Kavlo::Testing::FixturePath("Projects/languages.qvp5"));
      THostedRun second(Kavlo::Testing::FixturePath("Projects/languages.qvp5"));
      first.Runner.Run();
      second.Runner.Run();
      // A hang guard, not a timing.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!(first.Done() && second.Done()) && std::chrono::steady_clock::now() < deadline) {
        // One wait serves both runs, and then each runner is pumped. It returns after a second at
        // the latest, so the deadline is looked at even when no work arrives.
        Platform::WaitForMainThreadWork(std::chrono::seconds(1));
        first.Runner.Pump();
        second.Runner.Pump();
      }
      // ORDER is read from a run that is done and successful. Otherwise "not ended" goes into the
      // comparison and shows which of the two runs fell short.
      for (THostedRun* run : {&first, &second})
        orders.push_back(run->Done() && run->Runner.GetRunResult() ? run->Order() : "not ended");
    }
    // Comes after the inner block, so both runs are destroyed while this thread is still the main
    // one. Later tests in the process need the loading thread back in that role.
    Platform::SetMainThreadID(loader);
  });
  // The strings are written by the host thread and compared after the join, so they need no lock.
  host.join();
  EXPECT_EQ(refusal, expected);
  EXPECT_EQ(orders, (std::vector<std::string>{"js VB:vb py 12", "js VB:vb py 12"}));
}

namespace {

// Runs of selected actions of the start list:
//   Default: first, group { inner }, fail, last
class RunSelectedTest : public ProjectRunnerTest
{
protected:
  void SetUp() override
  {
    ProjectRunnerTest::SetUp();
    // The copies of the selection are made through the object format.
    TSerializationRegistry::RegisterClasses<TAppendToVariableAction, TGroupAction, TZBRaiseExceptionAction,
                                            TZBTryAction, TZBExceptAction, TZBFinallyAction, TZBEndBlockAction,
                                            TCommentAction>();
    Main = Lists()->GetStartActionList();
    First = Append(Main, "first ");
    Group = Add<TGroupAction>(Main, "group");
    Inner = Append(Group, "inner ");
    Fail = Add<TZBRaiseExceptionAction>(Main, "fail");
    Last = Append(Main, "last ");
  }

  // The run ended and the project's own lists are back as they were.
  void ExpectProjectRestored()
  {
    // The project has just the start list, so a list left over from a selection would make the
    // count two.
    EXPECT_EQ(Lists()->GetCount(), 1);
    // Compares the object and not just the id: while a selection is set up, Main's id leads to a
    // different list.
    EXPECT_EQ(Lists()->GetListByTargetID(Main->GetTargetID()), Main);
    EXPECT_EQ(Lists()->GetStartActionList(), Main);
    EXPECT_EQ(Lists()->GetListByName("Select Actions"), nullptr);
    EXPECT_EQ(Lists()->GetListByName("Select Actions and Children"), nullptr);
    // Four and not five, because inner belongs to the group.
    EXPECT_EQ(Main->GetRootAction()->GetChildActionCount(), 4);
  }

  ITargetPtr Main;
  IZBActionPtr First, Group, Inner, Fail, Last;
};

} // namespace

TEST_F(RunSelectedTest, SelectedActionsRunWithOrWithoutTheirChildrenThenTheProjectIsBack)
{
  struct TCase
  {
    // Actions run in the order given here and not in list order: {Last, First} yields "last first
    // ".
    std::vector<IZBActionPtr> Selection;
    // Without children a selected group adds nothing to ORDER, so {Group, Last} yields "last "
    // instead of "inner last ".
    bool WithChildren;
    std::string Order;
    bool Result;
    std::string ListName;
  };
  const TCase cases[] = {
    {{Group, Last}, true, "inner last ", true, "Select Actions and Children"},
    {{Group, Last}, false, "last ", true, "Select Actions"},
    {{Last, First}, false, "last first ", true, "Select Actions"},
    {{First, Fail, Last}, true, "first ", false, "Select Actions and Children"},
  };
  const auto notices = Subscribe(0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Order);
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    Channel->Clear();
    notices->StartModes.clear();
    // Statuses stay on the actions after a run, so they are reset for the checks below to show
    // what this case did.
    for (const IZBActionPtr& action : {First, Group, Inner, Fail, Last})
      action->SetActionStatus(TZBActionStatus::bsReady);

    // Calls the task directly, which arranges the next run alone. SetupDone turns false again once
    // that run has ended.
    Runner.Task->SetupForRunSelected(Main, c.Selection, c.WithChildren);
    ASSERT_TRUE(Runner.Task->SetupDone());
    RunToEnd();

    EXPECT_EQ(Order(), c.Order);
    EXPECT_EQ(Runner.GetRunResult(), c.Result);
    ASSERT_EQ(Count<TCoreBuildEndMessage>(), 1u);
    EXPECT_EQ(Channel->Of<TCoreBuildEndMessage>()[0]->BuildResult, c.Result);
    ASSERT_EQ(Count<TCoreActionListStartMessage>(), 1u);
    EXPECT_EQ(Channel->Of<TCoreActionListStartMessage>()[0]->ActionListName, c.ListName);
    // The list that runs has its own name but carries Main's id, so its records still lead back to
    // the user's list.
    EXPECT_EQ(Channel->Of<TCoreActionListStartMessage>()[0]->TargetID, Main->GetTargetID());
    EXPECT_EQ(notices->StartModes,
              std::vector<TProjectStartMode>{c.WithChildren ? TProjectStartMode::smRunSelectedActionAndChildren
                                                            : TProjectStartMode::smRunSelectedAction});
    // The copies ran for the selected actions themselves.
    EXPECT_EQ(Last->GetActionStatus(), c.Result ? TZBActionStatus::bsCompleted : TZBActionStatus::bsReady);
    EXPECT_EQ(Inner->GetActionStatus(),
              c.Order == "inner last " ? TZBActionStatus::bsCompleted : TZBActionStatus::bsReady);
    ExpectProjectRestored();
    EXPECT_FALSE(Runner.Task->SetupDone());
  }

  // The next plain run runs the start list of the real project.
  Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
  // Fail stands before Last, so a full run of the start list would otherwise end in failure after
  // "first inner ".
  Fail->SetEnabled(false);
  RunToEnd();
  EXPECT_EQ(Order(), "first inner last ");
  EXPECT_TRUE(Runner.GetRunResult());
}

TEST_F(RunSelectedTest, ASelectedTryBringsItsCatchFinallyAndEnd)
{
  // Default: first, group, fail, last, try { raise }, comment, catch { caught }, finally { finally }, end
  const auto tryAction = Add<TZBTryAction>(Main, "try");
  Add<TZBRaiseExceptionAction>(tryAction, "raise");
  Add<TCommentAction>(Main, "between");
  Append(Add<TZBExceptAction>(Main, "catch"), "caught ");
  Append(Add<TZBFinallyAction>(Main, "finally"), "finally ");
  Add<TZBEndBlockAction>(Main, "end");

  for (const bool withChildren : {true, false}) {
    SCOPED_TRACE(withChildren);
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    // Only the try action is selected. The catch, finally and end blocks are brought along, past
    // the comment that stands between them.
    Runner.Task->SetupForRunSelected(Main, {tryAction}, withChildren);
    RunToEnd();
    // Without its children the try block has nothing to catch.
    EXPECT_EQ(Order(), withChildren ? "caught finally " : "");
    EXPECT_TRUE(Runner.GetRunResult());
    EXPECT_EQ(Lists()->GetListByTargetID(Main->GetTargetID()), Main);
    // The four actions of the fixture and the five added here, which shows that the run left
    // nothing behind in the list.
    EXPECT_EQ(Main->GetRootAction()->GetChildActionCount(), 9);
  }
}

TEST_F(RunSelectedTest, ASelectionWithNothingToRunChangesNothing)
{
  Last->SetEnabled(false);
  const auto comment = Add<TCommentAction>(Main, "note");
  // One selected action is disabled and the other is a comment, so no setup is made and the
  // project keeps its own lists.
  Runner.Task->SetupForRunSelected(Main, {Last, comment}, true);
  EXPECT_FALSE(Runner.Task->SetupDone());
  EXPECT_EQ(Lists()->GetListByTargetID(Main->GetTargetID()), Main);
  EXPECT_EQ(Lists()->GetListByName("Select Actions and Children"), nullptr);

  // Without a setup, Run runs the start list.
  Fail->SetEnabled(false);
  RunToEnd();
  EXPECT_EQ(Order(), "first inner ");

  // A selection set up and never run is undone when the project task goes.
  Runner.Task->SetupForRunSelected(Main, {First}, false);
  ASSERT_TRUE(Runner.Task->SetupDone());
  // Until the selection has run or been undone, Main's id finds the list made for it and not Main.
  EXPECT_NE(Lists()->GetListByTargetID(Main->GetTargetID()), Main);
  // The fixture's runner keeps its own reference to the task. Both that one and the runner's must
  // go before the task is destroyed, and SetProject makes the runner take a new task.
  Runner.Task.reset();
  Runner.SetProject(App, Project());
  EXPECT_EQ(Lists()->GetListByTargetID(Main->GetTargetID()), Main);
  // So is one that another selection replaces.
  Runner.Task->SetupForRunSelected(Main, {First}, false);
  // The second setup first undoes the one before it. Otherwise the list made for First would be
  // taken for the project's own and be put back after the run.
  Runner.Task->SetupForRunSelected(Main, {Group}, true);
  Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
  RunToEnd();
  EXPECT_EQ(Order(), "inner ");
  EXPECT_EQ(Lists()->GetListByTargetID(Main->GetTargetID()), Main);
}

TEST_F(RunSelectedTest, AHostSelectsActionsForEveryRunUntilItSelectsNone)
{
  // Unlike a setup on the task, a selection given to the runner is kept and applied anew at each
  // Run, which is why two runs give the same result.
  Runner.SetActionsToRun(Main, {Last, Group}, true);
  for (int run = 0; run < 2; ++run) {
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    RunToEnd();
    EXPECT_EQ(Order(), "last inner ");
    EXPECT_TRUE(Runner.GetRunResult());
    ExpectProjectRestored();
  }

  // Nothing to run is the host's mistake, not a run of the start list.
  Last->SetEnabled(false);
  Runner.SetActionsToRun(Main, {Last}, false);
  Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
  // Thrown by Run itself on the calling thread, before a run begins, so there is no completion to
  // pump for.
  EXPECT_THROW(Runner.Run(), EProjectRunnerException);
  EXPECT_EQ(Order(), "");
  ExpectProjectRestored();

  // An empty selection clears the choice, and Run goes back to the start list.
  Runner.SetActionsToRun(Main, {}, false);
  Fail->SetEnabled(false);
  RunToEnd();
  EXPECT_EQ(Order(), "first inner ");
}

namespace {

// A host's runner that makes each project task itself, with the task's own
// breakpoints switch set as TaskBreaks says.
class TTaskBreakingRunner : public TProjectRunner
{
public:
  // Read when the task is made, so it has to be set before SetProject. A later change has no
  // effect on a task that already exists.
  bool TaskBreaks = false;

protected:
  std::shared_ptr<TProjectTask> CreateProjectRunnerTask(const IStepperPtr& AStepper,
                                                        const TTaskChannelPtr& AThreadReplyChannel,
                                                        const IRunCancellationTokenPtr& ACancellationToken) override
  {
    const auto task = TProjectRunner::CreateProjectRunnerTask(AStepper, AThreadReplyChannel, ACancellationToken);
    task->SetEnableBreakPoints(TaskBreaks);
    return task;
  }
};

class HostTaskTest : public ProjectHostFixture<TTaskBreakingRunner>
{};

} // namespace

TEST_F(HostTaskTest, TheRunnersSwitchHoldsOnlyWhereTheHostSetIt)
{
  const ITargetPtr main = List("Default");
  const IZBActionPtr second = Append(main, "second ");
  BreakAt(second);
  // Once set, the runner's switch stays set: the cases without it come first.
  const struct
  {
    bool TaskBreaks;
    // Unset means the host never touched the runner's switch, and then the task's own setting
    // counts. When set, it wins in both directions: task true with runner false doesn't pause,
    // task false with runner true does.
    std::optional<bool> RunnerSwitch;
    bool Pauses;
  } cases[] = {
    {true, std::nullopt, true},
    {false, std::nullopt, false},
    {true, false, false},
    {false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "task " << c.TaskBreaks << ", runner "
                                    << (c.RunnerSwitch ? std::to_string(*c.RunnerSwitch) : "unset"));
    Channel->Clear();
    // The wait below takes a count above zero as the end of this case's run, so the count of the
    // case before must go.
    Completed = 0;
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    Runner.TaskBreaks = c.TaskBreaks;
    if (c.RunnerSwitch)
      Runner.SetEnableBreakPoints(*c.RunnerSwitch);
    // Makes a new task, which picks up TaskBreaks and, where it was set, the runner's switch.
    Runner.SetProject(App, Project());
    EXPECT_EQ(Runner.GetEnableBreakPoints(), c.Pauses);

    Runner.Run();
    // Ends on whichever comes first, completion or a pause record, so a case that behaves wrongly
    // fails the check below instead of hanging.
    PumpUntil([&] { return Completed > 0 || !Channel->Of<TCoreActionBreakPointMessage>().empty(); });
    EXPECT_EQ(Completed == 0, c.Pauses);
    if (Completed == 0) {
      EXPECT_EQ(Channel->Of<TCoreActionBreakPointMessage>().back()->OriginalActionID, second->GetObjectID());
      EXPECT_EQ(Order(), "Default ");
      // Continues the paused run to its end, so that the next case starts with an idle runner.
      RunToEnd();
    }
    EXPECT_EQ(Order(), "Default second ");
  }
}
