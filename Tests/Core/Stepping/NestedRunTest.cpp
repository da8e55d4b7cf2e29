#include "ProjectRunSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IncludeProjectAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ParallelActionGroupAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.RunActionListAction.h"
#include "Core/Actions/Kavlo.Core.Actions.DelayAction.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.WorkerTask.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace ProjectRunTest;

namespace {

// Projects are built in the fixture's instance, saved into a temporary
// folder, loaded back into a fresh instance and run there to their end by a
// project runner, as a host runs them.
class NestedRunTest : public ProjectFixture
{
protected:
  void TearDown() override
  {
    if (Runner)
      Runner->Shutdown();
  }

  // Saves the project under that name in the folder; its path.
  std::string Save(const std::string& name)
  {
    const std::string path = Folder.File(name);
    EXPECT_TRUE(App->SaveProject(path, true));
    return path;
  }
  // Loads the file into a new instance and runs its start list; the result.
  bool LoadAndRun(const std::string& path)
  {
    Loaded = std::make_shared<TZBApplication>(false);
    Loaded->LoadProject(path, TProjectLogMode::DontLoad, nullptr, false, nullptr);
    Loaded->SetActionMessageChannel(Channel);
    if (ListenToVariables)
      ListenToVariables();
    else
      Loaded->SetVariableMessageChannel(Variables);
    Loaded->ResetVariables();
    Channel->Clear();
    Runner = std::make_unique<TDebuggingRunner>();
    bool completed = false;
    Runner->OnCompleted = [&](TProjectRunner&) { completed = true; };
    auto stepper = std::make_shared<TStepper>();
    Runner->Init(stepper);
    if (OnOpenProject) {
      stepper->SetOnOpenProject(OnOpenProject);
      stepper->SetOnReleaseProject(OnReleaseProject);
    }
    Runner->SetProject(Loaded, Loaded->GetProject());
    Runner->Run();
    while (!completed) {
      Runner->Pump();
      if (Runner->GetState().IsWaiting())
        OnWaiting();
      if (WhileRunning)
        WhileRunning();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Runner->GetRunResult();
  }
  bool SaveAndRun() { return LoadAndRun(Save("main.qvp5")); }
  std::string Ran(const std::string& name)
  {
    return Loaded->GetProject()->GetVariables()->GetVariableValue(name).AsString();
  }
  void Define(const std::string& name, const std::string& value)
  {
    Project()->GetVariables()->AddVariable(name, "", TVariableType::btString, "", value, false, false, false, "", "");
  }
  static ITargetParameterPtr Parameter(const ITargetPtr& list, const std::string& name, const std::string& value = "")
  {
    const ITargetParameterPtr parameter = list->GetParameters()->AddNewParameter(name);
    parameter->SetParamType(TTargetParamType::paString);
    parameter->SetDefaultValue(value);
    return parameter;
  }
  std::shared_ptr<TRunActionListAction> Call(const ITargetPtr& from, const ITargetPtr& list)
  {
    auto call = Add<TRunActionListAction>(from, "call " + list->GetListName());
    call->SetActionListID(list->GetTargetID());
    return call;
  }
  static void Pass(const std::shared_ptr<TRunActionListAction>& call, const std::string& name, const std::string& value,
                   const std::string& out = "")
  {
    const ITargetParamValueListPtr values = call->GetTargetParamValueList();
    values->AddParamValue(name, value);
    values->GetParameterValueItem(values->GetCount() - 1)->SetOutVariableName(out);
  }
  std::size_t Count(const std::string& text)
  {
    const std::vector<std::string> lines = ActionLines();
    const std::vector<std::string> listLines = ListLines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), text) +
                                    std::count(listLines.begin(), listLines.end(), text));
  }

  // The project built so far saved as the included project "inc.qvp5"; the
  // fixture's instance starts a new host project.
  std::string SaveIncluded(const std::string& name = "inc.qvp5")
  {
    const std::string path = Save(name);
    ProjectFixture::SetUp();
    return path;
  }
  // An Include Project action at the end of the start list, or under parent.
  std::shared_ptr<TIncludeProjectAction> Include(const std::string& path, bool share,
                                                 const IZBActionPtr& parent = nullptr)
  {
    auto include =
      Add<TIncludeProjectAction>(parent ? parent : Lists()->GetStartActionList()->GetRootAction(), "include");
    include->ProjectFile = path;
    include->ShareHostVariableNameSpace = share;
    return include;
  }

  TTempFolder Folder;
  std::shared_ptr<TZBApplication> Loaded;
  std::unique_ptr<TProjectRunner> Runner;
  // The host's side: what it does at a pause, and how it opens and takes
  // back the projects a step into an Include Project action opens.
  std::function<void()> OnWaiting = [this] { Runner->DebugController()->Post(TStepper::MsgRun); };
  TOnOpenProject OnOpenProject;
  TOnReleaseProject OnReleaseProject;
  // Called on every turn of the wait for the run's end.
  std::function<void()> WhileRunning;
  // How the host takes the loaded instance's variable records: by default
  // the recording channel stands in for the instance's own.
  std::function<void()> ListenToVariables;
};

} // namespace

