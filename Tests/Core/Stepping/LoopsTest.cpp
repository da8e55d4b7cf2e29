/*
 * Runs the loop actions (for, while and the trigger-file iterator) and Exit Loop through the
 * runner and checks how many passes they make and what they report. A test adds a loop and its
 * children, runs the list, and compares the values recorded by a child, the attempt counts and the
 * status text. The loops hand their current value to the children through variables, so children
 * can both read and influence them. The iterator tests share a process-wide list of files and
 * therefore clear it around each test.
 */
#include "RunnerTestSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitLoopAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ForLoopAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IfThenAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TriggerFilesIteratorAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.WhileAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using namespace RunnerTest;

namespace {

using Lines_t = std::vector<std::string>;
using Int64Limits = std::numeric_limits<std::int64_t>;

// Compares whole lines, including the description that Lines() puts in front of the message.
bool Has(const Lines_t& lines, const std::string& line)
{
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class LoopsTest : public RunnerFixture
{
protected:
  void SetUp() override
  {
    RunnerFixture::SetUp();
    // The loop variable must exist before a loop uses it; J is there for an inner loop, so that it
    // does not disturb I.
    Define("I", TVariableType::btInteger, "0");
    Define("J", TVariableType::btInteger, "0");
  }

  // From and To are both inclusive. The fixed bounds set here are ignored where a test turns on
  // the matching Use...Variable flag.
  std::shared_ptr<TZBForLoop> AddFor(const IZBActionPtr& parent, const std::string& description, std::int32_t from,
                                     std::int32_t to, std::int32_t step = 1, const std::string& variable = "I")
  {
    const auto loop = Add<TZBForLoop>(parent, description);
    loop->FromValue = from;
    loop->ToValue = to;
    loop->StepValue = step;
    loop->SetZBVariable(variable);
    return loop;
  }

  // A child that records the values of the named variables at each run,
  // "I" or "I,J".
  std::shared_ptr<TStepAction> AddRecorder(const IZBActionPtr& parent, std::vector<std::string>& seen,
                                           const std::vector<std::string>& names = {"I"})
  {
    const auto recorder = Add(parent, "body");
    // The list is held by reference, so it must outlive the run. The names are copied, because the
    // default argument is a temporary that is gone by then.
    recorder->Step = [&seen, names](TStepAction& action) {
      std::string values;
      for (const std::string& name : names)
        values += (values.empty() ? "" : ",") + action.GetVariableAsString(name);
      seen.push_back(values);
    };
    return recorder;
  }
};

} // namespace

// The number of passes is (To - From) / Step + 1, cut off at zero: 1 to 10 by 3 gives 9 / 3 + 1 =
// 4.
TEST_F(LoopsTest, ForLoopRunsItsChildrenOncePerValueAndReportsTheCount)
{
  struct TCase
  {
    std::int32_t From, To, Step;
    std::vector<std::string> Values;
    std::string Status;
  };
  // The lowest 32-bit value is written as -2147483647 - 1 because 2147483648 does not fit an int
  // before the minus sign is applied.
  const std::vector<TCase> cases{
    {1, 10, 3, {"1", "4", "7", "10"}, "Completed x 4"},
    {3, 1, -1, {"3", "2", "1"}, "Completed x 3"},
    {5, 1, 1, {}, "Completed x 0"}, // the count is -3: never shown below zero
    // 32-bit bounds at the top of their range: the value passes them without wrapping
    {2147483645, 2147483647, 1, {"2147483645", "2147483646", "2147483647"}, "Completed x 3"},
    {-2147483647 - 1, -2147483647, 1, {"-2147483648", "-2147483647"}, "Completed x 2"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Status + " from " + std::to_string(c.From));
    // Each case starts from an empty list and channel, otherwise earlier loops would run again and
    // their lines would be found.
    List->Clear();
    Channel->Clear();
    std::vector<std::string> seen;
    const auto loop = AddFor(Root(), "loop", c.From, c.To, c.Step);
    AddRecorder(loop, seen);
    const auto after = Add("after");

    EXPECT_TRUE(Run());
    EXPECT_EQ(seen, c.Values);
    // A loop without passes is no failure by default, and the action after it still runs.
    EXPECT_EQ(after->Attempts, 1);
    EXPECT_EQ(loop->GetStatusText(), c.Status);
    // The closing line appears only if there was at least one pass, so the 5 to 1 case must not
    // have it.
    EXPECT_EQ(Has(Lines(), "loop: No more items found - iteration ended"), !c.Values.empty());
  }
}

TEST_F(LoopsTest, ForLoopThroughVariableBoundsStopsAtTheEndOfThe64BitRange)
{
  struct TCase
  {
    std::int64_t From, To, Step;
    std::vector<std::string> Values;
  };
  const std::int64_t max = Int64Limits::max();
  const std::int64_t min = Int64Limits::min();
  // The value after the last pass would leave the 64-bit range, and a wrapped value would keep the
  // loop going. In the first row max - 1 plus 2 is max + 1, so the loop has to end after two
  // passes without reaching max; the last row does the same downwards.
  const std::vector<TCase> cases{
    {max - 3, max, 2, {std::to_string(max - 3), std::to_string(max - 1)}},
    {max - 1, max, 1, {std::to_string(max - 1), std::to_string(max)}},
    {min + 2, min, -1, {std::to_string(min + 2), std::to_string(min + 1), std::to_string(min)}},
  };
  Define("FROM", TVariableType::btInteger, "0");
  Define("TO", TVariableType::btInteger, "0");
  Define("STEP", TVariableType::btInteger, "0");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Values.front());
    List->Clear();
    Channel->Clear();
    Project->Variables->SetVariableValue("FROM", Platform::Variant(c.From));
    Project->Variables->SetVariableValue("TO", Platform::Variant(c.To));
    Project->Variables->SetVariableValue("STEP", Platform::Variant(c.Step));
    std::vector<std::string> seen;
    // The fixed bounds of 0 and 0 would give a single pass with the value 0, so a flag that had no
    // effect would show at once.
    const auto loop = AddFor(Root(), "loop", 0, 0);
    loop->UseFromVariable = loop->UseToVariable = loop->UseStepVariable = true;
    loop->FromVariable = "FROM";
    loop->ToVariable = "TO";
    loop->StepVariable = "STEP";
    AddRecorder(loop, seen);

