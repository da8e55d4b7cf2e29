// Package-defined actions run in a project: the four script flows, the
// native flows, the texts of what fails, and definition scripts under a
// debugger.
#include "UserActionTestSupport.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Support/RecordingDebugger.h"
#include "Support/ScopedEnvironment.h"
#include "Support/ValidationErrorReaders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <thread>
#include <tuple>

namespace UserActionTest {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Tests build a list, run it by name and then look at what the run left behind: project variables,
// the order in which appended children ran, the status of actions and the logged lines.
class UserActionRunTest : public UserActionFixture
{
protected:
  ITargetPtr NewList(const std::string& name) { return Lists()->AddNewActionList(name); }

  // Counts the runs within one test, so that each gets a list name of its own and the trace of its
  // child cannot be taken for that of an earlier run.
  int Runs = 0;

  // The type IDs of one language's standard, decision, program and
  // iterator actions.
  struct TFlowTypes
  {
    // Passing the IDs as a group lets the same list be built for JavaScript and for Python
    // definitions, with the same results expected apart from the text that is said.
    std::string Say, Check, Run, Each;
  };

  // A list of every script flow runs to its end: the standard action says
  // its text (as said), the decision skips or runs its child, the program
  // runs captured and live, the iterator walks its items.
  void RunsEveryScriptFlow(const TFlowTypes& types, const std::string& said)
  {
    const ITargetPtr list = NewList("All");
    AddUserAction(list, types.Say, {{"Text", "hi"}});
    // The child appended to this action would add "skipped " to the order, so the order checked
    // below shows whether it was wrongly run.
    const auto skipped = AddUserAction(list, types.Check, {{"Answer", "false"}});
    Append(skipped, "skipped ");
    const auto decided = AddUserAction(list, types.Check, {{"Answer", "true"}});
    Append(decided, "decided ");
    AddUserAction(list, types.Run, {{"Words", "one two"}});
    AddUserAction(list, types.Run, {{"Words", "three"}, {"Live", "true"}});
    const auto each = AddUserAction(list, types.Each, {{"Items", "a,b,c"}});
    // The variable is expanded anew for each turn of the loop, so the child leaves a different
    // trace for each item.
    Append(each, "%ITEM% ");

    ASSERT_TRUE(RunList("All")) << testing::PrintToString(ActionLines());
    EXPECT_EQ(Variable("SAID"), said);
    EXPECT_EQ(skipped->GetActionStatus(), TZBActionStatus::bsCompletedSkipped);
    EXPECT_NE(decided->GetActionStatus(), TZBActionStatus::bsCompletedSkipped);
    // The first decision answers false and adds nothing, the second lets its child add "decided ",
    // and the loop adds "a ", "b " and "c " from the items "a,b,c".
    EXPECT_EQ(Order(), "decided a b c ");
    const std::string output = Variable("OUT");
    // Both programs write to the same variable, one captured and one live, so the two texts are
    // searched for and the whole value is not compared.
    EXPECT_NE(output.find("one two"), std::string::npos) << output;
    EXPECT_NE(output.find("three"), std::string::npos) << output;
    EXPECT_EQ(Variable("RESULT"), "ok 0");
    EXPECT_TRUE(HasActionLine("Iterator initialised with 3 items"));
  }
};

TEST_F(UserActionRunTest, AProjectUsingEveryScriptFlowRunsToTheEnd)
{
  RunsEveryScriptFlow({TypeID::Say, TypeID::Check, TypeID::Run, TypeID::Each}, "hi");
}

TEST_F(UserActionRunTest, PythonDefinitionsRunEveryScriptFlow)
{
  // The Python say action shouts through its action's common script.
  RunsEveryScriptFlow({TypeID::PySay, TypeID::PyCheck, TypeID::PyRun, TypeID::PyEach}, "HI");
}

// A plain false answer fails the action without an error line of its own, while an exception is
// logged with the event's name, the Python error and the line. The second script raises on its
// second line, which is why "Line: 2" is expected.
TEST_F(UserActionRunTest, APythonDefinitionScriptFailsItsActionWithItsReason)
{
  const struct
  {
    std::string Script;
    std::vector<std::string> Lines; // error lines the run must log, in order
  } cases[] = {
    {"Result = False", {}},
    {"x = 1\nraise ValueError('bad')", {"Error Executing script : OnExecute", "ValueError: bad\r\nLine: 2"}},
    {"Result = Shout(1, 2)",
     {"Error Executing script : OnExecute",
      "TypeError: Shout() takes 1 positional argument but 2 were given\r\nLine: 1"}},
  };
  for (const auto& row : cases) {
    // Changes the loaded definition itself and not one action, so each row overwrites the script
    // that the previous row left there.
    TCoreCustomActions::Services()->FindActionDef(TypeID::PySay)->FindScript("OnExecute", false)->SetScript(row.Script);
    // The distance of the row from the start of the array is its index, which gives the list names
    // "Failing0", "Failing1" and "Failing2".
    const std::string name = "Failing" + std::to_string(&row - cases);
    AddUserAction(NewList(name), TypeID::PySay);
    EXPECT_FALSE(RunList(name)) << row.Script;
    for (const std::string& line : row.Lines)
      EXPECT_TRUE(HasActionLine(line)) << row.Script << ": " << line << "\n" << testing::PrintToString(ActionLines());
  }
}

TEST_F(UserActionRunTest, ADecisionOrLoopValueScriptThatRaisesFailsItsAction)
{
  // Neither the decision's child nor the loop's body runs on an answer the
  // script never gave.
  const struct
  {
    std::string TypeID, Event, Script;
    Values Settings;
  } cases[] = {
    {TypeID::Check, "OnExecute", "throw new Error('broken');", {{"Answer", "true"}}},
    {TypeID::PyCheck, "OnExecute", "raise ValueError('broken')", {{"Answer", "true"}}},
    {TypeID::Each, "OnGetCurrentValue", "throw new Error('broken');", {}},
    {TypeID::PyEach, "OnGetCurrentValue", "raise ValueError('broken')", {}},
  };
  for (const auto& row : cases) {
    TCoreCustomActions::Services()->FindActionDef(row.TypeID)->FindScript(row.Event, false)->SetScript(row.Script);
    const std::string name = "Raising" + std::to_string(&row - cases);
    // The child is there to leave a trace. An empty order after the run proves that it was not
    // reached.
    Append(AddUserAction(NewList(name), row.TypeID, row.Settings), "child ran ");
    EXPECT_FALSE(RunList(name)) << row.Script;
    EXPECT_EQ(Order(), "") << row.Script;
    EXPECT_TRUE(HasActionLine("Error Executing script : " + row.Event)) << row.Script << "\n"
                                                                        << testing::PrintToString(ActionLines());
  }
}

TEST_F(UserActionRunTest, PythonsNoneAnswersAsTheOtherLanguagesNull)
{
  // What a run of the action, with a child when it decides, leaves: the
  // run's result, the action's status and whether its child ran.
  const auto outcome = [this](const std::string& typeID, const std::string& language, const std::string& script) {
    // The script is changed in the definition, so each call has to set the language and the
    // scripts again before it adds its action.
    const IZBUserActionDefPtr def = TCoreCustomActions::Services()->FindActionDef(typeID);
    def->SetScriptLanguage(language);
    def->FindScript("OnExecute", false)->SetScript(script);
    // Emptied so that a common script written in another language is not combined with the one set
    // above.
    def->FindScript("CommonScript", false)->SetScript("");
    const std::string name = "Run" + std::to_string(++Runs);
    const auto action =
      AddUserAction(NewList(name), typeID, typeID == TypeID::Check ? Values{{"Answer", "true"}} : Values{});
    Append(action, name + " ");
    const bool result = RunList(name);
    // Folds the three results into one string, so two languages can be compared with a single
    // check, and a mismatch prints all three values.
    return testing::PrintToString(
      std::tuple{result, static_cast<int>(action->GetActionStatus()), Order().find(name) != std::string::npos});
  };
  for (const std::string& typeID : {TypeID::Check, TypeID::Say}) {
    SCOPED_TRACE(typeID);
    // The JavaScript result serves as the reference. The test does not spell out what null leads
    // to, only that the other languages lead to the same.
    const std::string javaScriptNull = outcome(typeID, "JavaScript", "return null;");
    EXPECT_EQ(outcome(typeID, "VBScript", "OnExecute = Null"), javaScriptNull);
    EXPECT_EQ(outcome(typeID, "Python", "Result = None"), javaScriptNull);
    // A script that never sets its result succeeds, and a decision runs its child.
    const std::string unset = outcome(typeID, "JavaScript", "var x = 1;");
    // Null and an unset result have to differ. If they did not, the equalities around this line
    // would hold even when a language confused the two.
    EXPECT_NE(unset, javaScriptNull);
    EXPECT_EQ(outcome(typeID, "VBScript", "x = 1"), unset);
    EXPECT_EQ(outcome(typeID, "Python", "x = 1"), unset);
  }
}

// Each script returns the text "abc", which has no boolean meaning. The failure must name both
// types of the conversion, and it must be the same for the three languages and for standard
// actions as well as decisions.
TEST_F(UserActionRunTest, AnAnswerThatIsNoBooleanFailsTheActionSayingWhy)
{
  const struct
  {
    const char* Language;
    const char* Script;
  } cases[] = {
    {"JavaScript", "return 'abc';"},
    {"VBScript", "OnExecute = \"abc\""},
    {"Python", "Result = 'abc'"},
  };
  const std::string why = "Error executing action : Could not convert variant of type (UnicodeString) into type "
                          "(Boolean)";
  for (const std::string& typeID : {TypeID::Say, TypeID::Check})
    for (const auto& [language, script] : cases) {
      SCOPED_TRACE(typeID + ", " + language + ": " + script);
      const IZBUserActionDefPtr def = TCoreCustomActions::Services()->FindActionDef(typeID);
      // The language goes together with a script written in it, and the common script is emptied,
      // as the rows switch one definition between three languages.
      def->SetScriptLanguage(language);
      def->FindScript("OnExecute", false)->SetScript(script);
      def->FindScript("CommonScript", false)->SetScript("");
      const std::string name = "Answer" + std::to_string(++Runs);
      Append(AddUserAction(NewList(name), typeID, typeID == TypeID::Check ? Values{{"Answer", "true"}} : Values{}),
             "child ran ");

      EXPECT_FALSE(RunList(name));
      EXPECT_EQ(Order(), "");
      EXPECT_TRUE(HasActionLine(why)) << testing::PrintToString(ActionLines());
    }
}

// The program is started with words that would show up in OUT if its output were collected. The
// run succeeds without waiting, and the variable must stay empty.
TEST_F(UserActionRunTest, AProgramNotWaitedForGetsNoOutputScripts)
{
  const ITargetPtr list = NewList("NoWait");
  AddUserAction(list, TypeID::Run, {{"Words", "unseen"}, {"Wait", "false"}});

  ASSERT_TRUE(RunList("NoWait")) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Variable("OUT"), "");
}