TEST_F(NestedRunTest, RunActionListPassesParametersInAndOutVariablesBack)
{
  Define("X", "hello");
  Define("OUTVAR", "");
  const ITargetPtr callee = Lists()->AddNewActionList("Callee");
  Parameter(callee, "NAME");
  Parameter(callee, "RESULT", "unset");
  Append(callee, "%NAME% ");
  auto set = Add<TSetVariableAction>(callee, "set result");
  set->VariableName = "RESULT";
  set->NewValue = "got %NAME%";
  const auto call = Call(Lists()->GetStartActionList(), callee);
  Pass(call, "NAME", "%X%");
  Pass(call, "RESULT", "", "OUTVAR");
  Append(Lists()->GetStartActionList(), "after");

  EXPECT_TRUE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "hello after");
  EXPECT_EQ(Ran("OUTVAR"), "got hello");
  EXPECT_EQ(Count("Running Action List : Callee"), 1u);
  EXPECT_EQ(Count("Out variable [OUTVAR] was set to [got hello]."), 1u);
}

TEST_F(NestedRunTest, AFailingCalledListFailsTheCallWithItsErrors)
{
  const ITargetPtr bad = FailingList("Bad");
  Call(Lists()->GetStartActionList(), bad);
  Append(Lists()->GetStartActionList(), "after");

  EXPECT_FALSE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "");
  const IZBActionPtr call =
    Loaded->GetProject()->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0);
  EXPECT_NE(call->GetErrors(), "");
  EXPECT_EQ(call->GetErrorActionDescription(), "fail Bad");
}

TEST_F(NestedRunTest, ACallStopsAtCallDepth101)
{
  // A list that calls itself runs nested, one level deeper each time, as a
  // copy: the start list runs at depth 0, so the list runs at depths 1 to
  // 100 and the call at depth 101 fails.
  const ITargetPtr recurse = Lists()->AddNewActionList("Recurse");
  Append(recurse, "x");
  Call(recurse, recurse);
  Call(Lists()->GetStartActionList(), recurse);

  EXPECT_FALSE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), std::string(100, 'x'));
  EXPECT_EQ(Count("Error: Call stack limit has been reached!"), 1u);
}

TEST_F(NestedRunTest, RunActionListRefusesMissingOrEmptyLists)
{
  const ITargetPtr empty = Lists()->AddNewActionList("Empty");
  const ITargetPtr start = Lists()->GetStartActionList();
  Add<TRunActionListAction>(start, "no list")->SetIgnoreFailure(true);
  Call(start, empty);
  Append(start, "after");
  EXPECT_FALSE(SaveAndRun());
  EXPECT_EQ(Count("No Action List selected"), 1u);

  // An empty list succeeds unless the action says otherwise.
  start->GetRootAction()->RemoveChildAction(start->GetRootAction()->GetChildAction(0));
  EXPECT_TRUE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "after");
  EXPECT_EQ(Count("Action List Has No Actions"), 1u);
  std::dynamic_pointer_cast<TRunActionListAction>(start->GetRootAction()->GetChildAction(0))->FailIfActionListEmpty =
    true;
  EXPECT_FALSE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "");
}

