/*
 * Runs action lists through a dependency runner and checks which lists execute, in what order, and
 * what is reported. A test builds lists, links them with Depend and calls Run, which makes a new
 * runner on the fixture's one stepper and hands back the run result. What ran is read from
 * Order(), which follows the project variable ORDER; it grows over the runs of a test until ORDER
 * is set back to empty. What was said is read from the messages recorded on Channel, which also
 * pile up until cleared.
 */
#include "ProjectRunSupport.h"

#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Base.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyRunner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"

using namespace ProjectRunTest;

namespace {

// A list run as a unit by a dependency runner, on the test's thread, as a
// Run Action List action of the list "Caller" would run it.
class DependencyRunnerTest : public ProjectFixture
{
protected:
  // The base part goes first because Caller is added to one of the project's lists.
  void SetUp() override
  {
    ProjectFixture::SetUp();
    Caller = Append(Lists()->AddNewActionList("Caller"), "call");
  }

  // Runs list; the run result.
  bool Run(const ITargetPtr& list, bool withParent = true)
  {
    // A new runner for each call means no call chain is carried over from an earlier run. Caller
    // serves as the parent action whose ID the runner's messages carry; a null parent stands for a
    // project's own run.
    Runner = std::make_shared<TTargetDependencyRunner>(App, Stepper, nullptr, Project()->GetVariables(), nullptr,
                                                       withParent ? Caller : nullptr);
    Runner->SetProject(Project());
    Runner->SetTarget(list);
    // The result is read on the next line, so this call has to take the run to its end on the
    // test's thread.
    Stepper->ProcessCommands(Runner, TSteppingMode::None, nullptr);
    return Runner->GetRunResult();
  }
  static ITargetParamValuePtr Value(const ITargetDependencyPtr& entry, const std::string& name,
                                    const std::string& value, const std::string& out = "")
  {
    // The new value is fetched back as the last item, which relies on AddParamValue appending. The
    // order of the Value calls is therefore the order of the entry's parameters.
    entry->GetParams()->AddParamValue(name, value);
    const ITargetParamValuePtr added = entry->GetParams()->GetParameterValueItem(entry->GetParams()->GetCount() - 1);
    // Names the caller's variable that receives the parameter's value after the list has run;
    // empty for a parameter that is only passed in.
    added->SetOutVariableName(out);
    return added;
  }
  // Declares a parameter on the list itself, while Value supplies what one dependency entry passes
  // for it.
  static ITargetParameterPtr Parameter(const ITargetPtr& list, const std::string& name, TTargetParamType type,
                                       const std::string& defaultValue = "")
  {
    const ITargetParameterPtr parameter = list->GetParameters()->AddNewParameter(name);
    parameter->SetParamType(type);
    parameter->SetDefaultValue(defaultValue);
    return parameter;
  }

  // The lines the runner sent as its parent action's.
  std::vector<std::string> RunnerLines()
  {
    std::vector<std::string> lines;
    for (const TCoreActionStatusMessage* record : Channel->Of<TCoreActionStatusMessage>())
      if (record->ActionID == Caller->GetObjectID())
        lines.push_back(record->MessageText);
    return lines;
  }

  // Must stay above Stepper: members are initialised in the order of declaration, and the
  // stepper's constructor takes this token.
  std::shared_ptr<TRunCancellationToken> Token = std::make_shared<TRunCancellationToken>();
  std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>(Token);
  // Held after Run returns so that a test can still inspect the runner's step state.
  std::shared_ptr<TTargetDependencyRunner> Runner;
  IZBActionPtr Caller;
};

} // namespace