    EXPECT_TRUE(Run());
    EXPECT_EQ(seen, c.Values);
    EXPECT_EQ(loop->GetStatusText(), "Completed x " + std::to_string(c.Values.size()));
  }
}

TEST_F(LoopsTest, ForLoopReadsItsValueFromTheLoopVariableAndItsBoundsEachPass)
{
  // A child that sets the loop variable past the end ends the loop after that pass.
  std::vector<std::string> seen;
  const auto loop = AddFor(Root(), "loop", 1, 10);
  // The recorder's step is replaced by one that also writes I. On the second pass it sets 100, and
  // the next value worked out from that is past 10.
  AddRecorder(loop, seen)->Step = [&seen](TStepAction& action) {
    seen.push_back(action.GetVariableAsString("I"));
    if (seen.size() == 2)
      action.SetVariable("I", Platform::Variant(100));
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (Lines_t{"1", "2"}));
  // The status counts the passes made, not the ten expected at the start.
  EXPECT_EQ(loop->GetStatusText(), "Completed x 2");

  // A To variable with one subtracted; the variable itself is not changed.
  List->Clear();
  seen.clear();
  Define("LIMIT", TVariableType::btInteger, "5");
  const auto limited = AddFor(Root(), "limited", 1, 0);
  limited->UseToVariable = true;
  limited->ToVariable = "LIMIT";
  // LIMIT is 5 at first, for an upper bound of 4. The body sets it to 4 during the first pass,
  // which lowers the bound to 3 and gives the passes 1, 2 and 3.
  limited->SubtractOneFromVar = true;
  AddRecorder(limited, seen)->Step = [&seen](TStepAction& action) {
    seen.push_back(action.GetVariableAsString("I"));
    action.SetVariable("LIMIT", Platform::Variant(4)); // read again before the next value
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (Lines_t{"1", "2", "3"}));
  // Holds the 4 written by the body, so the subtraction is applied to the value read and not
  // stored back.
  EXPECT_EQ(Variable("LIMIT"), "4");
}