TEST_F(NestedRunTest, AnIncludedProjectTakesParametersAndGivesOutVariablesBack)
{
  // The included project: a variable set by a parameter, a list whose
  // parameter comes back, and a start list that must not run.
  Define("GREETING", "none");
  const ITargetPtr work = Lists()->AddNewActionList("Work");
  Parameter(work, "RESULT");
  auto set = Add<TSetVariableAction>(work, "set result");
  set->VariableName = "RESULT";
  set->NewValue = "done %GREETING%";
  Append(Lists()->GetStartActionList(), "wrong ");
  const std::string included = SaveIncluded();

  Define("X", "hello");
  Define("OUTVAR", "");
  const auto include = Include(included, false);
  include->RunActionList = "Work";
  include->LogParameters = true;
  include->GetParameters()->Add("GREETING", "%X%", "");
  include->GetParameters()->Add("RESULT", "", "OUTVAR");
  Append(Lists()->GetStartActionList(), "after");

  EXPECT_TRUE(SaveAndRun());
  EXPECT_EQ(Ran("OUTVAR"), "done hello");
  EXPECT_EQ(Ran("ORDER"), "after");
  EXPECT_EQ(Count("Including Project: " + included), 1u);
  EXPECT_EQ(Count("Out variable [OUTVAR] was set to [done hello]."), 1u);
  EXPECT_EQ(Count("Included project successfully run"), 1u);

  // An out variable whose list parameter gives back nothing fails the
  // action, although the included run succeeded.
  include->GetParameters()->Add("NOTAPARAMETER", "", "OUTVAR");
  EXPECT_FALSE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "");
  EXPECT_EQ(Count("Unable to set out variable [OUTVAR]. [NOTAPARAMETER] does not exist in [Work] namespace."), 1u);

  // A list the included project lacks.
  include->RunActionList = "Nope";
  EXPECT_FALSE(SaveAndRun());
  EXPECT_EQ(Count("Action List [Nope] not found in project"), 1u);
}

TEST_F(NestedRunTest, AnIncludedProjectsMessagesHideSecretParametersAndOutVariables)
{
  Define("GREETING", "none");
  const ITargetPtr work = Lists()->AddNewActionList("Work");
  Parameter(work, "RESULT");
  auto set = Add<TSetVariableAction>(work, "set result");
  set->VariableName = "RESULT";
  set->NewValue = "got %GREETING%";
  const std::string included = SaveIncluded();

  Project()->GetVariables()->AddVariable("PW", "", TVariableType::btPassword, "", "s3cret", false, false, false, "",
                                         "");
  Project()->GetVariables()->AddVariable("OUTPW", "", TVariableType::btPassword, "", "", false, false, false, "", "");
  const auto include = Include(included, false);
  include->RunActionList = "Work";
  include->LogParameters = true;
  include->GetParameters()->Add("GREETING", "<%PW%>", ""); // reads a password
  include->GetParameters()->Add("RESULT", "", "OUTPW");    // comes back into a password

  EXPECT_TRUE(SaveAndRun());
  EXPECT_EQ(Ran("OUTPW"), "got <s3cret>");
  EXPECT_EQ(Count("[GREETING] set to [****]"), 1u);
  EXPECT_EQ(Count("[RESULT] set to []"), 1u);
  EXPECT_EQ(Count("Out variable [OUTPW] was set to [****]."), 1u);
}