// The same kinds of flow as in the script tests, but carried out by objects registered for the
// definitions. Their results go to separate variables, NATIVESAID and NATIVEOUT.
TEST_F(UserActionRunTest, NativeObjectsDriveTheThreeFlows)
{
  const ITargetPtr list = NewList("Native");
  AddUserAction(list, TypeID::NativeSay, {{"Text", "from native"}});
  AddUserAction(list, TypeID::NativeRun, {{"Words", "four five"}});
  AddUserAction(list, TypeID::NativeRun, {{"Words", "six"}, {"Live", "true"}});
  const auto each = AddUserAction(list, TypeID::NativeEach, {{"Items", "x,y"}});
  Append(each, "%ITEM% ");

  ASSERT_TRUE(RunList("Native")) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Variable("NATIVESAID"), "from native");
  const std::string output = Variable("NATIVEOUT");
  EXPECT_NE(output.find("four five"), std::string::npos) << output;
  EXPECT_NE(output.find("six"), std::string::npos) << output;
  // "|success" has eight characters, so the distance from its last occurrence to the end of the
  // output is 8 exactly when nothing follows it.
  EXPECT_EQ(output.size() - output.rfind("|success"), 8u) << "the second program's success comes last: " << output;
  EXPECT_EQ(Order(), "x y ");
  EXPECT_TRUE(HasActionLine("Iterator initialised with 2 items"));
}

