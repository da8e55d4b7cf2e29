/*
 * Drives a target runner through a list of scripted actions with a fake project, fake script
 * engines and a recording channel in place of the real surroundings. The fixture's SetUp wires
 * these together. A test then adds actions under the list's root, runs the list on the calling
 * thread and reads back what happened from the recorded messages and the project's variables. The
 * fake stepper shares nothing with the fixture and serves code that needs a stepper only for its
 * token and mode.
 */
#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitActionListAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TryExceptFinallyActions.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/ProjectTestSupport.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"
#include "Support/FakeProject.h"
#include "Support/FakeScriptEngineProvider.h"
#include "Support/RecordingChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace RunnerTest {

using namespace Kavlo;
using namespace Kavlo::Testing;

// An action whose attempts answer a list of results (the last one repeats)
// and may run a step of their own.
class TStepAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The static local makes registration happen once, on the first call; later calls return the
    // same reference.
    static const TClassMeta& meta = TClassBuilder<TStepAction>("TStepAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }

  bool Execute() override
  {
    // Counted before Step runs, so a Step reading Attempts sees 1 on the first attempt, and an
    // attempt whose Step throws is counted too.
    ++Attempts;
    // Step comes before the result is read, so it can change Results and decide the outcome of
    // this same attempt.
    if (Step)
      Step(*this);
    // Results must never be empty here, as front() needs an element. With {false, true} the first
    // attempt returns false and drops it, the second returns true, and so does every later one
    // because the last entry stays.
    const bool result = Results.front();
    if (Results.size() > 1)
      Results.pop_front();
    return result;
  }
  std::string GetActionName() override { return "Step"; }
  TZBActionType GetActionType() override { return Type; }

  TZBActionType Type = TZBActionType::atStandardAction;

  std::deque<bool> Results{true};
  std::function<void(TStepAction&)> Step;
  // Only this counter is atomic; Results, Step and Type are plain members, so set them before the
  // run starts.
  std::atomic<int> Attempts = 0; // read by tests on another thread
};

// Registered before the tests read lists naming it.
[[maybe_unused]] inline const TClassMeta& StepActionDeclared = TStepAction::ClassMeta();

// A list of one runner: the project, its list, a recording action channel
// and the fake script engines.
class RunnerFixture : public testing::Test
{
protected:
  void SetUp() override
  {
    ProjectTest::RegisterProjectTypes();
    TFakeScriptEngineProvider::Install(Provider);
    List->SetProject(Project);
    Runner = MakeRunner(List);
    for (const char* name : {"ERRORCOUNT", "QVRUNERRORS", "IGNOREDERRORS", "QVIGNOREDRUNERRORS"})
      Define(name, TVariableType::btInteger, "0");
    // A condition's text says what it evaluates to.
    Provider->Scripts.On("Condition", [](IZBActionScript& script, Platform::Variant& result) {
      // Throwing from the handler lets a test cover a condition that fails instead of answering.
      if (script.GetScript() == "raise")
        throw Exception("condition broke");
      // The match is exact and case-sensitive: "true" gives true, while "True", "1" or an empty
      // text gives false.
      result = Platform::Variant(script.GetScript() == "true");
    });
  }
  // Takes back the provider SetUp installed, so it does not stay in place after this test.
  void TearDown() override { TFakeScriptEngineProvider::Install(nullptr); }

  // Leaves the Runner member alone, so a test can make further runners for other lists. They all
  // share Project and Channel, and their messages mix in one record.
  std::shared_ptr<TTargetRunner> MakeRunner(const ITargetPtr& list)
  {
    auto runner = std::make_shared<TTargetRunner>(list->GetParameters());
    runner->SetProject(Project);
    runner->SetTarget(list);
    runner->SetMessageChannels(Channel, nullptr);
    return runner;
  }

  template <class T = TStepAction>
  std::shared_ptr<T> Add(const IZBActionPtr& parent, const std::string& description)
  {
    auto action = std::make_shared<T>();
    action->SetRootObject(Project);
    action->SetDescription(description);
    // With no pause, an action that is retried does not slow the test down.
    action->SetRtryPauseInterval(0);
    action->SetParent(parent);
    return action;
  }
  template <class T = TStepAction>
  std::shared_ptr<T> Add(const std::string& description)
  {
    return Add<T>(Root(), description);
  }
  IZBActionPtr Root() { return List->GetRootAction(); }
  void Define(const std::string& name, TVariableType type, const std::string& value)
  {
    // The qualification is needed: the fixture's own Add templates would hide the namespace
    // function of that name.
    Kavlo::Testing::Add(Project->Variables, name, type, value);
  }

