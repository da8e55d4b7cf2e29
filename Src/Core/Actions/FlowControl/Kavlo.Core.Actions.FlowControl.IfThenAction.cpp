/*
 * Decides at run time whether groups of child actions run: an If over one or more terms, an Else
 * that reverses an earlier decision, and a test for the failure of the preceding action. Execute
 * works out the decision and keeps it in a member. GetNextActionSource or GetNextAction then reads
 * that member to send the run past the children, so Execute has to come first. Else gets its
 * decision from an earlier sibling through TestResult, or from a parent Switch. A negative
 * decision is still a successful action, marked as skipped. The terms of an If lie in three
 * parallel string lists, which GetTermCount pads to one length before they are indexed.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IfThenAction.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.FlowControlBase.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <array>

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TZBIfOperator>()
{
  // The names follow the declaration order of TZBIfOperator, so a new operator has to go in at the
  // same position here, in the enum and in DisplayStrings.
  static const TEnumMeta meta{"TZBIfOperator",
                              {"coEqual", "coNotEqual", "coLessThan", "coLessThanOrEqual", "coGreaterThan",
                               "coGreaterThanOrEqual", "coRegExpMatch", "coNotRegExpMatch", "coIsSubstring",
                               "coNotSubstring", "coIsCSVMember", "coNotCSVMember", "coStartsWith", "coNotStartsWith",
                               "coEndsWith", "coNotEndsWith"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TZBIfTermJoiner>()
{
  static const TEnumMeta meta{"TZBIfTermJoiner", {"jwAnd", "jwOr"}};
  return meta;
}

namespace {

// Indexed by the numeric value of TZBIfOperator: entry 6, "matches Regular Expression", belongs to
// coRegExpMatch. GetOperatorString reads the table by index, and GetOperatorFromString casts a
// found index back to the enum. The same texts are stored in project files, so rewording one makes
// files that hold the old text read as "=" unless GetOperatorFromString learns the old form.
const std::array<std::string, 16>& DisplayStrings()
{
  static const std::array<std::string, 16> strings{"=",
                                                   "<>",
                                                   "<",
                                                   "<=",
                                                   ">",
                                                   ">=",
                                                   "matches Regular Expression",
                                                   "does not match Regular Expression",
                                                   "is in",
                                                   "is not in",
                                                   "is in CSV",
                                                   "is not in CSV",
                                                   "starts with",
                                                   "does not start with",
                                                   "ends with",
                                                   "does not end with"};
  return strings;
}

const char* ComparisonTypeName(TZBIfComparisonType type)
{
  switch (type) {
  case TZBIfComparisonType::ctInteger:
    return "integer";
  case TZBIfComparisonType::ctFloat:
    return "floating point";
  case TZBIfComparisonType::ctBoolean:
    return "boolean";
  case TZBIfComparisonType::ctDateTime:
    return "datetime";
  default:
    return "string";
  }
}

// A value as the log shows it: at most 33 characters.
std::string Shortened(const std::string& value)
{
  // Counts characters rather than bytes, so a multi-byte character is not cut in two. A value of
  // 33 characters stays whole; one of 34 becomes its first 30 plus "...", which is 33 again.
  return Platform::Utf8Length(value) > 33 ? Platform::Utf8Copy(value, 1, 30) + "..." : value;
}

// -1, 0 or 1.
template <class T>
int Order(const T& a, const T& b)
{
  // Uses nothing but operator<, so it serves integers, floating-point numbers, Booleans and
  // date-times alike; two values of which neither is less than the other count as equal.
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Turns a three-way order into the answer for an ordering operator: order -1 holds for
// coLessThanOrEqual and fails for coEqual. The default branch stands for coGreaterThanOrEqual, so
// the caller must rule out the text operators with IsOrdering first.
bool HoldsFor(TZBIfOperator op, int order)
{
  switch (op) {
  case TZBIfOperator::coEqual:
    return order == 0;
  case TZBIfOperator::coNotEqual:
    return order != 0;
  case TZBIfOperator::coLessThan:
    return order < 0;
  case TZBIfOperator::coLessThanOrEqual:
    return order <= 0;
  case TZBIfOperator::coGreaterThan:
    return order > 0;
  default:
    return order >= 0;
  }
}

// Relies on the six ordering operators being declared first in TZBIfOperator, with
// coGreaterThanOrEqual as the last of them.
bool IsOrdering(TZBIfOperator op)
{
  return op <= TZBIfOperator::coGreaterThanOrEqual;
}

// The variable a raw text refers to when it is nothing but one reference.
bool SingleReference(const std::string& text, std::string& name)
{
  // Accepts "%Name%" and "$(Name)" and captures Name. The anchors reject any text around the
  // reference, and the character class rejects a name that holds a percent sign, dot, exclamation
  // mark or closing parenthesis, so "%A% %B%" is not a single reference. The name argument is
  // written only on success.
  const IMatchPtr match = RegEx::Match(text, R"(^(?:%|\$\()([^%.!)]+)(?:%|\))$)");
  if (!match || !match->Success())
    return false;
  name = match->Groups()->Item(1)->Value();
  return true;
}

// The ordering of two texts by the first type both read as.
int OrderOfValues(const std::string& left, const std::string& right, TZBIfComparisonType& type)
{
  // The order of the attempts matters. "10" and "9" compare as integers and give 1, though as text
  // "10" would sort first. "1.5" and "2" fail as integers because one side does not read as such,
  // then give -1 as floating-point numbers. "5" and "x" share no typed reading and end as text.
  // The type argument tells the caller which reading was used.
  std::int64_t leftInt = 0;
  std::int64_t rightInt = 0;
  if (Platform::TryStrToInt64(left, leftInt) && Platform::TryStrToInt64(right, rightInt)) {
    type = TZBIfComparisonType::ctInteger;
    return Order(leftInt, rightInt);
  }
  double leftFloat = 0;
  double rightFloat = 0;
  if (Platform::TryStrToFloat(left, leftFloat) && Platform::TryStrToFloat(right, rightFloat)) {
    type = TZBIfComparisonType::ctFloat;
    return Order(leftFloat, rightFloat);
  }
  bool leftBool = false;
  bool rightBool = false;
  if (Platform::TryStrToBool(left, leftBool) && Platform::TryStrToBool(right, rightBool)) {
    type = TZBIfComparisonType::ctBoolean;
    return Order(leftBool, rightBool);
  }
  type = TZBIfComparisonType::ctString;
  // The result of CompareNames is reduced to its sign, because callers expect exactly -1, 0 or 1.
  const int order = Platform::CompareNames(left, right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool IsCSVMember(const std::string& item, const std::string& list)
{
  // Commas become line breaks so that the string list does the splitting: "a,b,c" gives three
  // items. A line break already in the text separates items too. The items are compared as split,
  // without trimming them here.
  std::string lines = list;
  for (char& c : lines)
    if (c == ',')
      c = '\n';
  Platform::TStringList items;
  items.SetText(lines);
  for (int i = 0; i < items.Count(); ++i)
    if (Platform::SameName(items.Strings(i), item))
      return true;
  return false;
}

// The outcome of a text operator; the "not" forms negate it.
bool TextOperatorHolds(TZBIfOperator op, const std::string& left, const std::string& right)
{
  // Each pair of operators shares one test, and comparing its outcome with "is this the positive
  // form" does the negation. With no match and coNotRegExpMatch the line reads false == false, so
  // the term holds.
  switch (op) {
  case TZBIfOperator::coRegExpMatch:
  case TZBIfOperator::coNotRegExpMatch: {
    bool matched = false;
    try {
      // The right-hand value is the pattern, the left-hand value the text searched, and case is
      // ignored.
      matched = RegEx::IsMatch(left, right, {RegExOption::IgnoreCase});
    } catch (const ERegularExpressionError& e) {
      // Rethrown with the pattern in the message, so that the error Execute logs shows which
      // expression could not be evaluated.
      throw Exception("Could not evaluate expression \"" + right + "\" : " + e.Message());
    }
    return matched == (op == TZBIfOperator::coRegExpMatch);
  }
  case TZBIfOperator::coIsSubstring:
  case TZBIfOperator::coNotSubstring:
    // An empty left value is in nothing. Without that check find would report the empty text at
    // position 0 of any right value.
    return (!left.empty() && right.find(left) != std::string::npos) == (op == TZBIfOperator::coIsSubstring);
  case TZBIfOperator::coIsCSVMember:
  case TZBIfOperator::coNotCSVMember:
    return IsCSVMember(left, right) == (op == TZBIfOperator::coIsCSVMember);
  case TZBIfOperator::coStartsWith:
  case TZBIfOperator::coNotStartsWith:
    // Both sides are folded first, so the test does not depend on case. An empty right value is a
    // prefix of every text, so "starts with" then holds.
    return Platform::FoldName(left).starts_with(Platform::FoldName(right)) == (op == TZBIfOperator::coStartsWith);
  default:
    // Callers pass no ordering operator, so coEndsWith and coNotEndsWith are what is left for this
    // branch.
    return Platform::FoldName(left).ends_with(Platform::FoldName(right)) == (op == TZBIfOperator::coEndsWith);
  }
}

// The nearest earlier sibling that answers the test, or none.
template <class Test>
IZBActionPtr PreviousSibling(const IZBActionPtr& action, Test test)
{
  // The walk starts one step before the action, so the action itself is not tested, and it goes
  // backwards, so the nearest match wins.
  for (IZBActionPtr sibling = action->GetPrevSibling(); sibling; sibling = sibling->GetPrevSibling())
    if (test(sibling))
      return sibling;
  return nullptr;
}

} // namespace

// TZBIfThenAction

TZBIfThenAction::TZBIfThenAction()
{
  // A new action starts with one term that compares two empty texts by "=", so the accessors of
  // the first term have something to work on.
  FLHSValues.Add({});
  FRHSValues.Add({});
  FOperators.Add("=");
  SetExpandActionLogTitle(false);
}

const TClassMeta& TZBIfThenAction::ClassMeta()
{
  using A = TZBIfThenAction;
  // Operator, Value1 and Value2 are views of the first term and are not stored; the storage
  // strings carry the terms, one line for each. The static is initialised on the first call, so
  // the class is registered once.
  static const TClassMeta& meta =
    TClassBuilder<A>("TZBIfThenAction", &TZBAction::ClassMeta())
      .SerializeAs("action.ifthen")
      .Property("OperatorsStorageString", &A::GetOperatorsStorageString, &A::SetOperatorsStorageString)
      .Property("LHSStorageString", &A::GetLHSStorageString, &A::SetLHSStorageString)
      .Property("RHSStorageString", &A::GetRHSStorageString, &A::SetRHSStorageString)
      .StringList("LHSValues", &A::GetLHSValues)
      .StringList("RHSValues", &A::GetRHSValues)
      .Property("Operator", &A::GetIfOperator, &A::SetIfOperator)
      .NotStored()
      .Property("Value1", &A::GetValue1, &A::SetValue1)
      .NotStored()
      .Property("Value2", &A::GetValue2, &A::SetValue2)
      .NotStored()
      .Field("TermJoiner", &A::TermJoiner)
      .Field("ShortCircuitEvaluation", &A::ShortCircuitEvaluation)
      .Field("ResultInLogTitle", &A::ResultInLogTitle)
      .Register();
  return meta;
}

int TZBIfThenAction::GetTermCount()
{
  // The longest list sets the count and the others are filled up to it. Three left values with one
  // right value and one operator give 3, after two empty right values and two "=" are added. So
  // this getter changes the lists, and callers use it before indexing them.
  const int count = std::max({FLHSValues.Count(), FRHSValues.Count(), FOperators.Count()});
  while (FOperators.Count() < count)
    FOperators.Add("=");
  while (FLHSValues.Count() < count)
    FLHSValues.Add({});
  while (FRHSValues.Count() < count)
    FRHSValues.Add({});
  return count;
}

void TZBIfThenAction::DeleteTerm(int index)
{
  // GetTermCount has padded the lists by the time of the deletes, so an index that passes the
  // check exists in all three and they stay aligned.
  if (index < 0 || index >= GetTermCount())
    return;
  FLHSValues.Delete(index);
  FRHSValues.Delete(index);
  FOperators.Delete(index);
}

TZBIfOperator TZBIfThenAction::GetOperators(int index)
{
  if (FOperators.Count() == 0)
    FOperators.Add("=");
  return GetOperatorFromString(FOperators.Strings(index));
}

void TZBIfThenAction::SetOperators(int index, TZBIfOperator value)
{
  // Fills the gap with "=" up to the index: setting operator 2 in a list of one adds two entries
  // first. The value lists are not touched here; GetTermCount brings them level later.
  while (FOperators.Count() <= index)
    FOperators.Add("=");
  FOperators.SetString(index, GetOperatorString(value));
}

TZBIfOperator TZBIfThenAction::GetOperatorFromString(const std::string& text)
{
  // Both sides are trimmed, so blanks around a stored operator do not turn it into the "=" that
  // unknown text falls back to.
  const std::string_view trimmed = Platform::Trim(text);
  const auto& strings = DisplayStrings();
  for (std::size_t i = 0; i < strings.size(); ++i)
    if (Platform::Trim(strings[i]) == trimmed)
      return static_cast<TZBIfOperator>(i);
  if (trimmed == "matches RegExp")
    return TZBIfOperator::coRegExpMatch;
  if (trimmed == "does not match RegExp")
    return TZBIfOperator::coNotRegExpMatch;
  return TZBIfOperator::coEqual;
}

std::string TZBIfThenAction::GetOperatorString(TZBIfOperator value)
{
  return DisplayStrings().at(static_cast<std::size_t>(value));
}

std::string TZBIfThenAction::GetValue1()
{
  return FLHSValues.Count() > 0 ? FLHSValues.Strings(0) : std::string();
}

void TZBIfThenAction::SetValue1(const std::string& value)
{
  if (FLHSValues.Count() == 0)
    FLHSValues.Add({});
  FLHSValues.SetString(0, value);
}

std::string TZBIfThenAction::GetValue2()
{
  return FRHSValues.Count() > 0 ? FRHSValues.Strings(0) : std::string();
}

void TZBIfThenAction::SetValue2(const std::string& value)
{
  // Only the right-hand list grows here; the next GetTermCount gives the other lists a matching
  // entry.
  if (FRHSValues.Count() == 0)
    FRHSValues.Add({});
  FRHSValues.SetString(0, value);
}

TZBIfOperator TZBIfThenAction::GetIfOperator()
{
  return GetOperators(0);
}

void TZBIfThenAction::SetIfOperator(TZBIfOperator value)
{
  SetOperators(0, value);
}

bool TZBIfThenAction::TestResult()
{
  return FResult;
}

bool TZBIfThenAction::EvaluateTerm(int index, const std::string& left, const std::string& right)
{
  const TZBIfOperator op = GetOperators(index);
  const std::string shownLeft = Shortened(left);
  const std::string shownRight = Shortened(right);
  // Text operators work on the expanded texts as they are, so no comparison type is worked out or
  // logged for them.
  if (!IsOrdering(op)) {
    const bool outcome = TextOperatorHolds(op, left, right);
    SendMessage("     \"" + shownLeft + "\" " + GetOperatorString(op) + " \"" + shownRight + "\"",
                TStatusTag::Information);
    return outcome;
  }
  TZBIfComparisonType type = TZBIfComparisonType::ctString;
  int order = 0;
  std::string leftName;
  std::string rightName;
  // The raw texts of the term are examined, not the expanded ones, because a variable's type can
  // only be looked up by its name. Two date-time variables are then compared by value, since the
  // order of formatted dates as text need not follow time.
  if (SingleReference(FLHSValues.Strings(index), leftName) && SingleReference(FRHSValues.Strings(index), rightName) &&
      GetVariableType(leftName) == TVariableType::btDateTime &&
      GetVariableType(rightName) == TVariableType::btDateTime) {
    type = TZBIfComparisonType::ctDateTime;
    order = Order(GetVariableValue(leftName).AsDate(), GetVariableValue(rightName).AsDate());
  } else {
    order = OrderOfValues(left, right, type);
  }
  const bool outcome = HoldsFor(op, order);
  SendMessage("     " + shownLeft + " " + GetOperatorString(op) + " " + shownRight + "  [" + ComparisonTypeName(type) +
                " comparison evaluates " + (outcome ? "true" : "false") + "]",
              TStatusTag::Information);
  return outcome;
}

bool TZBIfThenAction::Execute()
{
  // Cleared first, so that a run that fails before its first term does not leave an earlier
  // decision for TestResult.
  FResult = false;
  const int count = GetTermCount();
  if (count == 0) {
    SendMessage("Error : No terms specified for evaluation.", TStatusTag::Error);
    return false;
  }
  SendMessage("Expression:", TStatusTag::Information);
  const bool joinedByOr = TermJoiner == TZBIfTermJoiner::jwOr;
  std::string expression = "     If ";
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      expression += joinedByOr ? "or " : "and ";
    // Logs the terms before expansion, with their references still in them; EvaluateTerm logs the
    // expanded values later.
    expression +=
      "( " + FLHSValues.Strings(i) + " " + GetOperatorString(GetOperators(i)) + " " + FRHSValues.Strings(i) + " ) ";
  }
  SendMessage(expression, TStatusTag::Information);
  SendMessage("Expanded Values:", TStatusTag::Information);

  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    std::string left;
    std::string right;
    // Expansion happens inside the loop, so terms that short-circuit evaluation leaves out are not
    // expanded and cannot fail the action. A value that cannot be expanded fails the action at
    // once.
    if (!TryExpandExpression("Term " + number + " left hand value", FLHSValues.Strings(i), left, false) ||
        !TryExpandExpression("Term " + number + " rigth and value", FRHSValues.Strings(i), right, false))
      return false;
    bool outcome = false;
    try {
      outcome = EvaluateTerm(i, left, right);
    } catch (const std::exception& e) {
      SendMessage(std::string("Error : ") + e.what(), TStatusTag::Error);
      return false;
    }
    // Terms combine from left to right, and the first one sets the result, so no neutral start
    // value is needed. False, true gives true when joined by or, and false when joined by and.
    FResult = i == 0 ? outcome : (joinedByOr ? FResult || outcome : FResult && outcome);
    // Under or, a true result can no longer change; under and, a false one cannot. Both cases are
    // the single test FResult == joinedByOr, so the remaining terms are left out.
    if (ShortCircuitEvaluation && FResult == joinedByOr)
      break;
  }

  if (ResultInLogTitle)
    SendSetActionLogTitleMessage(ShownLogTitle(*this) + "  [ " + (FResult ? "True" : "False") + " ]");
  SendMessage(FResult ? "Expression evaluated True - child actions will be run"
                      : "Expression evaluated False - child actions will be skipped",
              TStatusTag::Success);
  // A false expression is an outcome and not a failure: the status says skipped, while the return
  // value stays true.
  if (!FResult)
    SetActionStatus(TZBActionStatus::bsCompletedSkipped);
  return true;
}

void TZBIfThenAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  // Steps in only before the children and only on a negative decision; otherwise next keeps the
  // value the caller gave it.
  if (state == TZBNextActionSourceState::nsBeforeChildren && !FResult)
    next = TZBNextAction::naDelegateToParent;
}

bool TZBIfThenAction::Validate(const IZBActionValidationErrorPtr& /*errors*/)
{
  return true;
}

void TZBIfThenAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  for (const char* name : {"LHSStorageString", "RHSStorageString", "OperatorsStorageString"})
    props.Add(name);
}

TZBActionType TZBIfThenAction::GetActionType()
{
  return TZBActionType::atIfThenAction;
}

std::string TZBIfThenAction::GetActionName()
{
  return "If .. Then";
}

std::string TZBIfThenAction::GetFormattedDescription()
{
  // GetTermCount pads the lists, which makes the indexing in the lambda valid. Two terms joined by
  // or read "If [a] = [1]  or  [b] = [2]".
  const int count = GetTermCount();
  const auto term = [this](int i) {
    return "[" + FLHSValues.Strings(i) + "] " + GetOperatorString(GetOperators(i)) + " [" + FRHSValues.Strings(i) + "]";
  };
  if (count == 1)
    return "If " + term(0);
  std::string text = "If";
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      text += TermJoiner == TZBIfTermJoiner::jwOr ? "  or " : "  and ";
    text += " " + term(i);
  }
  return text;
}

std::string TZBIfThenAction::GetQuickHelpFilename()
{
  return "IfThenAction.html";
}

int TZBIfThenAction::GetHelpTopicID()
{
  return 2900;
}

// TZBElseAction

const TClassMeta& TZBElseAction::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TZBElseAction>("TZBElseAction", &TZBFlowControlAction::ClassMeta())
                                    .SerializeAs("action.else")
                                    .Register();
  return meta;
}