// The environment block the object edits through its action info is the
// program's whole environment: what it removes stays away.
TEST_F(UserActionRunTest, ANativeProgramGetsTheEnvironmentItsObjectEdited)
{
  // Both variables are set in the environment of the test process, from which the program's block
  // is made. The object is told to remove one of them, and the other shows that the block was
  // otherwise passed on.
  Testing::TScopedEnvironment environment;
  environment.Set("KV_NATIVE_KEPT", "kept");
  environment.Set("KV_NATIVE_GONE", "gone");
  const ITargetPtr list = NewList("NativeEnvironment");
  // The shell runs env, which prints the environment the program really received, so the check
  // does not depend on what the object believes it has set.
  AddUserAction(list, TypeID::NativeRun, {{"Program", "/bin/sh"}, {"Words", "-c env"}, {"Unset", "KV_NATIVE_GONE"}});

  ASSERT_TRUE(RunList("NativeEnvironment")) << testing::PrintToString(ActionLines());
  const std::string output = Variable("NATIVEOUT");
  EXPECT_NE(output.find("KV_NATIVE_KEPT=kept"), std::string::npos) << output;
  // Searches for the name without an equals sign, so a variable that was emptied and not removed
  // would be found as well.
  EXPECT_EQ(output.find("KV_NATIVE_GONE"), std::string::npos) << output;
}