// A needs B and C, and C needs B as well. B runs for A's first entry, is skipped when C asks for
// it, then C and finally A run.
TEST_F(DependencyRunnerTest, DependenciesRunInOrderOncePerCallChain)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  const ITargetPtr c = List("C");
  Depend(a, b);
  Depend(a, c);
  Depend(c, b);

  EXPECT_TRUE(Run(a));
  EXPECT_EQ(Order(), "B C A ");
  // Entries are numbered across all levels, and an entry's own dependencies are announced before
  // it: A's B is 1, the B that C needs is 2, and C itself is 3.
  EXPECT_EQ(RunnerLines(),
            (std::vector<std::string>{
              "Running Dependencies For [A]",
              "1. B",
              "2. B",
              "3. C",
              "Skipping Action List [B]. It has already run in this call chain.",
            }));
  EXPECT_EQ(Runner->GetStepState()->GetRunState(), TTargetState::asStopped);
  EXPECT_EQ(Stepper->TargetCount(), 0);

  // Without a parent action (a project's own run) the runner says nothing.
  Channel->Clear();
  // B runs again because the chain belongs to one run. Order() was not reset, so the expected text
  // holds both runs.
  EXPECT_TRUE(Run(a, false));
  EXPECT_EQ(Order(), "B C A B C A ");
  EXPECT_EQ(RunnerLines(), std::vector<std::string>{});
}

// Covers an entry that resets the call chain and an entry that is disabled, with B listed three
// times to tell the chain's states apart.
TEST_F(DependencyRunnerTest, ResetChainAndDisabledEntries)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  const ITargetPtr d = List("D");
  Depend(a, b);
  Depend(a, b)->SetResetDependencyChain(true);
  Depend(a, b);
  Depend(a, d)->SetEnabled(false);
  Depend(d, List("E"));

  // The reset entry runs B again; after it the chain is back as it was, so
  // the third entry is skipped. The disabled D is announced, not run; what
  // it depends on runs.
  EXPECT_TRUE(Run(a));
  EXPECT_EQ(Order(), "B B E A ");
  const std::vector<std::string> lines = RunnerLines();
  // The three B entries take numbers 1 to 3, E takes 4 as a dependency of D, and so the disabled D
  // is number 5.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "5. D"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Skipping Action List [B]. It has already run in this call chain."),
            1);
}

// A failure stops everything that follows, including the list that asked for the dependencies. A
// successful stop cuts off only the remaining dependencies.
TEST_F(DependencyRunnerTest, AFailingOrStoppedDependencyEndsTheRun)
{
  const ITargetPtr a = List("A");
  const ITargetPtr c = List("C");
  Depend(a, FailingList("Bad"));
  Depend(a, c);
  EXPECT_FALSE(Run(a));
  EXPECT_EQ(Order(), "");

  // A Stop action with success ends the dependencies but the list runs.
  a->GetDependencies()->Clear();
  const ITargetPtr stopping = Lists()->AddNewActionList("Stopping");
  // The result true is what lets A run afterwards, although C, which comes after this entry, is
  // left out.
  Add<TZBStopBuildAction>(stopping, "stop")->SetBuildResult(true);
  Depend(a, stopping);
  Depend(a, c);
  EXPECT_TRUE(Run(a));
  EXPECT_EQ(Order(), "A ");
}

// The cycle gives a warning and not a failure: B does not run, A runs once and the result is true.
TEST_F(DependencyRunnerTest, ACircularDependencyWarnsAndTheListRunsAlone)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  Depend(a, b);
  Depend(b, a);
  for (const bool withParent : {true, false}) {
    // Emptied on each pass so that both can expect the same single "A ".
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    Channel->Clear();
    EXPECT_TRUE(Run(a, withParent));
    EXPECT_EQ(Order(), "A ");
    const auto lines = Channel->Of<TCoreTargetStatusMessage>();
    // Asserted, not just expected, because the first element is read next. The warning is a target
    // message, so it arrives with or without a parent action.
    ASSERT_EQ(lines.size(), 1u) << "with parent " << withParent;
    EXPECT_EQ(lines[0]->MessageText, "Circular reference found in Action List [A]");
    EXPECT_EQ(lines[0]->Status, TStatusTag::Warning);
  }
}