TEST_F(NestedRunTest, ASharingIncludedProjectSeesTheHostAndMergesItsCountersAndVariables)
{
  const ITargetPtr start = Lists()->GetStartActionList();
  Append(start, "inc ");
  auto broken = Add<TSetVariableAction>(start, "set undefined");
  broken->VariableName = "UNDEFINED";
  broken->NewValue = "x";
  broken->SetIgnoreFailure(true);
  auto define = Add<TZBDefineVariableAction>(start, "define");
  define->ZBVariable = "NEWVAR";
  define->DefaultValue = "made inside";
  define->BasicType = TVariableType::btString;
  const std::string included = SaveIncluded();

  Include(included, true);
  Append(Lists()->GetStartActionList(), "after");

  EXPECT_TRUE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "inc after");
  EXPECT_EQ(Ran("ERRORCOUNT"), "1");
  EXPECT_EQ(Ran("IGNOREDERRORS"), "1");
  EXPECT_EQ(Ran("NEWVAR"), "made inside");
}

TEST_F(NestedRunTest, AStopOrTerminateInsideAnIncludedProjectEndsTheHostRunAsTheIncludeActionSays)
{
  // How the included run ends: a host command while its delay waits, or a
  // Stop Run action of its own.
  enum class TEnd { StopCommand, TerminateCommand, StopRunSucceeding, StopRunFailing };
  // Where the included run runs: included by the host's list, by a project
  // the host includes, or in a branch of an async group of the host's list;
  // or where it ends: in a list its start list calls.
  enum class TWhere { Host, TwoLevelsDown, AsyncBranch, CalledList };
  struct TCase
  {
    const char* Name;
    TEnd End;
    TWhere Where;
    bool IgnoreFailure; // of the host's Include Project action
    bool Result;
    const char* Order;
    const char* Report; // each include action's line about the included run
  };
  const TCase cases[] = {
    {"stop", TEnd::StopCommand, TWhere::Host, false, false, "", "Included project reported a failure"},
    {"stop, failure ignored", TEnd::StopCommand, TWhere::Host, true, false, "", "Included project reported a failure"},
    {"terminate", TEnd::TerminateCommand, TWhere::Host, false, false, "", "Included project was terminated"},
    {"terminate, failure ignored", TEnd::TerminateCommand, TWhere::Host, true, true, "after",
     "Included project was terminated"},
    {"stop run succeeding", TEnd::StopRunSucceeding, TWhere::Host, false, true, "",
     "Included project successfully run"},
    {"stop run failing", TEnd::StopRunFailing, TWhere::Host, false, false, "", "Included project reported a failure"},
    {"stop two levels down", TEnd::StopCommand, TWhere::TwoLevelsDown, false, false, "",
     "Included project reported a failure"},
    {"terminate two levels down", TEnd::TerminateCommand, TWhere::TwoLevelsDown, false, false, "",
     "Included project was terminated"},
    {"terminate two levels down, failure ignored", TEnd::TerminateCommand, TWhere::TwoLevelsDown, true, true, "after",
     "Included project was terminated"},
    {"stop in an async branch", TEnd::StopCommand, TWhere::AsyncBranch, false, false, "",
     "Included project reported a failure"},
    {"terminate in an async branch", TEnd::TerminateCommand, TWhere::AsyncBranch, false, false, "",
     "Included project was terminated"},
    {"stop in a called list", TEnd::StopCommand, TWhere::CalledList, false, false, "",
     "Included project reported a failure"},
    {"terminate in a called list", TEnd::TerminateCommand, TWhere::CalledList, false, false, "",
     "Included project was terminated"},
    {"terminate in a called list, failure ignored", TEnd::TerminateCommand, TWhere::CalledList, true, true, "after",
     "Included project was terminated"},
    {"stop run succeeding in a called list", TEnd::StopRunSucceeding, TWhere::CalledList, false, true, "",
     "Included project successfully run"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const bool command = c.End == TEnd::StopCommand || c.End == TEnd::TerminateCommand;
    ProjectFixture::SetUp();
    const ITargetPtr start = Lists()->GetStartActionList();
    const ITargetPtr inner = c.Where == TWhere::CalledList ? Lists()->AddNewActionList("Work") : start;
    if (command) {
      Add<TZBDelayAction>(inner, "wait inside")->Delay = 3600000;
    } else {
      Add<TZBStopBuildAction>(inner, "stop inside")->SetBuildResult(c.End == TEnd::StopRunSucceeding);
    }
    if (inner != start)
      Call(start, inner);
    Append(start, "inc ");
    // A stopped or terminated action is not retried: each include may try again.
    const auto retrying = [&](const std::shared_ptr<TIncludeProjectAction>& include) {
      if (command) {
        include->SetMaxRetryAttempts(1);
        include->SetRtryPauseInterval(0);
      }
      return include;
    };
    std::vector<std::string> included{SaveIncluded(c.Where == TWhere::TwoLevelsDown ? "inner.qvp5" : "inc.qvp5")};
    if (c.Where == TWhere::TwoLevelsDown) {
      retrying(Include(included.back(), true));
      included.push_back(SaveIncluded("inc.qvp5"));
    }
    const IZBActionPtr parent = c.Where == TWhere::AsyncBranch
      ? IZBActionPtr(Add<TZBParallelGroupAction>(Lists()->GetStartActionList(), "group"))
      : Lists()->GetStartActionList()->GetRootAction();
    retrying(Include(included.back(), true, parent))->SetIgnoreFailure(c.IgnoreFailure);
    Append(Lists()->GetStartActionList(), "after");

    // One command for each included delay that waits (it posts its first
    // progress just before): a retried include would wait again.
    int sent = 0;
    WhileRunning = [&] {
      if (!command)
        return;
      int waiting = 0;
      for (const TCoreActionProgressMessage* record : Channel->Of<TCoreActionProgressMessage>())
        waiting += record->Progress == 0 ? 1 : 0;
      if (waiting <= sent)
        return;
      if (c.End == TEnd::StopCommand && Runner->GetState().CanStop()) {
        ++sent;
        Runner->Stop();
      } else if (c.End == TEnd::TerminateCommand && Runner->GetState().CanTerminateAction()) {
        ++sent;
        Runner->TerminateAction();
      }
    };
    EXPECT_EQ(SaveAndRun(), c.Result);
    EXPECT_EQ(sent, command ? 1 : 0);
    EXPECT_EQ(Ran("ORDER"), c.Order);
    EXPECT_EQ(Count(c.Report), included.size());
    for (const std::string& path : included)
      EXPECT_EQ(Count("Including Project: " + path), 1u) << path;
    if (c.End == TEnd::TerminateCommand) {
      EXPECT_EQ(Count("Action Terminated by user"), 1u);
      EXPECT_EQ(Count("Included project reported a failure"), 0u);
    }
    if (c.Where == TWhere::AsyncBranch) {
      // The branch failed, and the group with it, naming what failed there.
      const IZBActionPtr group =
        Loaded->GetProject()->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0);
      EXPECT_EQ(group->GetActionStatus(), TZBActionStatus::bsError);
      EXPECT_EQ(group->GetErrorActionDescription(), "wait inside");
    }
    Runner->Shutdown();
    Runner.reset();
  }
}