// The decision itself fails here, which is different from answering false: the run fails as a
// whole, the child is not reached, and no line containing "Error" is logged.
TEST_F(UserActionRunTest, ANativeDecisionFailsWithoutAMessageAndSkipsItsChildren)
{
  const ITargetPtr list = NewList("NativeDecision");
  const auto decision = AddUserAction(list, TypeID::NativeCheck);
  Append(decision, "child ");

  EXPECT_FALSE(RunList("NativeDecision"));
  EXPECT_EQ(Order(), "");
  for (const std::string& line : ActionLines())
    EXPECT_EQ(line.find("Error"), std::string::npos) << line;
}

TEST_F(UserActionRunTest, TerminatingANativeStandardActionReachesItsObjectWithTheContext)
{
  const ITargetPtr list = NewList("Blocked");
  const auto blocked = AddUserAction(list, TypeID::NativeSay, {{"Block", "true"}});

  // Starts the run without RunList, because the test has to act while the action is blocked and
  // not after the run has ended.
  Runner.SetTargetsToRun(App, {list->GetTargetID()});
  // Read before the run starts, so its end is recognised by the count going up, whatever earlier
  // runs have added.
  const int before = Completed;
  Runner.Run();
  // Asked again until the object is there to hear it.
  PumpUntil([&] {
    // Repeated on each poll, since a call that comes before the object exists has nothing to
    // reach. The loop ends once the run has completed.
    blocked->TerminateAction();
    return Completed > before;
  });
  EXPECT_FALSE(Runner.GetRunResult());
  EXPECT_EQ(Variable("NATIVETERMINATED"), "with context");
}