TEST_F(DependencyRunnerTest, ParametersGoInExpandedAndOutVariablesComeBack)
{
  Project()->GetVariables()->AddVariable("X", "", TVariableType::btString, "", "hello", false, false, false, "", "");
  Project()->GetVariables()->AddVariable("OUTVAR", "", TVariableType::btString, "", "", false, false, false, "", "");
  Project()->GetVariables()->AddVariable("OUTPW", "", TVariableType::btString, "", "", false, false, false, "", "");
  const ITargetPtr a = List("A");
  const ITargetPtr b = Lists()->AddNewActionList("B");
  Parameter(b, "NAME", TTargetParamType::paString);
  Parameter(b, "COUNT", TTargetParamType::paInteger);
  Parameter(b, "RESULT", TTargetParamType::paString, "done");
  Parameter(b, "SECRET", TTargetParamType::paString)->SetVariableType(TVariableType::btPassword);
  // B writes its parameters into ORDER, which makes the values seen inside the list visible
  // through Order().
  Append(b, "%NAME%:%COUNT% ");
  const ITargetDependencyPtr entry = Depend(a, b);
  // Arrives in B as "hello" and a line break: %X% is expanded, the marker after it becomes the
  // break, and the outer blanks are dropped.
  Value(entry, "NAME", " %X%@@-^-@@ ");
  // An empty value for an integer parameter reaches the list as 0.
  Value(entry, "COUNT", "");
  Value(entry, "SECRET", "pw", "OUTPW");
  // Passed empty, RESULT keeps its default "done", and that is what comes back in OUTVAR.
  Value(entry, "RESULT", "", "OUTVAR");

  EXPECT_TRUE(Run(a));
  EXPECT_EQ(Order(), "hello\r\n:0 A ");
  EXPECT_EQ(Variable("OUTVAR"), "done");
  EXPECT_TRUE(HasActionLine("Parameter: [NAME] = [hello\r\n]"));
  EXPECT_TRUE(HasActionLine("Parameter: [COUNT] = [0]"));
  EXPECT_TRUE(HasActionLine("Parameter: [SECRET] = []"));
  EXPECT_TRUE(HasActionLine("Out variable [OUTVAR] was set to [done]."));
  // A password parameter's value comes back, but its message hides it.
  EXPECT_EQ(Variable("OUTPW"), "pw");
  EXPECT_TRUE(HasActionLine("Out variable [OUTPW] was set to [****]."));
  const auto changes = Variables->Of<TCoreVariableChangeMessage>();
  // SECRET's record is the third and last, so RESULT, which kept its default, adds none. SECRET's
  // value is left blank in the record.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[2]->Name, "SECRET");
  EXPECT_EQ(changes[2]->Value.AsString(), "");

  // Out variables the caller lacks, or parameters the list lacks, fail the
  // step: later dependencies do not run (the list itself still does, its
  // result being true), the caller's variable keeps its value.
  Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
  Project()->GetVariables()->SetVariableValue("OUTVAR", Platform::Variant("kept"));
  entry->GetParams()->Clear();
  Value(entry, "NOSUCH", "", "OUTVAR");
  Value(entry, "RESULT", "", "MISSING");
  Depend(a, List("C"));
  EXPECT_TRUE(Run(a));
  // B did run, with NAME empty and COUNT 0 since neither is passed now. C is absent because the
  // step failed after B.
  EXPECT_EQ(Order(), ":0 A ");
  EXPECT_EQ(Variable("OUTVAR"), "kept");
  // A missing out variable is reported against the caller's namespace, a missing parameter against
  // that of the called list.
  EXPECT_TRUE(HasActionLine("Unable to set out variable [MISSING]. [MISSING] does not exist in [" +
                            Project()->GetVariables()->GetName() + "] namespace."));
  EXPECT_TRUE(HasActionLine("Unable to set out variable [OUTVAR]. [NOSUCH] does not exist in [B] namespace."));
}