TEST_F(NestedRunTest, AProjectCannotIncludeItselfUnderAnyName)
{
  const std::string main = Folder.File("main.qvp5");
  std::filesystem::create_directory(Folder.File("sub"));
  std::filesystem::create_symlink(main, Folder.File("link.qvp5"));
  const auto include = Include("", true);
  Append(Lists()->GetStartActionList(), "after");
  for (const std::string& form :
       {main, Folder.File("sub/../main.qvp5"), Folder.File("./main.qvp5"), Folder.File("link.qvp5"),
        std::string("main.qvp5"), std::string("sub/../main.qvp5")}) {
    include->ProjectFile = form;
    EXPECT_FALSE(SaveAndRun()) << form;
    EXPECT_EQ(Ran("ORDER"), "") << form;
    EXPECT_EQ(Count("Recursion detected, a project cannot include itself. Use Run Action List to run a different "
                    "target."),
              1u)
      << form;
  }
}

TEST_F(NestedRunTest, ARelativeIncludedProjectIsFoundBesideTheProjectThatNamesIt)
{
  // main.qvp5 includes sub/mid.qvp5, which includes ./leaf.qvp5 beside
  // itself; the current folder is elsewhere.
  std::filesystem::create_directory(Folder.File("sub"));
  Append(Lists()->GetStartActionList(), "leaf ");
  const std::string leaf = SaveIncluded("sub/leaf.qvp5");
  Append(Lists()->GetStartActionList(), "mid ");
  Include("./leaf.qvp5", true);
  const std::string mid = SaveIncluded("sub/mid.qvp5");
  const auto include = Include("sub/mid.qvp5", true);
  Append(Lists()->GetStartActionList(), "after");

  EXPECT_TRUE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "mid leaf after");
  EXPECT_EQ(Count("Including Project: " + mid), 1u);
  EXPECT_EQ(Count("Including Project: " + leaf), 1u);
  EXPECT_EQ(include->GetProjectFileName(), mid);
}

