/*
 * Runs small lists of decision actions (If, Else, Switch, Case and the check on a previous
 * failure) through the runner fixture and compares the outcome with what a project would see. Data
 * takes one path: a test builds actions on the fixture's list, Run() executes them, and the
 * messages left on the channel are read back together with statuses, test results and the Attempts
 * counters of plain step actions. The list and the channel are shared by the cases of a table, so
 * a loop clears both before it builds the next case. Two kinds of error are kept apart: ordinary
 * failures, which a try block or the ignore flag can absorb, and misplaced flow control, which
 * ends the run.
 */
#include "RunnerTestSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IfThenAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.SwitchCaseActions.h"

#include <algorithm>

using namespace RunnerTest;

namespace {

using Lines_t = std::vector<std::string>;

// Adds builders for the two actions that need several fields set, and a reader that picks one
// action's messages out of the shared channel.
class DecisionsTest : public RunnerFixture
{
protected:
  // Fills the term at index 0, which a new If already has. Tests that need more terms add them to
  // the value lists afterwards, starting at index 1.
  std::shared_ptr<TZBIfThenAction> AddIf(const IZBActionPtr& parent, const std::string& left, TZBIfOperator op,
                                         const std::string& right)
  {
    const auto decision = Add<TZBIfThenAction>(parent, "if");
    decision->SetValue1(left);
    decision->SetIfOperator(op);
    decision->SetValue2(right);
    return decision;
  }

  // The lines an action sent, without its description.
  Lines_t LinesOf(const IZBActionPtr& action)
  {
    Lines_t lines;
    // The channel holds the messages of the whole run, so they are filtered by object ID. Order of
    // arrival is kept, which lets tests address lines by index.
    for (const auto* record : Channel->Of<TCoreActionStatusMessage>())
      if (record->ActionID == action->GetObjectID())
        lines.push_back(record->MessageText);
    return lines;
  }

  // The value is matched as plain text unless regex is set. The parent is expected to be a Switch;
  // elsewhere a Case raises the misplacement error tested below.
  std::shared_ptr<TZBCaseAction> AddCase(const IZBActionPtr& parent, const std::string& value, bool regex = false)
  {
    const auto item = Add<TZBCaseAction>(parent, "case " + value);
    item->CaseValue = value;
    item->UseRegex = regex;
    return item;
  }
};

} // namespace