// The text has two forms while running, one short and one in words, so a case is given for each.
TEST_F(LoopsTest, ForLoopStatusTextShowsTheIterationWhileRunning)
{
  struct TCase
  {
    std::int32_t To;
    int At;
    std::string Text;
  };
  for (const TCase& c : {TCase{20, 12, "12/20"}, TCase{10, 9, "Iteration 9 of 10"}}) {
    SCOPED_TRACE(c.Text);
    List->Clear();
    const auto loop = AddFor(Root(), "loop", 1, c.To);
    std::string shown;
    // The text has to be taken from inside a pass, because it changes to "Completed x n" once the
    // loop is done. Capturing by reference works since the step runs only during Run below, while
    // these locals exist.
    Add(loop, "body")->Step = [&](TStepAction& action) {
      if (action.GetVariableAsString("I") == std::to_string(c.At))
        shown = loop->GetStatusText();
    };
    EXPECT_TRUE(Run());
    EXPECT_EQ(shown, c.Text);
    EXPECT_EQ(loop->GetStatusText(), "Completed x " + std::to_string(c.To));
  }
}

TEST_F(LoopsTest, ForLoopMessagesAndLogTitle)
{
  const auto loop = AddFor(Root(), "loop", 1, 2);
  Add(loop, "body");
  EXPECT_TRUE(Run());
  const Lines_t lines = Lines();
  const auto end = std::find(lines.begin(), lines.end(), "loop: No more items found - iteration ended");
  ASSERT_NE(end, lines.end());
  // Takes everything up to and including the closing line, so what follows the loop does not
  // matter. The assertion above makes end + 1 valid.
  const Lines_t loopLines(lines.begin(), end + 1);
  EXPECT_EQ(loopLines,
            (Lines_t{"loop: Looping with I set to 1", "loop: Variable I set to 1", "loop: Looping with I set to 2",
                     "loop: Variable I set to 2", "loop: No more items found - iteration ended"}));
  std::vector<std::string> titles;
  for (const auto* record : Channel->Of<TCoreActionSetLogTitleMessage>())
    titles.push_back(record->LogTitle);
  // The title is sent again for each pass, with the current value after the description.
  EXPECT_EQ(titles, (Lines_t{"loop  [ I = 1 ]", "loop  [ I = 2 ]"}));
}

TEST_F(LoopsTest, TheLoopsLogTitleHoldsItsDescriptionExpandedAsItsStartRecordShowsIt)
{
  Define("LAST", TVariableType::btString, "2");
  // The description holds a variable reference, so the title must be built from the expanded text,
  // "count to 2", and not from the raw one.
  const auto loop = AddFor(Root(), "count to %LAST%", 1, 2);
  Add(loop, "body");
  EXPECT_TRUE(Run());
  std::vector<std::string> titles;
  for (const auto* record : Channel->Of<TCoreActionSetLogTitleMessage>())
    titles.push_back(record->LogTitle);
  EXPECT_EQ(titles, (Lines_t{"count to 2  [ I = 1 ]", "count to 2  [ I = 2 ]"}));
  // The loop is the first action to start, so record 0 is its own.
  EXPECT_EQ(Channel->Of<TCoreActionStartMessage>().at(0)->ActionLogTitle, "count to 2");
}

TEST_F(LoopsTest, ALoopOverAPasswordVariableShowsItsValuesMasked)
{
  Define("PIN", TVariableType::btPassword, "");
  // A single pass with the value 1 is enough: the value may not appear in the two lines or in the
  // title, which show **** instead.
  const auto loop = AddFor(Root(), "loop", 1, 1, 1, "PIN");
  loop->LoopValueInLogTitle = true;
  Add(loop, "body");
  EXPECT_TRUE(Run());
  const Lines_t lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "loop: Looping with PIN set to ****"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "loop: Variable PIN set to ****"), lines.end());
  std::vector<std::string> titles;
  for (const auto* record : Channel->Of<TCoreActionSetLogTitleMessage>())
    titles.push_back(record->LogTitle);
  EXPECT_EQ(titles, (Lines_t{"loop  [ PIN = **** ]"}));
}

