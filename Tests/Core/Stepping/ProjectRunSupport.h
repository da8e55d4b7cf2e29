#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitActionListAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TryExceptFinallyActions.h"
#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Task.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Support/CoreEnvironment.h"
#include "Support/RecordingChannel.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ProjectRunTest {

using namespace Kavlo;
using namespace Kavlo::Testing;

// A new project in a real application instance whose action records land
// in a recording channel. Lists are built of the built-in actions: each
// list appends its name to the variable ORDER, so ORDER tells which lists
// ran in which order.
class ProjectFixture : public testing::Test
{
protected:
  void SetUp() override
  {
    InitCore();
    App->NewProject();
    App->SetActionMessageChannel(Channel);
    App->SetVariableMessageChannel(Variables);
    Project()->GetVariables()->AddVariable("ORDER", "", TVariableType::btString, "", "", false, false, false, "", "");
    for (const char* name : {"ERRORCOUNT", "QVRUNERRORS", "IGNOREDERRORS", "QVIGNOREDRUNERRORS"})
      Project()->GetVariables()->AddVariable(name, "", TVariableType::btInteger, "", "0", false, false, false, "", "");
  }

  IZBProjectPtr Project() { return App->GetProject(); }
  ITargetCollectionPtr Lists() { return Project()->GetActionLists(); }

  // A list whose one action appends its name (and a separator) to ORDER.
  ITargetPtr List(const std::string& name)
  {
    const ITargetPtr list = name == "Default" ? Lists()->GetStartActionList() : Lists()->AddNewActionList(name);
    Append(list, name + " ");
    return list;
  }
  // An action under the parent (or at the top of the list).
  template <class T>
  std::shared_ptr<T> Add(const IZBActionPtr& parent, const std::string& description)
  {
    auto action = std::make_shared<T>();
    action->SetRootObject(std::dynamic_pointer_cast<ISerializable>(Project()));
    action->SetDescription(description);
    action->SetParent(parent);
    return action;
  }
  template <class T>
  std::shared_ptr<T> Add(const ITargetPtr& list, const std::string& description)
  {
    return Add<T>(list->GetRootAction(), description);
  }
  // An action appending the text to ORDER, under the parent or in the list.
  template <class TParent>
  std::shared_ptr<TAppendToVariableAction> Append(const TParent& parent, const std::string& text)
  {
    auto action = Add<TAppendToVariableAction>(parent, "append " + text);
    action->VariableName = "ORDER";
    action->NewValue = text;
    return action;
  }
  // A list whose first action fails the list.
  ITargetPtr FailingList(const std::string& name)
  {
    const ITargetPtr list = Lists()->AddNewActionList(name);
    Add<TZBRaiseExceptionAction>(list, "fail " + name);
    Append(list, name + " ");
    return list;
  }
  static ITargetDependencyPtr Depend(const ITargetPtr& list, const ITargetPtr& on)
  {
    list->GetDependencies()->Add(on->GetTargetID(), nullptr, false, true);
    return list->GetDependencies()->GetItem(list->GetDependencies()->GetCount() - 1);
  }
  static void BreakAt(const IZBActionPtr& action)
  {
    auto breakPoint = std::make_shared<TActionBreakPoint>();
    breakPoint->SetActionID(action->GetObjectID());
    action->AssignBreakPoint(breakPoint);
  }
  std::string Order() { return Project()->GetVariables()->GetVariableValue("ORDER").AsString(); }
  std::string Variable(const std::string& name) { return Project()->GetVariables()->GetVariableValue(name).AsString(); }

  // The texts of the action log lines and of the list-level lines.
  std::vector<std::string> ActionLines()
  {
    std::vector<std::string> lines;
    for (const TCoreActionStatusMessage* record : Channel->Of<TCoreActionStatusMessage>())
      lines.push_back(record->MessageText);
    return lines;
  }
  std::vector<std::string> ListLines()
  {
    std::vector<std::string> lines;
    for (const TCoreTargetStatusMessage* record : Channel->Of<TCoreTargetStatusMessage>())
      lines.push_back(record->MessageText);
    return lines;
  }
  bool HasActionLine(const std::string& text)
  {
    const std::vector<std::string> lines = ActionLines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  std::shared_ptr<TZBApplication> App = std::make_shared<TZBApplication>(false);
  std::shared_ptr<TRecordingChannel> Channel = std::make_shared<TRecordingChannel>();
  std::shared_ptr<TRecordingChannel> Variables = std::make_shared<TRecordingChannel>();
};

// A host that debugs: its runs honour breakpoints, and it keeps the project
// task.
class TDebuggingRunner : public TProjectRunner
{
public:
  TDebuggingRunner() { SetEnableBreakPoints(true); }

  std::shared_ptr<TProjectTask> Task;

protected:
  std::shared_ptr<TProjectTask> CreateProjectRunnerTask(const IStepperPtr& AStepper,
                                                        const TTaskChannelPtr& AThreadReplyChannel,
                                                        const IRunCancellationTokenPtr& ACancellationToken) override
  {
    Task = TProjectRunner::CreateProjectRunnerTask(AStepper, AThreadReplyChannel, ACancellationToken);
    return Task;
  }
};

// A host on the test's thread drives the project through a project runner
// of type TRunner.
template <class TRunner = TProjectRunner>
class ProjectHostFixture : public ProjectFixture
{
protected:
  void SetUp() override
  {
    ProjectFixture::SetUp();
    Runner.OnCompleted = [this](TProjectRunner&) { ++Completed; };
    Runner.Init(Stepper);
    Runner.SetProject(App, Project());
  }
  void TearDown() override { Runner.Shutdown(); }

  // Pumps the host's side until the condition holds (no limit a test asserts on).
  void PumpUntil(const std::function<bool()>& condition)
  {
    while (!condition()) {
      Runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void RunToEnd()
  {
    const int before = Completed;
    Runner.Run();
    PumpUntil([&] { return Completed > before; });
  }

  // Loads the sample project of Tests/Fixtures/Projects for the runner.
  void LoadSample(const std::string& fileName)
  {
    ASSERT_TRUE(App->LoadProject(Kavlo::Testing::FixturePath("Projects/") + fileName, TProjectLogMode::DontLoad,
                                 nullptr, false, nullptr));
    Runner.SetProject(App, Project());
  }
  // Runs the named action list to its end; the run's result.
  bool RunList(const std::string& name)
  {
    Runner.SetTargetsToRun(App, {Lists()->GetListByName(name)->GetTargetID()});
    RunToEnd();
    return Runner.GetRunResult();
  }

  std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>();
  TRunner Runner;
  int Completed = 0;
};

} // namespace ProjectRunTest