// A definition script stops in the host's debugger only when the run allows
// it, as action scripts do.
TEST_F(UserActionRunTest, DefinitionScriptsStopInTheDebuggerOnlyWhenTheRunAllowsIt)
{
  // The debugger records its stops across both runs. Running with debugging off first means that a
  // wrong stop would be seen before the permitted one is added.
  const auto debugger = std::make_shared<Kavlo::Testing::TRecordingDebugger>();
  TScriptDebugging::SetDebugger(debugger);
  const ITargetPtr list = NewList("Debugged");
  AddUserAction(list, TypeID::Debugged, {});
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    Runner.SetEnableScriptDebugger(enabled);
    Runner.SetTargetsToRun(App, {list->GetTargetID()});
    const int before = Completed;
    Runner.Run();
    PumpUntil([&] { return Completed > before; });
    EXPECT_TRUE(Runner.GetRunResult());
    // A definition script is no action script: it stops without a script name.
    EXPECT_EQ(debugger->Stops(), enabled ? std::vector<std::string>{"JavaScript :2"} : std::vector<std::string>{});
  }
  // The debugger is set for the whole process, so it is taken out again to keep later tests from
  // stopping in it. The checks above are EXPECT and not ASSERT, so a failure there still reaches
  // this line.
  TScriptDebugging::SetDebugger(nullptr);
}

TEST_F(UserActionRunTest, StopAndTerminateInterruptADefinitionScriptThatNeverEnds)
{
  const struct
  {
    const char* Name;
    // Holds a member function of the runner, so the two commands can share the same steps and
    // differ only in the call.
    void (TProjectRunner::*Command)();
  } cases[] = {
    {"stop", &TProjectRunner::Stop},
    {"terminate", &TProjectRunner::TerminateAction},
  };
  // Both commands are tried on the same list and action, so the second row also shows that an
  // interrupted action can be started again.
  const ITargetPtr list = NewList("Spinning");
  const auto spinning = AddUserAction(list, TypeID::Spin, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Runner.SetTargetsToRun(App, {list->GetTargetID()});
    const int before = Completed;
    Runner.Run();
    PumpUntil([&] {
      // The command must not be given before the script is really running, or the test would stop
      // a run that has not reached it. The engine can still be null in the first polls, so it is
      // tested before it is used.
      const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetEngineForAction(spinning);
      return engine && engine->IsRunning() && Runner.GetState().CanTerminateAction();
    });
    (Runner.*c.Command)();
    PumpUntil([&] { return Completed > before; });
    EXPECT_FALSE(Runner.GetRunResult());
  }
}

// Each case is one action with its settings and the line its failure should log. An empty
// ExpectedLine means that the run must fail but no text is asked for. Name becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct TFailureCase
{
  const char* Name;
  std::string TypeID;
  Values Settings;
  std::string ExpectedLine;
};

// Adds the parameter on top of the run fixture, so the table of cases can use the same helpers for
// building and running lists.
class UserActionFailureTest : public UserActionRunTest, public testing::WithParamInterface<TFailureCase>
{};

TEST_P(UserActionFailureTest, FailsTheActionWithItsText)
{
  const TFailureCase& row = GetParam();
  const ITargetPtr list = NewList("Failing");
  AddUserAction(list, row.TypeID, row.Settings);

  EXPECT_FALSE(RunList("Failing"));
  // The failure of the run is checked for each case, and the logged text only where the case gives
  // one.
  if (!row.ExpectedLine.empty()) {
    EXPECT_TRUE(HasActionLine(row.ExpectedLine)) << testing::PrintToString(ActionLines());
  }
}

// The script cases and the native cases stand side by side because they do not always word a
// failure alike: an empty program path gives one text from a script definition and another from a
// native one. Settings that a case does not name keep the definition's defaults.
INSTANTIATE_TEST_SUITE_P(
  Texts, UserActionFailureTest,
  testing::Values(
    TFailureCase{"ScriptAnswersFalse", TypeID::Fail, {}, ""},
    TFailureCase{"MissingProgram",
                 TypeID::Run,
                 {{"Program", "/no/such/program"}},
                 "File not found at the provided executable path (/no/such/program)"},
    TFailureCase{"EmptyProgram", TypeID::Run, {{"Program", ""}}, "No path to the executable has been provided."},
    TFailureCase{"NoItems",
                 TypeID::Each,
                 {{"Items", ""}, {"FailIfNoIterations", "true"}},
                 "Failing because there are no iterations to perform."},
    TFailureCase{
      "UndefinedLoopVariable", TypeID::Each, {{"Variable", "NOPE"}}, "Iterator variable NOPE has not been defined."},
    TFailureCase{"NoLoopVariable", TypeID::Each, {{"Variable", ""}}, "No variable has been set for the iterator."},
    TFailureCase{"NativeEmptyProgram", TypeID::NativeRun, {{"Program", ""}}, "Executable Path not set"},
    TFailureCase{
      "NativeObjectFails", TypeID::NativeSay, {{"Text", "fail"}}, "Error executing action : the object refused"},
    TFailureCase{
      "NativeNoItems", TypeID::NativeEach, {{"Items", ""}}, "Failing because there are no iterations to perform."}),
  [](const testing::TestParamInfo<TFailureCase>& test) { return std::string(test.param.Name); });