TEST_F(LoopsTest, ForLoopInitialisationFailures)
{
  // Each case takes a valid loop from 1 to 3 and spoils one setting, so that its error has a
  // single cause. From 5 to 3 gives a count of -1, which fails only because FailIfNoIterations is
  // set.
  struct TCase
  {
    std::string Name;
    std::function<void(TZBForLoop&)> Setup;
    Lines_t Errors;
  };
  const std::vector<TCase> cases{
    {"no iterations",
     [](TZBForLoop& loop) { loop.FailIfNoIterations = true, loop.FromValue = 5; },
     {"loop: Failing because there are no iterations to perform."}},
    {"undefined loop variable",
     [](TZBForLoop& loop) { loop.SetZBVariable("NOPE"); },
     {"loop: Iterator variable NOPE has not been defined."}},
    {"variable required",
     [](TZBForLoop& loop) { loop.SetZBVariable(""), loop.VariableNotCompulsory = false; },
     {"loop: No variable has been set for the iterator."}},
    {"undefined bound",
     [](TZBForLoop& loop) {
       loop.UseToVariable = true;
       loop.ToVariable = "NOPE";
     },
     {"loop: The iterator could not be initialised.", "loop: Variable not defined : NOPE"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    List->Clear();
    Channel->Clear();
    const auto loop = AddFor(Root(), "loop", 1, 3);
    // Applied after AddFor, so that it overrides the values set there.
    c.Setup(*loop);
    const auto body = Add(loop, "body");
    EXPECT_FALSE(Run());
    EXPECT_EQ(body->Attempts, 0);
    EXPECT_EQ(loop->GetActionStatus(), TZBActionStatus::bsError);
    Lines_t errors;
    for (const auto* record : Channel->Of<TCoreActionStatusMessage>())
      if (record->Status == TStatusTag::Error)
        errors.push_back("loop: " + record->MessageText);
    // Compared as a complete list, so an additional error would fail the case too. The undefined
    // bound is reported twice, first in general and then with the name.
    EXPECT_EQ(errors, c.Errors);
  }
}

TEST_F(LoopsTest, ForLoopWithoutALoopVariableCountsOnItsOwn)
{
  // An empty name is accepted here because VariableNotCompulsory is left at its default; the
  // initialisation test turns it off and gets an error.
  const auto loop = AddFor(Root(), "loop", 1, 3, 1, "");
  const auto body = Add(loop, "body");
  EXPECT_TRUE(Run());
  EXPECT_EQ(body->Attempts, 3);
  EXPECT_EQ(loop->GetStatusText(), "Completed x 3");
}

// Each handler notes its call and the parameter it was given, so one list shows both the order of
// the four scripts and their arguments.
TEST_F(LoopsTest, IteratorScriptsRunAtTheirPointsAndALoopWithoutRunnableChildrenStillIterates)
{
  std::vector<std::string> calls;
  const auto record = [&calls](const char* name, const char* param) {
    // Name and parameter are kept as plain pointers, which is fine for the string literals passed
    // below. A null parameter means that the script's arguments are not looked at.
    return [&calls, name, param](IZBActionScript& script, Platform::Variant&) {
      std::string call = name;
      if (param)
        call += " " + script.GetParams()->GetParamByName(param)->GetValue().AsString();
      calls.push_back(call);
    };
  };
  Provider->Scripts.On("OnFirstRun", record("first", nullptr));
  Provider->Scripts.On("OnAfterInitialisation", record("init", "IterationCount"));
  Provider->Scripts.On("OnBeforeEachIteration", record("before", "Iteration"));
  Provider->Scripts.On("OnAfterEachIteration", record("after", "Iteration"));
  const auto loop = AddFor(Root(), "loop", 1, 2);
  for (const char* name : {"OnFirstRun", "OnAfterInitialisation", "OnBeforeEachIteration", "OnAfterEachIteration"})
    loop->GetScriptByName(name)->SetScript("x");
  // The loop's one child is disabled, so nothing in it can run, yet both passes and their scripts
  // must still take place.
  const auto disabled = Add(loop, "disabled");
  disabled->SetEnabled(false);
  const auto after = Add("after");

  EXPECT_TRUE(Run());
  // The first-run script comes before the count is known, and initialisation reports 2. After that
  // each pass is framed by its own before and after call.
  EXPECT_EQ(calls, (Lines_t{"first", "init 2", "before 1", "after 1", "before 2", "after 2"}));
  EXPECT_EQ(disabled->Attempts, 0);
  EXPECT_EQ(after->Attempts, 1);
  EXPECT_EQ(loop->GetStatusText(), "Completed x 2");
}

TEST_F(LoopsTest, AFailingPerIterationScriptFailsTheLoopAtItsNextExecution)
{
  const auto loop = AddFor(Root(), "loop", 1, 3);
  // No handler is registered for this script, so running it fails before the body of the first
  // pass.
  loop->GetScriptByName("OnBeforeEachIteration")->SetScript("no handler: fails");
  const auto body = Add(loop, "body");
  EXPECT_FALSE(Run());
  EXPECT_EQ(body->Attempts, 0);
  EXPECT_EQ(loop->GetActionStatus(), TZBActionStatus::bsError);
  const Lines_t lines = Lines();
  const std::string rule = std::string("loop: ") + ScriptSeparatorLine;
  EXPECT_TRUE(Has(lines, "loop: Error in OnBeforeEachIteration : JavaScript"));
  // The pass had already been counted when its script failed, hence 1 although the body did not
  // run.
  EXPECT_TRUE(Has(lines, "loop: Iterator stopped after 1 iterations"));
  EXPECT_EQ(lines.back(), "loop: Script error : ");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), rule), 2);
}