TEST_F(NestedRunTest, SteppingIntoAnIncludedProjectOpensItThroughTheHostAndRestoresItsIDs)
{
  Append(Lists()->GetStartActionList(), "inc ");
  const std::string listID = Lists()->GetStartActionList()->GetTargetID();
  const std::string included = SaveIncluded();
  BreakAt(Include(included, true));
  Append(Lists()->GetStartActionList(), "after");

  IZBApplicationInstancePtr opened;
  int released = 0;
  OnOpenProject = [&](const std::string& file, const IZBApplicationInstancePtr& parent, bool, bool hook) {
    opened = NewApplicationInstance(false);
    opened->LoadProject(file, TProjectLogMode::DontLoad, parent, hook, nullptr);
    return opened;
  };
  OnReleaseProject = [&](const std::string& file, const std::string&) {
    EXPECT_EQ(file, included);
    ++released;
    return false;
  };
  // Step into the Include Project action at its breakpoint; once the
  // included project is open, run.
  bool steppedInto = false;
  OnWaiting = [&] {
    if (!steppedInto) {
      steppedInto = true;
      Runner->DebugController()->Post(TStepper::MsgStepInto);
    } else if (opened) {
      Runner->DebugController()->Post(TStepper::MsgRun);
    }
  };

  EXPECT_TRUE(SaveAndRun());
  EXPECT_EQ(Ran("ORDER"), "inc after");
  ASSERT_TRUE(opened);
  EXPECT_EQ(released, 1);
  // Not taken back: the instance has its own IDs again and no parent.
  const ITargetPtr list = opened->GetProject()->GetActionLists()->GetStartActionList();
  EXPECT_EQ(list->GetTargetID(), listID);
  EXPECT_FALSE(list->GetIsIncluded());
  EXPECT_EQ(opened->GetParent(), nullptr);
}

TEST_F(NestedRunTest, AVariableTheRunDefinedIsSeenInTheRunButNeverSaved)
{
  // Defined by the run itself, and by a project it includes sharing its
  // variables.
  const auto define = [this](const std::string& name, const std::string& value) {
    auto action = Add<TZBDefineVariableAction>(Lists()->GetStartActionList(), "define " + name);
    action->ZBVariable = name;
    action->DefaultValue = value;
    action->FailIfAlreadyDefined = true;
  };
  define("INCV", "inc");
  const std::string included = SaveIncluded();
  define("RT", "rt");
  Include(included, true);
  Define("SEEN", "");
  auto read = Add<TSetVariableAction>(Lists()->GetStartActionList(), "read");
  read->VariableName = "SEEN";
  read->NewValue = "[%RT%] [%INCV%]";
  const std::string path = Save("main.qvp5");

  // The host runs the project and saves it; the saved file loads without
  // the variable and runs again.
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(LoadAndRun(path));
    EXPECT_EQ(Ran("SEEN"), "[rt] [inc]");
    ASSERT_TRUE(Loaded->SaveProject(path, true));
    auto reloaded = std::make_shared<TZBApplication>(false);
    reloaded->LoadProject(path, TProjectLogMode::DontLoad, nullptr, false, nullptr);
    const IVariableNameSpacePtr saved = reloaded->GetProject()->GetVariables();
    EXPECT_FALSE(saved->ContainsVariable("RT"));
    EXPECT_FALSE(saved->ContainsVariable("INCV"));
    EXPECT_TRUE(saved->ContainsVariable("SEEN"));
  }
  // Reset for the next run, the instance drops what the last run defined.
  Loaded->ResetVariables();
  const IVariableNameSpacePtr variables = Loaded->GetProject()->GetVariables();
  EXPECT_FALSE(variables->ContainsVariable("RT"));
  EXPECT_FALSE(variables->ContainsVariable("INCV"));
  EXPECT_TRUE(variables->ContainsVariable("SEEN"));
}