bool TZBElseAction::Execute()
{
  // Starts negative, so an Else that ends in an error does not keep the decision of an earlier
  // run.
  FDecision = false;
  try {
    // A Switch parent takes precedence: inside one, earlier If siblings are not looked at.
    if (const auto switchAction = Supports<IZBSwitchAction>(GetParent())) {
      // A Case placed after the Else would not have been tried yet, so CaseFound could not be
      // relied on; hence the Else must be last.
      if (GetNextSibling())
        throw Exception("Else must be the last child of Switch!");
      FDecision = !switchAction->CaseFound();
    } else {
      // Disabled actions and those of other types are passed over, so the If need not stand
      // directly before the Else. If Prev Action Failed reports the same action type and also
      // implements IDecisionAction, so an Else can pair with it too.
      const auto decision = Supports<IDecisionAction>(PreviousSibling(Self(), [](const IZBActionPtr& sibling) {
        return sibling->GetEnabled() && sibling->GetActionType() == TZBActionType::atIfThenAction;
      }));
      if (!decision)
        throw Exception("Previous Sibling Action must be an \"If Then\" Action, or the Parent Action must be a "
                        "Switch Action!");
      FDecision = !decision->TestResult();
    }
  } catch (const std::exception& e) {
    SendMessage(std::string("Error : ") + e.what(), TStatusTag::Error);
    return false;
  }
  if (!FDecision)
    SetActionStatus(TZBActionStatus::bsCompletedSkipped);
  return true;
}

void TZBElseAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  if (state == TZBNextActionSourceState::nsBeforeChildren && !FDecision)
    next = TZBNextAction::naDelegateToParent;
}

TZBActionType TZBElseAction::GetActionType()
{
  return TZBActionType::atElseAction;
}

std::string TZBElseAction::GetActionName()
{
  return "Else";
}

std::string TZBElseAction::GetQuickHelpFilename()
{
  return "ElseAction.html";
}

int TZBElseAction::GetHelpTopicID()
{
  return 3010;
}

// TZBIfPrevFailedAction

const TClassMeta& TZBIfPrevFailedAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBIfPrevFailedAction>("TZBIfPrevFailedAction", &TZBFlowControlAction::ClassMeta())
      .SerializeAs("action.if.prevfailed")
      .Register();
  return meta;
}

bool TZBIfPrevFailedAction::TestResult()
{
  return FDecision;
}

bool TZBIfPrevFailedAction::Execute()
{
  FDecision = false;
  // Comments and disabled actions do not run, so their status says nothing about a failure.
  const IZBActionPtr previous = PreviousSibling(Self(), [](const IZBActionPtr& sibling) {
    return sibling->GetEnabled() && sibling->GetActionType() != TZBActionType::atCommentAction;
  });
  if (!previous) {
    SendMessage("Error : Action has no Previous Sibling!", TStatusTag::Error);
    return false;
  }
  const TZBActionStatus status = previous->GetActionStatus();
  // An ignored error still counts as a failure here, which lets the children react to an error
  // that did not stop the run.
  FDecision = status == TZBActionStatus::bsError || status == TZBActionStatus::bsErrorIgnored;
  SendMessage(FDecision ? "Previous action failed, child actions will be run"
                        : "Previous action succeeded, child actions will not be run",
              TStatusTag::Success);
  if (!FDecision)
    SetActionStatus(TZBActionStatus::bsCompletedSkipped);
  return true;
}