// J must start from 1 on the second outer pass. An inner loop that stayed finished would leave out
// the pairs that begin with 2.
TEST_F(LoopsTest, NestedLoopsStartTheInnerLoopAfreshOnEachOuterPass)
{
  std::vector<std::string> seen;
  const auto outer = AddFor(Root(), "outer", 1, 2);
  const auto inner = AddFor(outer, "inner", 1, 3, 1, "J");
  AddRecorder(inner, seen, {"I", "J"});
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (Lines_t{"1,1", "1,2", "1,3", "2,1", "2,2", "2,3"}));
  EXPECT_EQ(outer->GetStatusText(), "Completed x 2");
  // For an inner for loop the status covers its latest start, so it says 3 and not the 6 passes of
  // the whole run.
  EXPECT_EQ(inner->GetStatusText(), "Completed x 3");

  // A second run starts both again.
  seen.clear();
  // Clears the results of the first run, so that both loops begin again at their first value.
  Runner->ResetBuildStatus(true);
  EXPECT_TRUE(Run());
  EXPECT_EQ(seen.size(), 6u);
}

TEST_F(LoopsTest, WhileLoopEvaluatesItsConditionBeforeEachPass)
{
  Define("N", TVariableType::btInteger, "0");
  // Stands in for the script engine: "true" and "false" give fixed results, and other text is a
  // value that N must differ from.
  Provider->Scripts.On("Condition", [this](IZBActionScript& script, Platform::Variant& result) {
    const std::string& text = script.GetScript();
    result = Platform::Variant(text == "true"      ? true
                                 : text == "false" ? false
                                                   : Variable("N") != text); // "while N is not <text>"
  });
  const auto loop = Add<TWhileAction>("while");
  // N is 0, 1 and 2 before the three passes. Once the body has raised it to 3 the condition is
  // false, and the loop ends.
  loop->GetCondition()->SetScript("3");
  const auto body = Add(loop, "body");
  body->Step = [](TStepAction& action) {
    action.SetVariable("N", Platform::Variant(action.GetVariableValue("N").AsInteger() + 1));
  };
  const auto after = Add("after");
  const auto never = Add<TWhileAction>("never");
  never->GetCondition()->SetScript("false");

  EXPECT_TRUE(Run());
  EXPECT_EQ(body->Attempts, 3);
  EXPECT_EQ(after->Attempts, 1);
  EXPECT_EQ(loop->GetStatusText(), "3 Iterations");
  EXPECT_EQ(loop->GetActionStatus(), TZBActionStatus::bsCompleted);
  // A condition that is false at the first test is reported as a skipped action and not as zero
  // iterations.
  EXPECT_EQ(never->GetStatusText(), "Skipped");
  EXPECT_EQ(loop->GetFormattedDescription(), "While Loop [ 3 ]");
}