TEST_F(UserActionRunTest, AnActionWhoseDefinitionIsMissingSaysSo)
{
  const ITargetPtr list = NewList("Missing");
  // Made directly from the script-based class and given a type ID that no package defines, since
  // there is no definition through which AddUserAction could make it.
  const auto action = Add<TZBScriptBasedAction>(list, "");
  action->InitActionTypeID("{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2FFF}");
  ASSERT_FALSE(action->IsBound());

  EXPECT_FALSE(RunList("Missing"));
  // It names the action type, and what the host says of loading packages.
  const std::string missing = "Action Definition Missing for this Action! No loaded package defines the action type "
                              "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2FFF}.";
  EXPECT_TRUE(HasActionLine(missing));
  // The hint is shared by the process and is appended to the message after a space. The message
  // without it was checked first, while no hinted line had been logged yet.
  SetPackageLoadingHint("Load it with -packages.");
  EXPECT_FALSE(RunList("Missing"));
  // Cleared as soon as the run is over and before the check, so later tests get the message
  // without a hint.
  SetPackageLoadingHint("");
  EXPECT_TRUE(HasActionLine(missing + " Load it with -packages."));
}

TEST_F(UserActionRunTest, ValidationRunsTheDefinitionsCheckAndNamesAMissingDefinition)
{
  const ITargetPtr list = NewList("Validate");
  const auto bound = AddUserAction(list, TypeID::Say);
  const auto native = AddUserAction(list, TypeID::NativeSay, {{"Text", ""}});
  const auto missing = Add<TZBScriptBasedAction>(list, "");
  missing->InitActionTypeID("{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2FFF}");

  // All three actions report to one list in the order of the calls. The valid one adds nothing, so
  // the two lines compared below are those of the native check and of the missing definition, in
  // that order.
  const auto errors = std::make_shared<Testing::TRecordedValidationErrors>();
  EXPECT_TRUE(bound->Validate(errors));
  EXPECT_FALSE(native->Validate(errors));
  EXPECT_FALSE(missing->Validate(errors));
  EXPECT_EQ(
    errors->Lines,
    (std::vector<std::string>{"Text|Text is empty", "Action|Action Definition (zbap) Missing for this action."}));
}

// A log tells a package's action types apart: their start and status
// records name the type ID; a built-in action keeps its class's name.
TEST_F(UserActionRunTest, RunRecordsNameAPackagesActionByItsTypeID)
{
  const ITargetPtr list = NewList("Records");
  const auto said = AddUserAction(list, TypeID::Say, {{"Text", "hi"}});
  const auto native = AddUserAction(list, TypeID::NativeSay, {{"Text", "from native"}});
  const auto each = AddUserAction(list, TypeID::Each, {{"Items", "a"}});
  const auto builtIn = Append(list, "done");

  ASSERT_TRUE(RunList("Records")) << testing::PrintToString(ActionLines());
  // Keyed by object ID, so each record can be matched to the action it came from. The built-in
  // action is the contrast: its records carry the name of its class.
  const std::map<std::string, std::string> expected{{said->GetObjectID(), TypeID::Say},
                                                    {native->GetObjectID(), TypeID::NativeSay},
                                                    {each->GetObjectID(), TypeID::Each},
                                                    {builtIn->GetObjectID(), ClassMetaOf(*builtIn)->Name()}};
  std::map<std::string, std::string> started;
  for (const TCoreActionStartMessage* record : Channel->Of<TCoreActionStartMessage>())
    started[record->ActionID] = record->ActionClassName;
  // Comparing the whole maps also rules out a start record from an action that is not expected,
  // and a start record that is missing.
  EXPECT_EQ(started, expected);
  const auto statuses = Channel->Of<TCoreActionStatusMessage>();
  // Makes sure that the iterator has at least one status record, because the loop below would pass
  // without checking anything for it if there were none.
  ASSERT_TRUE(std::ranges::any_of(statuses, [&](auto* record) { return record->ActionID == each->GetObjectID(); }));
  for (const TCoreActionStatusMessage* record : statuses) {
    // A record whose action ID is not among the four must carry an empty class name, so it fails
    // here if it borrows the name of another action.
    const auto found = expected.find(record->ActionID);
    EXPECT_EQ(record->ActionClassName, found == expected.end() ? "" : found->second) << record->MessageText;
  }
}