IZBActionPtr TZBIfPrevFailedAction::GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action)
{
  // This class steers the run here instead of through GetNextActionSource. On a negative decision
  // it asks the parent for what follows this action, which leaves the children out; without a
  // parent nothing follows.
  if (FDecision)
    return TZBFlowControlAction::GetNextAction(context, Action);
  const IZBActionPtr parent = GetParent();
  return parent ? parent->GetNextAction(context, Self()) : nullptr;
}

TZBActionType TZBIfPrevFailedAction::GetActionType()
{
  // Reported as an If so that the sibling search of TZBElseAction finds it.
  return TZBActionType::atIfThenAction;
}

std::string TZBIfPrevFailedAction::GetActionName()
{
  return "If Prev Action Failed";
}

std::string TZBIfPrevFailedAction::GetQuickHelpFilename()
{
  return "PrevActionFailed.html";
}

int TZBIfPrevFailedAction::GetHelpTopicID()
{
  return 3050;
}

void RegisterIfThenActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass("Flow Control", &TZBIfThenAction::ClassMeta(), "IFTHENACTION");
  service->RegisterActionClass("Flow Control", &TZBElseAction::ClassMeta(), "ELSEACTION");
  service->RegisterActionClass("Flow Control", &TZBIfPrevFailedAction::ClassMeta(), "PREVFAILEDACTION");
}

} // namespace Kavlo