TEST_F(LoopsTest, ExitLoopLeavesOnlyTheInnermostLoopFromNestedBlocks)
{
  // For I in 1..3 { While { body; If I > 0 { block { Exit Loop } }; never }; tail }
  std::vector<std::string> seen;
  const auto outer = AddFor(Root(), "for", 1, 3);
  // No condition is set on the while loop, so Exit Loop is what ends it.
  const auto loop = Add<TWhileAction>(outer, "while");
  const auto body = AddRecorder(loop, seen);
  const auto check = Add<TZBIfThenAction>(loop, "check");
  check->SetValue1("%I%");
  check->SetValue2("0");
  check->SetIfOperator(TZBIfOperator::coGreaterThan);
  const auto block = Add(check, "block");
  Add<TExitLoopAction>(block, "exit");
  const auto never = Add(loop, "never");
  const auto tail = Add(outer, "tail");
  const auto after = Add("after");

  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (Lines_t{"1", "2", "3"}));
  EXPECT_EQ(never->Attempts, 0);
  // The tail follows the while loop inside the for loop. Three runs show that the exit left the
  // inner loop and let the outer one continue.
  EXPECT_EQ(tail->Attempts, 3);
  EXPECT_EQ(after->Attempts, 1);
  EXPECT_EQ(outer->GetStatusText(), "Completed x 3");
  // The while loop is entered three times with one pass each, and its count adds up over these
  // entries.
  EXPECT_EQ(loop->GetStatusText(), "3 Iterations");
}

TEST_F(LoopsTest, ExitLoopInsideATryBlockLeavesTheLoopAndItsBlock)
{
  const auto loop = AddFor(Root(), "for", 1, 5);
  const auto tryAction = Add<TZBTryAction>(loop, "try");
  Add<TExitLoopAction>(tryAction, "exit");
  const auto skipped = Add(tryAction, "skipped");
  // Catch and End are siblings of Try and not its children, so leaving the loop jumps past them
  // without passing the End action.
  const auto katch = Add<TZBExceptAction>(loop, "catch");
  const auto handler = Add(katch, "handler");
  Add<TZBEndBlockAction>(loop, "end");
  // A failure after the loop is no longer inside the left block.
  const auto after = Add("after");
  // If the try block were still open, this failure would go to the handler. With the block left
  // behind it fails the run.
  after->Results = {false};

  EXPECT_FALSE(Run());
  EXPECT_EQ(skipped->Attempts, 0);
  EXPECT_EQ(handler->Attempts, 0);
  EXPECT_EQ(after->Attempts, 1);
  // One of the five passes was begun before the exit.
  EXPECT_EQ(loop->GetStatusText(), "Completed x 1");
}