// A host's action that says it has started and waits until the host opens
// its gate.
class TGateAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // A static local, so the class is registered on the first call and later calls return the same
    // description.
    static const TClassMeta& meta = TClassBuilder<TGateAction>("TReloadGateAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }
  bool Execute() override
  {
    // A promise can be fulfilled once, so one object of this class is good for a single run.
    Entered.set_value();
    // The wait is limited to a minute. If the gate is not opened, the action fails and the run
    // ends, and the test does not hang.
    return Gate.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  }

  std::promise<void> Entered;
  // Must be set before the run starts, because waiting on a future without a shared state is not
  // allowed.
  std::shared_future<void> Gate;
};

// Declares the class while the program starts, before the tests run, so the registration does not
// depend on which test comes first. Nothing reads the variable, which is why it is marked as
// possibly unused.
[[maybe_unused]] const TClassMeta& GateDeclared = TGateAction::ClassMeta();

// Hears the first action type go, opens the gate then and holds the
// registry's change there until the run has ended.
class TReloadWindow : public IActionRegistrationNotifier
{
public:
  void BeginUpdate() override {}
  void BeginChange() override {}
  void ActionTypeAdded(const TZBActionTypeData&) override {}
  void ActionTypeRemoved(const std::string&) override
  {
    // The old version has several action types and this is called as each one goes. The exchange
    // lets the first call through and turns back the rest, which would otherwise fulfil the
    // promise a second time and throw.
    if (Heard.exchange(true))
      return;
    // Opens the gate first and then waits. In the other order the run could not go on, and its end
    // would not come before the wait ran out.
    Opened.set_value();
    RunEnded.wait_for(std::chrono::minutes(1));
  }
  void EndChange() override {}
  void EndUpdate() override {}

  // Set on the thread that reloads the package and read by the test on its own thread, hence
  // atomic.
  std::atomic<bool> Heard{false};
  std::promise<void> Opened;
  std::shared_future<void> RunEnded;
};

// A host reloads the package while a run is on: an action that starts while
// the new version takes the old one's place runs with one of them. The
// reload is held where the old action types go, and the run reaches the
// package's action just then.
TEST_F(UserActionRunTest, AnActionThatStartsWhileItsPackageReloadsRuns)
{
  const ITargetPtr list = NewList("Reloading");
  const auto gate = Add<TGateAction>(list, "gate");
  AddUserAction(list, TypeID::Say, {{"Text", "hi"}});
  const auto window = std::make_shared<TReloadWindow>();
  // The gate and the window wait for each other in turn: the window's first removal opens the
  // gate, and the end of the run releases the window. Both futures are connected before anything
  // starts.
  gate->Gate = window->Opened.get_future().share();
  std::promise<void> runEnded;
  window->RunEnded = runEnded.get_future().share();
  ActionServiceInternal()->AddNotifier(window, false);
  // Dates the file an hour ahead, so its time is clearly later than that of the version already
  // loaded, without a wait for the file system's clock to move on.
  std::filesystem::last_write_time(PackageFile, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));

  // Taken once, before the run, because a promise hands out its future a single time.
  const std::future<void> entered = gate->Entered.get_future();

  Runner.SetTargetsToRun(App, {list->GetTargetID()});
  const int before = Completed;
  Runner.Run();
  // The reload starts once the run waits at the gate, so only the package's
  // action runs while the reload is under way.
  PumpUntil([&] { return entered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  // The reload needs a thread of its own, since it blocks inside the window until the run has
  // ended, and this thread has to keep pumping for the run to get there.
  std::thread reload([this] { EXPECT_TRUE(TCoreCustomActions::Services()->ReloadPackage(PackageFile)); });
  PumpUntil([&] { return Completed > before; });
  // Releases the window before the join. The other way round, the join would wait for a reload
  // that is itself waiting for this signal.
  runEnded.set_value();
  reload.join();
  ActionServiceInternal()->RemoveNotifier(window);

  // Confirms that the reload really reached the removal of an action type. A run that succeeds
  // proves nothing about the overlap unless that moment took place.
  EXPECT_TRUE(window->Heard);
  EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Variable("SAID"), "hi");
}