// A typed comparison is used only if both sides read as that type. "10" < "9" is false as
// integers, but "10" < "9x" falls back to strings, where '1' sorts before '9' and the result is
// true.
TEST_F(DecisionsTest, IfComparesByTheTypeBothValuesReadAs)
{
  using O = TZBIfOperator;
  struct TCase
  {
    std::string Left;
    O Op;
    std::string Right;
    bool Result;
    std::string Line;
  };
  // The rows also pin down letter case and blanks: equality, starts with, ends with, CSV
  // membership and regular expressions ignore case, while the substring operators respect it. CSV
  // items are not trimmed, so "b" is not a member of "a, b, c", whose second item is " b". The two
  // long integers are the limits of a signed 64-bit value. The last row shows that a 40-character
  // value is logged as its first 30 characters and "...".
  const std::vector<TCase> cases{
    {"10", O::coLessThan, "9", false, "     10 < 9  [integer comparison evaluates false]"},
    {"10", O::coLessThan, "9x", true, "     10 < 9x  [string comparison evaluates true]"},
    {"-9223372036854775808", O::coLessThan, "9223372036854775807", true,
     "     -9223372036854775808 < 9223372036854775807  [integer comparison evaluates true]"},
    {"1.5", O::coEqual, "1.50", true, "     1.5 = 1.50  [floating point comparison evaluates true]"},
    {"True", O::coEqual, "true", true, "     True = true  [boolean comparison evaluates true]"},
    {"False", O::coGreaterThanOrEqual, "True", false, "     False >= True  [boolean comparison evaluates false]"},
    {"Abc", O::coEqual, "aBC", true, "     Abc = aBC  [string comparison evaluates true]"},
    {"abc", O::coNotEqual, "abd", true, "     abc <> abd  [string comparison evaluates true]"},
    {"abc", O::coIsSubstring, "xabcx", true, "     \"abc\" is in \"xabcx\""},
    {"ABC", O::coIsSubstring, "xabcx", false, "     \"ABC\" is in \"xabcx\""},
    {"ABC", O::coNotSubstring, "xabcx", true, "     \"ABC\" is not in \"xabcx\""},
    {"ABC", O::coStartsWith, "a", true, "     \"ABC\" starts with \"a\""},
    {"ABC", O::coEndsWith, "bc", true, "     \"ABC\" ends with \"bc\""},
    {"ABC", O::coNotEndsWith, "bc", false, "     \"ABC\" does not end with \"bc\""},
    {"b", O::coIsCSVMember, "a,B,c", true, "     \"b\" is in CSV \"a,B,c\""},
    {"b", O::coIsCSVMember, "a, b, c", false, "     \"b\" is in CSV \"a, b, c\""},
    {"Release-2", O::coRegExpMatch, "^rel.*\\d$", true, "     \"Release-2\" matches Regular Expression \"^rel.*\\d$\""},
    {"Release", O::coNotRegExpMatch, "debug", true, "     \"Release\" does not match Regular Expression \"debug\""},
    {std::string(40, 'x'), O::coEqual, "x", false,
     "     " + std::string(30, 'x') + "... = x  [string comparison evaluates false]"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Left + " " + TZBIfThenAction::GetOperatorString(c.Op) + " " + c.Right);
    // Without this the actions of the previous case would still be in the list and run again.
    List->Clear();
    Channel->Clear();
    const auto decision = AddIf(Root(), c.Left, c.Op, c.Right);
    const auto child = Add(decision, "child");
    const auto after = Add("after");

    EXPECT_TRUE(Run());
    EXPECT_EQ(decision->TestResult(), c.Result);
    EXPECT_EQ(child->Attempts, c.Result ? 1 : 0);
    EXPECT_EQ(after->Attempts, 1);
    // A false expression is no failure: the decision ends as skipped, Run() still succeeds and the
    // next sibling runs.
    EXPECT_EQ(decision->GetActionStatus(),
              c.Result ? TZBActionStatus::bsCompleted : TZBActionStatus::bsCompletedSkipped);
    const Lines_t lines = LinesOf(decision);
    // With one term there are five lines: two headings, the expression, the evaluated term and the
    // verdict. The assertion stops the test before the indexed reads below could go out of range.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], c.Line);
    EXPECT_EQ(lines[4],
              c.Result ? "Expression evaluated True - child actions will be run"
                       : "Expression evaluated False - child actions will be skipped");
  }
}

// TermLines counts the terms that get evaluated. With "or" the first term is true, so a short
// circuit stops after 1; with "and" it goes on to the false second term and stops after 2. Without
// a short circuit all 3 are evaluated, and the result is the same.
TEST_F(DecisionsTest, IfLogsTheExpressionAndJoinsItsTermsWithShortCircuits)
{
  Define("A", TVariableType::btString, "alpha");
  struct TCase
  {
    TZBIfTermJoiner Joiner;
    bool ShortCircuit;
    bool Result;
    std::size_t TermLines;
  };
  // Terms: %A% = alpha (true), 1 > 2 (false), x is in xyz (true).
  const std::vector<TCase> cases{
    {TZBIfTermJoiner::jwOr, true, true, 1},
    {TZBIfTermJoiner::jwOr, false, true, 3},
    {TZBIfTermJoiner::jwAnd, true, false, 2},
    {TZBIfTermJoiner::jwAnd, false, false, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Joiner)) + (c.ShortCircuit ? " short" : " full"));
    List->Clear();
    Channel->Clear();
    const auto decision = AddIf(Root(), "%A%", TZBIfOperator::coEqual, "alpha");
    // Adding to both value lists makes the term at index 1; its operator is then set by that
    // index, so the values have to be added first.
    decision->GetLHSValues().Add("1");
    decision->GetRHSValues().Add("2");
    decision->SetOperators(1, TZBIfOperator::coGreaterThan);
    decision->GetLHSValues().Add("x");
    decision->GetRHSValues().Add("xyz");
    decision->SetOperators(2, TZBIfOperator::coIsSubstring);
    decision->TermJoiner = c.Joiner;
    decision->ShortCircuitEvaluation = c.ShortCircuit;

    EXPECT_TRUE(Run());
    EXPECT_EQ(decision->TestResult(), c.Result);
    const Lines_t lines = LinesOf(decision);
    // Four lines do not depend on the evaluation: two headings, the expression and the verdict.
    // Each evaluated term adds one, so a short-circuited "or" gives 5 lines and a full evaluation
    // 7.
    ASSERT_EQ(lines.size(), 4 + c.TermLines);
    const std::string joiner = c.Joiner == TZBIfTermJoiner::jwOr ? "or " : "and ";
    EXPECT_EQ(lines[0], "Expression:");
    // The expression is logged with all its terms and with variables unexpanded, even when a short
    // circuit leaves some terms unevaluated. The expanded values follow separately.
    EXPECT_EQ(lines[1], "     If ( %A% = alpha ) " + joiner + "( 1 > 2 ) " + joiner + "( x is in xyz ) ");
    EXPECT_EQ(lines[2], "Expanded Values:");
    EXPECT_EQ(lines[3], "     alpha = alpha  [string comparison evaluates true]");
    const auto titles = Channel->Of<TCoreActionSetLogTitleMessage>();
    // Titles are not filtered by action, so this also shows that nothing else in the run sent one.
    // It relies on the channel having been cleared for this case.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->LogTitle, std::string("if  [ ") + (c.Result ? "True" : "False") + " ]");
  }
}