TEST_F(NestedRunTest, VariableRecordsOfIncludedProjectsCarryTheirChainOfProjectIDs)
{
  // The root includes a child, the child a grandchild; each sets a variable
  // of its own. A host listening to the root's channel tells by the
  // record's project IDs where a change came from.
  struct TCase
  {
    bool ShareChild;
    bool ShareGrandchild;
    const char* Child;      // the child's records: R root, C child, G grandchild
    const char* Grandchild; // the grandchild's records
  };
  const TCase cases[] = {
    {true, true, "R,C", "R,C,G"},
    {true, false, "R,C", "G"},
    {false, true, "C", "C,G"},
    {false, false, "C", "G"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Child) + " / " + c.Grandchild);
    const auto setOwn = [this](const char* name) {
      Define(name, "");
      auto set = Add<TSetVariableAction>(Lists()->GetStartActionList(), "set " + std::string(name));
      set->VariableName = name;
      set->NewValue = "changed";
    };
    setOwn("GRANDV");
    const std::string grandchildID = Project()->GetProjectID();
    const std::string grandchild = SaveIncluded("grand.qvp5");
    setOwn("CHILDV");
    Include(grandchild, c.ShareGrandchild);
    const std::string childID = Project()->GetProjectID();
    const std::string child = SaveIncluded("inc.qvp5");
    Include(child, c.ShareChild);
    const std::string path = Save("main.qvp5");

    std::vector<std::pair<std::string, std::string>> records; // name, project IDs
    TMessageTarget target;
    target.RegisterHandler<TCoreVariableChangeMessage>(TCoreVariableChangeMessage::ID,
                                                       [&](const TCoreVariableChangeMessage& record) {
                                                         if (!record.IsReset)
                                                           records.emplace_back(record.Name, record.ProjectID);
                                                       });
    const IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateUIDispatcher();
    dispatcher->SetTarget(&target);
    ListenToVariables = [&] { Loaded->GetVariableMessageChannel()->Subscribe(dispatcher); };
    ASSERT_TRUE(LoadAndRun(path));
    const std::string rootID = Loaded->GetProject()->GetProjectID();
    const auto seen = [&](const std::string& name) {
      for (const auto& [recorded, ids] : records)
        if (recorded == name)
          return true;
      return false;
    };
    for (int turn = 0; turn < 5000 && !(seen("CHILDV") && seen("GRANDV")); ++turn) {
      Runner->Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Loaded->GetVariableMessageChannel()->UnSubscribe(dispatcher);
    const auto chain = [&](const std::string& letters) {
      std::string ids;
      for (const char letter : letters)
        if (letter != ',')
          ids += (ids.empty() ? "" : ",") + (letter == 'R' ? rootID : letter == 'C' ? childID : grandchildID);
      return ids;
    };
    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& record : records)
      if (record.first == "CHILDV" || record.first == "GRANDV")
        changes.push_back(record);
    EXPECT_EQ(
      changes,
      (std::vector<std::pair<std::string, std::string>>{{"CHILDV", chain(c.Child)}, {"GRANDV", chain(c.Grandchild)}}));
    ListenToVariables = nullptr;
    ProjectFixture::SetUp();
  }
}