// The next version of Wait: a property more, and a script that says both.
void WaitWithExtra(IZBUserActionPackageDef& package)
{
  // The new script says the kept Text and the new Extra together, so "kept fresh" can come only
  // from the new version with the old value carried over. It also ends without waiting for a
  // signal.
  const IZBUserActionDefPtr wait = package.FindActionByID(TypeID::Wait);
  wait->NewProperty("Extra", TZBUserActionPropertyType::ptString, false)->SetDefaultValue("fresh");
  wait->FindScript("OnExecute", false)
    ->SetScript("ZBVariables.SAID = Context.ActionInfo.Text + ' ' + Context.ActionInfo.Extra;");
}

// A host reloads the package and rebinds the project's actions while one of
// them runs: the running action ends with the definition it started with,
// and is bound to the new version afterwards.
TEST_F(UserActionRunTest, ARebindWhileAnActionRunsReachesItWhenItEnds)
{
  const ITargetPtr list = NewList("Waiting");
  const auto waiting = AddUserAction(list, TypeID::Wait, {{"Text", "kept"}});
  // Keeps the definition that the action starts with, so the checks below can tell by comparing
  // pointers whether the action has been bound to another.
  const IZBUserActionDefPtr started = waiting->GetActionDef();
  Runner.SetTargetsToRun(App, {list->GetTargetID()});
  const int before = Completed;
  Runner.Run();
  // The script reports "started" itself, so from here on the action is known to be running and the
  // rebind falls in the middle of it.
  PumpUntil([&] { return Variable("SAID") == "started"; });

  const IZBUserActionPackageDefPtr update = NewTestPackage();
  WaitWithExtra(*update);
  // Writes the new version over the file that the package was loaded from. Together with the later
  // file time set below, it is what the reload picks up.
  update->SaveToFile(PackageFile, false);
  std::filesystem::last_write_time(PackageFile, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  ASSERT_TRUE(TCoreCustomActions::Services()->ReloadPackage(PackageFile));
  Project()->ReloadAllCustomActionsFromPackageDefs();
  // Although the reload and the rebind have both returned, the running action must still have its
  // old definition and no Extra property. The change is put off, not refused.
  EXPECT_EQ(waiting->GetActionDef(), started);
  EXPECT_EQ(waiting->PropertyStore()->ByName("Extra"), nullptr);

  // The signal for which the running script waits. It is given only after the checks above, so
  // those have seen the action while it was still running.
  Project()->GetVariables()->SetVariableValue("OUT", Platform::Variant("go"));
  PumpUntil([&] { return Completed > before; });
  EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
  // The old script says only its text. "kept fresh" at this point would mean that the new version
  // had reached the action during its run.
  EXPECT_EQ(Variable("SAID"), "kept");
  EXPECT_NE(waiting->GetActionDef(), started);
  ASSERT_NE(waiting->PropertyStore()->ByName("Extra"), nullptr);

  // The next run is the new version's, with the value the action had.
  EXPECT_TRUE(RunList("Waiting")) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Variable("SAID"), "kept fresh");
}

} // namespace
} // namespace UserActionTest