// Both sides must be exactly one reference to a datetime variable. A string variable holding the
// same date text, or a single blank after the reference, turns the comparison into one of strings.
TEST_F(DecisionsTest, DateTimeVariablesCompareAsDatesOnlyWhenReferencedAlone)
{
  Define("D1", TVariableType::btDateTime, "2024-01-02");
  Define("D2", TVariableType::btDateTime, "2023-12-31");
  Define("S", TVariableType::btString, "2023-12-31");
  struct TCase
  {
    std::string Left, Right;
    std::string Type;
  };
  for (const TCase& c :
       {TCase{"%D1%", "$(D2)", "datetime"}, TCase{"%D1%", "$(S)", "string"}, TCase{"%D1% ", "$(D2)", "string"}}) {
    SCOPED_TRACE(c.Left + " > " + c.Right);
    List->Clear();
    Channel->Clear();
    const auto decision = AddIf(Root(), c.Left, TZBIfOperator::coGreaterThan, c.Right);
    EXPECT_TRUE(Run());
    const Lines_t lines = LinesOf(decision);
    ASSERT_GE(lines.size(), 4u);
    // Only the chosen comparison type is checked, not the result: 2024-01-02 is greater than
    // 2023-12-31 both as a date and as text, so the result could not tell the two apart.
    EXPECT_NE(lines[3].find("[" + c.Type + " comparison"), std::string::npos) << lines[3];
  }
}