// The exit crosses two try blocks inside the loop, whose finally parts must run, while the block
// around the loop must remain open.
TEST_F(LoopsTest, ExitLoopRunsTheFinallyBlocksBetweenItAndTheLoopButLeavesOuterBlocksInPlace)
{
  // Try { For { Try { Try { Exit Loop; skipped } Finally { inner } End } Finally { outer } End; never };
  //       fails } Catch { handler } End
  const auto enclosing = Add<TZBTryAction>("enclosing");
  const auto loop = AddFor(enclosing, "for", 1, 5);
  const auto outerTry = Add<TZBTryAction>(loop, "outer try");
  const auto innerTry = Add<TZBTryAction>(outerTry, "inner try");
  Add<TExitLoopAction>(innerTry, "exit");
  const auto skipped = Add(innerTry, "skipped");
  // The outer Add returns the child of the finally block, so the attempt count below belongs to
  // the child.
  const auto innerFinally = Add(Add<TZBFinallyAction>(outerTry, "inner finally"), "inner");
  Add<TZBEndBlockAction>(outerTry, "inner end");
  // Placed after the inner End but still in the outer try: the exit continues outwards from the
  // inner finally and does not resume here.
  const auto never = Add(outerTry, "never");
  const auto outerFinally = Add(Add<TZBFinallyAction>(loop, "outer finally"), "outer");
  Add<TZBEndBlockAction>(loop, "outer end");
  const auto fails = Add(enclosing, "fails");
  // Fails on purpose after the loop, to show that the enclosing block still catches.
  fails->Results = {false};
  const auto handler = Add(Add<TZBExceptAction>("catch"), "handler");
  Add<TZBEndBlockAction>("end");

  // True because the enclosing catch deals with the one failure.
  EXPECT_TRUE(Run());
  EXPECT_EQ(skipped->Attempts, 0);
  EXPECT_EQ(never->Attempts, 0);
  EXPECT_EQ(innerFinally->Attempts, 1);
  EXPECT_EQ(outerFinally->Attempts, 1);
  EXPECT_EQ(loop->GetStatusText(), "Completed x 1");
  EXPECT_EQ(fails->Attempts, 1);
  EXPECT_EQ(handler->Attempts, 1);
}

TEST_F(LoopsTest, ExitLoopOutsideALoopFailsAndASkippedOneChangesNothing)
{
  const auto stray = Add<TExitLoopAction>("stray");
  // The stray action's failure would otherwise end the run before the loop is reached.
  stray->SetIgnoreFailure(true);
  const auto loop = AddFor(Root(), "for", 1, 3);
  const auto skipped = Add<TExitLoopAction>(loop, "skipped");
  // With a false condition the action is skipped, so the loop must make all three passes.
  skipped->GetCondition()->SetScript("false");
  const auto body = Add(loop, "body");

  EXPECT_TRUE(Run());
  EXPECT_EQ(stray->GetActionStatus(), TZBActionStatus::bsErrorIgnored);
  EXPECT_TRUE(Has(Lines(), "stray: No loop found.. the Exit Loop action must be inside a loop or iterator."));
  // The ignored failure is still counted, once for the stray action.
  EXPECT_EQ(Variable("IGNOREDERRORS"), "1");
  EXPECT_EQ(body->Attempts, 3);
  EXPECT_EQ(loop->GetStatusText(), "Completed x 3");
}

TEST_F(LoopsTest, AnInjectedLoopFollowsTheIterationStateOfItsLoop)
{
  const auto loop = AddFor(Root(), "loop", 1, 3);
  const auto copy = std::make_shared<TZBForLoop>();
  // The copy is not added to the list and does not run; what it shows comes from the loop it was
  // injected into.
  loop->Inject(copy);
  std::vector<std::string> states;
  Add(loop, "body")->Step = [&](TStepAction&) {
    // Read during the pass, so it shows the copy moving along with the loop and not just its final
    // state.
    states.push_back(std::to_string(copy->GetCurrentIteration()) + "/" + std::to_string(copy->GetIterationCount()) +
                     (copy->GetExitLoopCalled() ? " exit" : ""));
  };
  EXPECT_TRUE(Run());
  EXPECT_EQ(states, (Lines_t{"1/3", "2/3", "3/3"}));
  EXPECT_EQ(copy->GetInternalRunCount(), loop->GetInternalRunCount());
  EXPECT_EQ(copy->GetStatusText(), "Completed x 3");
  Runner->ResetBuildStatus(true);
  EXPECT_FALSE(copy->GetExitLoopCalled());
}

