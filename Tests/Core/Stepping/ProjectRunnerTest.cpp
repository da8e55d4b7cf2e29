#include "ProjectRunSupport.h"

#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Task.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace ProjectRunTest;

namespace {

// Keeps the notices it receives.
class TNoticeSubscriber : public TWeakReferencedObject, public virtual IProjectRunnerMessageSubscriber
{
public:
  void HandleProjectMessage(const void* AMessage) override
  {
    std::uint32_t id = 0;
    std::memcpy(&id, AMessage, sizeof id);
    std::lock_guard lock(FLock);
    Ids.push_back(id);
    if (id == TProjectCompletedMessage::ID)
      Results.push_back(static_cast<const TProjectCompletedMessage*>(AMessage)->Result);
  }
  std::vector<std::uint32_t> Received()
  {
    std::lock_guard lock(FLock);
    return Ids;
  }

  std::vector<std::uint32_t> Ids;
  std::vector<bool> Results;

private:
  std::mutex FLock;
};

// A debugging host on the test's thread drives the project.
class ProjectRunnerTest : public ProjectHostFixture<TDebuggingRunner>
{
protected:
  void TearDown() override
  {
    ProjectHostFixture::TearDown();
    for (const auto& subscriber : Subscribers)
      ProjectRunnerMessageService()->UnSubScribe(subscriber);
  }

  std::shared_ptr<TNoticeSubscriber> Subscribe(std::int32_t mask)
  {
    auto subscriber = std::make_shared<TNoticeSubscriber>();
    EXPECT_TRUE(ProjectRunnerMessageService()->SubScribe(subscriber, mask));
    Subscribers.push_back(subscriber);
    return subscriber;
  }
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
  EXPECT_EQ(Channel->IDs().front(), TCoreBuildStartMessage::ID);
  EXPECT_EQ(Channel->IDs().back(), TCoreBuildEndMessage::ID);
  EXPECT_EQ(all->Received(), (std::vector<std::uint32_t>{1281, 1282}));
  EXPECT_EQ(all->Results, std::vector<bool>{true});
  EXPECT_EQ(started->Received(), (std::vector<std::uint32_t>{1281}));
  EXPECT_EQ(none->Received(), std::vector<std::uint32_t>{});
  // The last summary: idle again.
  PumpUntil([&] { return Runner.GetState().CanRun(); });
  EXPECT_TRUE(Runner.GetState().IsStopped());

  // A second run needs no new set-up.
  RunToEnd();
  EXPECT_EQ(Order(), "B Default B Default ");
  EXPECT_EQ(Count<TCoreBuildStartMessage>(), 2u);
}

TEST_F(ProjectRunnerTest, SeveralListsAreOneBuildThatFailsWithItsFirstFailingAction)
{
  const ITargetPtr bad = FailingList("Bad");
  const ITargetPtr good = List("Good");
  const ITargetPtr worse = FailingList("Worse");
  Runner.SetTargetsToRun(App, {bad->GetTargetID(), "{not-a-list}", good->GetTargetID(), worse->GetTargetID()});
  const auto all = Subscribe(0);

  RunToEnd();

  EXPECT_EQ(Order(), "Good ");
  EXPECT_FALSE(Runner.GetRunResult());
  EXPECT_EQ(Count<TCoreBuildStartMessage>(), 1u);
  ASSERT_EQ(Count<TCoreBuildEndMessage>(), 1u);
  const TCoreBuildEndMessage* end = Channel->Of<TCoreBuildEndMessage>()[0];
  EXPECT_FALSE(end->BuildResult);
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
  EXPECT_EQ(Order(), "Default ");
  EXPECT_FALSE(Runner.GetState().CanRun() && Runner.GetState().IsRunning());
  EXPECT_TRUE(Runner.GetState().CanStepOver());

  // Step over runs the action at the breakpoint and pauses at the next one.
  Runner.DebugController()->Post(TStepper::MsgStepOver);
  PumpUntil([&] { return Order() == "Default second "; });
  PumpUntil([&] { return Runner.GetState().IsWaiting(); });

  // Stop from the pause: the run ends, and the token is clear for the next run.
  Runner.Stop();
  PumpUntil([&] { return Completed == 1; });
  EXPECT_EQ(Order(), "Default second ");
  EXPECT_FALSE(Runner.GetRunResult());
  EXPECT_EQ(Count<TCoreBuildEndMessage>(), 1u);
  EXPECT_FALSE(Runner.DebugController()->CancellationToken()->IsSignalled());

  second->ClearBreakPoint();
  Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
  RunToEnd();
  EXPECT_EQ(Order(), "Default second third ");
  EXPECT_TRUE(Runner.GetRunResult());
}

TEST_F(ProjectRunnerTest, ShuttingDownAPausedRunReturns)
{
  const ITargetPtr main = List("Default");
  BreakAt(Append(main, "second "));
  Runner.Run();
  PumpUntil([&] { return Runner.GetState().IsWaiting(); });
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
  main->GetDependencies()->Add("{deleted}", nullptr, false, true);
  Runner.Run();
  EXPECT_THROW(PumpUntil([&] { return Completed > 0; }), EDependencyNotFound);
  PumpUntil([&] { return Completed > 0; });
  EXPECT_FALSE(Runner.GetRunResult());
}

TEST(ProjectRunnerMisuseTest, InitOnceWithAWorkerStepperBeforeAnyCommand)
{
  TProjectRunner runner;
  EXPECT_THROW(runner.Run(), EProjectRunnerException);
  EXPECT_THROW(runner.Init(nullptr), EProjectRunnerException);
  runner.Init(std::make_shared<TStepper>());
  try {
    runner.Init(std::make_shared<TStepper>());
    FAIL() << "second Init accepted";
  } catch (const EProjectRunnerException& e) {
    EXPECT_EQ(std::string(e.what()), "Init can only be called once for the project runner.");
  }
  // Without a project no command is permitted.
  EXPECT_FALSE(runner.GetState().CanRun());
  runner.Run();
  runner.Pump();
  EXPECT_FALSE(runner.GetRunResult());
  runner.Shutdown();
}