// Each setup starts from a decision that would be true ("a" = "a") and breaks it in one way. With
// the ignore flag set, the error is logged, the children do not run and the list carries on.
TEST_F(DecisionsTest, IfFailuresAreOrdinaryFailures)
{
  struct TCase
  {
    std::string Name;
    std::function<void(TZBIfThenAction&)> Setup;
    std::string Error;
  };
  const std::vector<TCase> cases{
    {"no terms",
     [](TZBIfThenAction& decision) {
       decision.GetLHSValues().Clear();
       decision.GetRHSValues().Clear();
       decision.DeleteTerm(0);
     },
     "Error : No terms specified for evaluation."},
    {"bad pattern",
     [](TZBIfThenAction& decision) {
       decision.SetIfOperator(TZBIfOperator::coRegExpMatch);
       decision.SetValue2("(");
     },
     "Error : Could not evaluate expression \"(\" : "},
    {"runaway pattern",
     [](TZBIfThenAction& decision) {
       // Nested repetition lets a backtracking matcher split the forty letters in exponentially
       // many ways before the "!" rules out a match. The evaluation has to give up with an error
       // instead of running on.
       decision.SetValue1(std::string(40, 'a') + "!");
       decision.SetIfOperator(TZBIfOperator::coRegExpMatch);
       decision.SetValue2("(a+)+$");
     },
     "Error : Could not evaluate expression \"(a+)+$\" : "},
    {"unknown variable", [](TZBIfThenAction& decision) { decision.SetValue1("%NOPE%"); },
     "Error expanding Term 1 left hand value : "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    List->Clear();
    Channel->Clear();
    const auto decision = AddIf(Root(), "a", TZBIfOperator::coEqual, "a");
    c.Setup(*decision);
    decision->SetIgnoreFailure(true);
    const auto child = Add(decision, "child");
    const auto after = Add("after");

    EXPECT_TRUE(Run());
    EXPECT_EQ(decision->GetActionStatus(), TZBActionStatus::bsErrorIgnored);
    EXPECT_EQ(child->Attempts, 0);
    EXPECT_EQ(after->Attempts, 1);
    const Lines_t lines = LinesOf(decision);
    ASSERT_FALSE(lines.empty());
    // Only the start of the line is compared, because three of the expected texts end at a colon
    // that is followed by further detail.
    EXPECT_EQ(lines.back().substr(0, c.Error.size()), c.Error);
  }
}

TEST_F(DecisionsTest, OperatorStringsOfProjectFiles)
{
  using O = TZBIfOperator;
  // Each operator must survive the trip to text and back, with blanks around the text ignored. The
  // loop relies on the enumerators running from 0 without gaps up to coNotEndsWith; one added
  // after that needs the bound moved.
  for (int i = 0; i <= static_cast<int>(O::coNotEndsWith); ++i) {
    const auto op = static_cast<O>(i);
    EXPECT_EQ(TZBIfThenAction::GetOperatorFromString("  " + TZBIfThenAction::GetOperatorString(op) + " "), op);
  }
  EXPECT_EQ(TZBIfThenAction::GetOperatorFromString("matches RegExp"), O::coRegExpMatch);
  EXPECT_EQ(TZBIfThenAction::GetOperatorFromString("does not match RegExp"), O::coNotRegExpMatch);
  // Text that is not recognised gives coEqual, not an error, so a changed operator spelling would
  // silently alter the meaning of a stored project.
  EXPECT_EQ(TZBIfThenAction::GetOperatorFromString("Matches regular expression"), O::coEqual);

  // The three lists always agree in length.
  TZBIfThenAction decision;
  // Only the left list is extended, yet the new term is complete: its operator is coEqual and its
  // right value is empty.
  decision.GetLHSValues().Add("second");
  EXPECT_EQ(decision.GetTermCount(), 2);
  EXPECT_EQ(decision.GetOperators(1), O::coEqual);
  EXPECT_EQ(decision.GetRHSValues().Strings(1), "");
  decision.SetValue1("first");
  decision.SetValue2("1");
  // The default joiner is "or". It stands only between terms, so it disappears once the second
  // term is deleted.
  EXPECT_EQ(decision.GetFormattedDescription(), "If [first] = [1]  or  [second] = []");
  decision.DeleteTerm(1);
  EXPECT_EQ(decision.GetFormattedDescription(), "If [first] = [1]");
}

// The disabled If would be true if it were evaluated. The first Else must pass over it and over
// the plain action in between to reach the false If, and so it runs its child.
TEST_F(DecisionsTest, ElsePairsWithTheNearestEnabledIfBeforeIt)
{
  AddIf(Root(), "1", TZBIfOperator::coEqual, "2");
  const auto disabledIf = AddIf(Root(), "1", TZBIfOperator::coEqual, "1");
  disabledIf->SetEnabled(false);
  Add("between");
  const auto otherwise = Add<TZBElseAction>("else");
  const auto child = Add(otherwise, "else child");
  // This true If is nearer to the second Else than the false one at the top. If the pairing went
  // back too far, the skipped child would run.
  const auto matched = AddIf(Root(), "1", TZBIfOperator::coEqual, "1");
  const auto second = Add<TZBElseAction>("second else");
  const auto skipped = Add(second, "skipped child");

  EXPECT_TRUE(Run());
  EXPECT_EQ(child->Attempts, 1);
  EXPECT_EQ(otherwise->GetActionStatus(), TZBActionStatus::bsCompleted);
  EXPECT_TRUE(matched->TestResult());
  EXPECT_EQ(skipped->Attempts, 0);
  EXPECT_EQ(second->GetActionStatus(), TZBActionStatus::bsCompletedSkipped);
}

// Contrast with the failures of an If or a Switch: here neither the enclosing try block nor the
// ignore flag helps. Run() fails, the status stays bsError and the handler is never attempted.
TEST_F(DecisionsTest, FlowControlMisplacementsStopTheListEvenInsideATryBlock)
{
  struct TCase
  {
    std::string Name;
    std::function<IZBActionPtr(const IZBActionPtr&)> Build;
    std::string Error;
  };
  const std::vector<TCase> cases{
    {"else without if", [this](const IZBActionPtr& parent) { return Add<TZBElseAction>(parent, "misplaced"); },
     "Error : Previous Sibling Action must be an \"If Then\" Action, or the Parent Action must be a Switch "
     "Action!"},
    {"if prev failed first",
     [this](const IZBActionPtr& parent) { return Add<TZBIfPrevFailedAction>(parent, "misplaced"); },
     "Error : Action has no Previous Sibling!"},
    {"case outside switch", [this](const IZBActionPtr& parent) { return Add<TZBCaseAction>(parent, "misplaced"); },
     "Error : Parent Action not Switch Action!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    List->Clear();
    Channel->Clear();
    const auto tryAction = Add<TZBTryAction>("try");
    // The misplaced action becomes the first child of the try block, so it has neither a previous
    // sibling nor a Switch as parent, which is what each of the three errors is about.
    const IZBActionPtr misplaced = c.Build(tryAction);
    misplaced->SetIgnoreFailure(true); // never ignored by flow control
    const auto katch = Add<TZBExceptAction>("catch");
    const auto handler = Add(katch, "handler");
    Add<TZBEndBlockAction>("end");

    EXPECT_FALSE(Run());
    EXPECT_EQ(misplaced->GetActionStatus(), TZBActionStatus::bsError);
    EXPECT_EQ(handler->Attempts, 0);
    EXPECT_EQ(LinesOf(misplaced), (Lines_t{c.Error}));
  }
}

TEST_F(DecisionsTest, IfPrevActionFailedLooksAtTheActionBeforeIt)
{
  struct TCase
  {
    bool PreviousFails;
    bool ChildRuns;
    std::string Line;
  };
  for (const TCase& c : {TCase{true, true, "Previous action failed, child actions will be run"},
                         TCase{false, false, "Previous action succeeded, child actions will not be run"}}) {
    SCOPED_TRACE(c.Line);
    List->Clear();
    Channel->Clear();
    const auto previous = Add("previous");
    // Results holds the outcome the step is to return, so {false} makes it fail.
    previous->Results = {!c.PreviousFails};
    // Lets the run get past the failing step. The check still has to see that step as failed
    // although its failure was ignored.
    previous->SetIgnoreFailure(true);
    // A comment does not count as the previous action; the check looks through it to the step
    // before.
    Add<TCommentAction>("a comment in between");
    const auto check = Add<TZBIfPrevFailedAction>("check");
    const auto child = Add(check, "child");
    const auto after = Add("after");

    EXPECT_TRUE(Run());
    EXPECT_EQ(child->Attempts, c.ChildRuns ? 1 : 0);
    EXPECT_EQ(after->Attempts, 1);
    EXPECT_EQ(check->TestResult(), c.ChildRuns);
    EXPECT_EQ(LinesOf(check), (Lines_t{c.Line}));
  }
}

// Cases are tried in order and the first match ends the search. In the first row "RELEASE" equals
// "Release" without regard to case, and the third case would match too but is never reached. A
// pattern may match anywhere unless anchored: "^lease" fails on "Release" while "lease" matches.
TEST_F(DecisionsTest, SwitchRunsTheFirstMatchingCaseOnlyThenLeaves)
{
  Define("CONFIG", TVariableType::btString, "Release");
  struct TCase
  {
    std::vector<std::pair<std::string, bool>> Cases; // value, regex
    int Matching;                                    // -1: none, the Else runs
  };
  const std::vector<TCase> cases{
    {{{"debug", false}, {"RELEASE", false}, {"release", false}}, 1},
    {{{"^rel", true}, {"Release", false}}, 0},
    {{{"^lease", true}, {"lease", true}}, 1},
    {{{"debug", false}, {"^x", true}}, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Cases.front().first);
    List->Clear();
    Channel->Clear();
    const auto choice = Add<TZBSwitchAction>("switch");
    choice->SwitchValue = "%CONFIG%";
    // Comments are accepted among the children of a Switch, although other actions are not.
    Add<TCommentAction>(choice, "comment");
    std::vector<std::shared_ptr<TZBCaseAction>> items;
    std::vector<std::shared_ptr<TStepAction>> bodies;
    for (const auto& [value, regex] : c.Cases) {
      items.push_back(AddCase(choice, value, regex));
      bodies.push_back(Add(items.back(), "body " + value));
    }
    const auto otherwise = Add<TZBElseAction>(choice, "else");
    const auto fallback = Add(otherwise, "fallback");
    const auto after = Add("after");

    EXPECT_TRUE(Run());
    EXPECT_EQ(LinesOf(choice), (Lines_t{"Switch value: Release"}));
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool matching = static_cast<int>(i) == c.Matching;
      EXPECT_EQ(bodies[i]->Attempts, matching ? 1 : 0) << i;
      // Cases before the match were tested and skipped; with no match (-1) that holds for all of
      // them.
      if (c.Matching < 0 || static_cast<int>(i) < c.Matching) {
        EXPECT_EQ(items[i]->GetActionStatus(), TZBActionStatus::bsCompletedSkipped) << i;
        EXPECT_EQ(LinesOf(items[i]), (Lines_t{"Case [" + c.Cases[i].first + "] doesn't match"}));
      } else if (matching) {
        EXPECT_EQ(LinesOf(items[i]), (Lines_t{"Case [" + c.Cases[i].first + "] matches"}));
      } else {
        EXPECT_EQ(items[i]->GetActionStatus(), TZBActionStatus::bsReady) << i; // never reached
      }
    }
    EXPECT_EQ(fallback->Attempts, c.Matching < 0 ? 1 : 0);
    EXPECT_EQ(after->Attempts, 1);
  }
}

// An empty value fails the Switch unless AllowBlankValue is set. Such a failure goes to the
// handler of the try block, and the run as a whole succeeds.
TEST_F(DecisionsTest, SwitchFailuresAreOrdinaryAndItsChildrenAreChecked)
{
  struct TCase
  {
    std::string Name;
    std::string Value;
    bool AllowBlank;
    bool StrayChild;
    bool Fails;
    std::string Line;
  };
  const std::vector<TCase> cases{
    {"blank", "", false, false, true, "SwitchValue is empty"},
    {"blank allowed", "", true, false, false, "Switch value: "},
    {"stray child", "x", false, true, true, "Only Case or Else Actions may be child actions of the Switch Action"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    List->Clear();
    Channel->Clear();
    const auto tryAction = Add<TZBTryAction>("try");
    const auto choice = Add<TZBSwitchAction>(tryAction, "switch");
    choice->SwitchValue = c.Value;
    choice->AllowBlankValue = c.AllowBlank;
    const auto item = AddCase(choice, "x");
    // The stray action comes after a Case that would match "x". That Case must still be bsReady
    // after the run, which shows that the children are checked before the first of them runs.
    if (c.StrayChild)
      Add(choice, "stray");
    const auto katch = Add<TZBExceptAction>("catch");
    const auto handler = Add(katch, "handler");
    Add<TZBEndBlockAction>("end");

    EXPECT_TRUE(Run());
    EXPECT_EQ(handler->Attempts, c.Fails ? 1 : 0); // caught: not fatal
    // With a blank value allowed, "" is compared with "x" and does not match, so the Case is
    // skipped; having no Else is no error.
    EXPECT_EQ(item->GetActionStatus(), c.Fails ? TZBActionStatus::bsReady : TZBActionStatus::bsCompletedSkipped);
    EXPECT_EQ(LinesOf(choice).back(), c.Line);
  }
}

// Even a comment after the Else breaks the rule, though comments are allowed earlier in a Switch.
// The value "x" does not match the case "y", so the Else is reached and reports the error itself.
// It stops the list like other misplacements, so neither its child nor the action after the Switch
// runs.
TEST_F(DecisionsTest, ElseMustBeTheLastChildOfASwitch)
{
  const auto choice = Add<TZBSwitchAction>("switch");
  choice->SwitchValue = "x";
  AddCase(choice, "y");
  const auto otherwise = Add<TZBElseAction>(choice, "else");
  const auto fallback = Add(otherwise, "fallback");
  Add<TCommentAction>(choice, "trailing comment");
  const auto after = Add("after");

  EXPECT_FALSE(Run());
  EXPECT_EQ(LinesOf(otherwise), (Lines_t{"Error : Else must be the last child of Switch!"}));
  EXPECT_EQ(fallback->Attempts, 0);
  EXPECT_EQ(after->Attempts, 0);
}