// The trigger-file iterator walks the process-wide list: each test fills a
// new one.
class TriggerFilesIteratorTest : public LoopsTest
{
protected:
  void SetUp() override
  {
    LoopsTest::SetUp();
    // Cleared here so that entries left by others cannot add passes, and again in TearDown so that
    // none are left behind.
    ShutDownTriggerFiles();
    // The value "unset" tells a variable that was not written from one that was set to an empty
    // text.
    for (const char* name : {"FILE", "VER", "WHO", "WHY", "HOW"})
      Define(name, TVariableType::btString, "unset");
  }
  void TearDown() override
  {
    ShutDownTriggerFiles();
    LoopsTest::TearDown();
  }

  std::shared_ptr<TTrigerFilesIteratorAction> AddIterator()
  {
    const auto loop = Add<TTrigerFilesIteratorAction>(Root(), "loop");
    // The iterator cannot start without this name, so it is set for all tests; one of them empties
    // it again.
    loop->SetFileNameVariable("FILE");
    return loop;
  }
};

TEST_F(TriggerFilesIteratorTest, RunsItsChildrenOncePerTriggerFileInListOrder)
{
  // The arguments are file, version, user, action and comment. The recorder lists the comment
  // before the action, which is why "first" comes ahead of "Modified" in the expected text.
  TriggerFiles()->Add("a.cpp", "1", "jo", "Modified", "first");
  TriggerFiles()->Add("b.cpp", "2", "al", "Added", "second");
  TriggerFiles()->Add("c.cpp", "3", "ed", "Deleted", "third");
  const auto loop = AddIterator();
  loop->VersionVariable = "VER";
  loop->UserNameVariable = "WHO";
  loop->CommentVariable = "WHY";
  loop->ActionVariable = "HOW";
  std::vector<std::string> seen;
  AddRecorder(loop, seen, {"FILE", "VER", "WHO", "WHY", "HOW"});

  EXPECT_TRUE(Run());
  EXPECT_EQ(seen, (Lines_t{"a.cpp,1,jo,first,Modified", "b.cpp,2,al,second,Added", "c.cpp,3,ed,third,Deleted"}));
  EXPECT_EQ(loop->GetStatusText(), "Completed x 3");
  EXPECT_TRUE(Has(Lines(), "loop: 3 items in Trigger Files"));
  EXPECT_EQ(loop->GetZBVariable(), "FILE") << "the file-name variable is the loop variable";
}

TEST_F(TriggerFilesIteratorTest, WritesOnlyTheVariablesItNames)
{
  TriggerFiles()->Add("a.cpp", "1", "jo", "Modified", "first");
  const auto loop = AddIterator();
  loop->UserNameVariable = "WHO";
  std::vector<std::string> seen;
  AddRecorder(loop, seen, {"FILE", "VER", "WHO", "WHY", "HOW"});
  EXPECT_TRUE(Run());
  // Version, comment and action have no variable named on the loop, so theirs stay "unset" even
  // though the entry has values for them.
  EXPECT_EQ(seen, (Lines_t{"a.cpp,unset,jo,unset,unset"}));
}

TEST_F(TriggerFilesIteratorTest, AnEmptyListRunsNothingOrFailsWhenAskedTo)
{
  for (const bool failIfNone : {false, true}) {
    SCOPED_TRACE(failIfNone);
    List->Clear();
    Channel->Clear();
    const auto loop = AddIterator();
    loop->FailIfNoIterations = failIfNone;
    const auto body = Add(loop, "body");
    // No files means no passes, which is a success unless FailIfNoIterations is set. The item
    // count is reported either way.
    EXPECT_EQ(Run(), !failIfNone);
    EXPECT_EQ(body->Attempts, 0);
    EXPECT_TRUE(Has(Lines(), "loop: 0 items in Trigger Files"));
    EXPECT_EQ(Has(Lines(), "loop: Failing because there are no iterations to perform."), failIfNone);
  }
}

TEST_F(TriggerFilesIteratorTest, NeedsAFileNameVariable)
{
  // A file is present, so the failure comes from the missing variable name and not from an empty
  // list.
  TriggerFiles()->Add("a.cpp", "", "", "", "");
  const auto loop = AddIterator();
  loop->SetFileNameVariable("");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Has(Lines(), "loop: No variable has been set for the iterator."));
}