  // Runs the list to its end; the run result.
  bool Run()
  {
    Runner->ProcessCommands(nullptr, TSteppingMode::None, nullptr);
    return Runner->GetRunResult();
  }

  // The action log lines, "description: text".
  std::vector<std::string> Lines()
  {
    std::vector<std::string> lines;
    for (const TCoreActionStatusMessage* record : Channel->Of<TCoreActionStatusMessage>()) {
      // The lookup covers List only; an action it cannot find is shown by its raw ID.
      const IZBActionPtr action = List->FindActionByID(record->ActionID);
      lines.push_back((action ? action->GetDescription() : record->ActionID) + ": " + record->MessageText);
    }
    return lines;
  }
  // The descriptions of the actions that executed (status records of start), in order.
  std::vector<std::string> Started()
  {
    std::vector<std::string> started;
    // The description comes from the message itself, so unlike Lines this needs no lookup in List.
    for (const TCoreActionStartMessage* record : Channel->Of<TCoreActionStartMessage>())
      started.push_back(record->ActionDescription);
    return started;
  }
  std::string Variable(const std::string& name) { return Project->Variables->GetVariableValue(name).AsString(); }

  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TTarget> List = std::make_shared<TTarget>();
  std::shared_ptr<TRecordingChannel> Channel = std::make_shared<TRecordingChannel>();
  std::shared_ptr<TFakeScriptEngineProvider> Provider = std::make_shared<TFakeScriptEngineProvider>();
  // Null until SetUp has run, so a derived fixture that overrides SetUp must call this one before
  // using it. Declared last, it is released first, while the fixture still holds the objects it
  // was given.
  std::shared_ptr<TTargetRunner> Runner;
};

} // namespace RunnerTest

namespace RunnerTest {

// A stepper that only answers the run engine's side: its cancellation token
// and step mode.
class TFakeStepper : public TWeakReferencedObject, public virtual IStepper
{
public:
  // Each GetCancellationToken call hands out this same object, so a test that cancels it through
  // the member is seen by whoever fetched it earlier.
  std::shared_ptr<TRunCancellationToken> Token = std::make_shared<TRunCancellationToken>();
  TSteppingMode Mode = TSteppingMode::None;

  // The target is dropped, which is why TargetCount stays 0 and PeekTarget and PopTarget answer
  // null even after a push.
  void PushTarget(const IStepperTargetPtr&) override {}
  void UpdateStackTarget(bool, bool, bool, bool, bool, const std::string&, const std::string&) override {}
  void ProcessCommands(const IStepperTargetPtr&, TSteppingMode, const IZBActionPtr&) override {}
  IStepperTargetPtr PopTarget() override { return nullptr; }
  IStepperTargetPtr PeekTarget() override { return nullptr; }
  int TargetCount() override { return 0; }
  void Init(const IStepperTargetPtr&) override {}
  void TargetUpdated() override {}
  void Reset() override {}
  IRunCancellationTokenPtr GetCancellationToken() override { return Token; }
  bool OpenProject(IZBApplicationInstancePtr&, const std::string&, const IZBApplicationInstancePtr&, bool,
                   bool) override
  {
    // Reports failure and leaves the caller's instance reference unassigned.
    return false;
  }
  bool ReleaseProject(const IZBApplicationInstancePtr&, const IZBApplicationInstancePtr&) override { return false; }
  void ProjectReady(const IZBApplicationInstancePtr&) override {}
  TSteppingMode GetStepMode() override { return Mode; }
  TOnOpenProject GetOnOpenProject() override { return {}; }
  void SetOnOpenProject(const TOnOpenProject&) override {}
  TOnReleaseProject GetOnReleaseProject() override { return {}; }
  void SetOnReleaseProject(const TOnReleaseProject&) override {}
  TOnProjectReady GetOnProjectReady() override { return {}; }
  void SetOnProjectReady(const TOnProjectReady&) override {}
  // Runs the method at once on the calling thread, so its effects are complete on return and its
  // exceptions reach the caller.
  void InternalSync(const std::function<void()>& method) override { method(); }
};

} // namespace RunnerTest
