/*
 * Parses the text of a filter into a tree of TFilterExpression nodes and evaluates that tree
 * against one item at a time. The parser is a recursive descent over one shared reader: ParseOr
 * calls ParseAnd, which calls ParseNot, which reads a comparison or starts again at ParseOr inside
 * parentheses, so "||" binds loosest and "!" tightest. Literals become nodes and sub-paths become
 * path processors while parsing; Compare later resolves the operands to nodes and tests those. Bad
 * syntax raises EYAMLPathError, but a sub-path that fails stands for a null value.
 */
#include "YAML/Kavlo.YAML.Path.Filter.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "YAML/Kavlo.YAML.Classes.Value.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.Path.h"
#include "YAML/Kavlo.YAML.TagInfo.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <cmath>

namespace Kavlo::YAML {

void RaisePathError(const char* message)
{
  throw EYAMLPathError(message);
}

void SkipPathBlanks(IInputReader& reader)
{
  while (reader.GetCurrent() >= 1 && reader.GetCurrent() <= 32)
    reader.Read();
}

namespace {

using VT = TYAMLValueType;

// An absolute margin for equality when a float takes part: 0.30000000000000004 equals 0.3, but so
// do 1e-11 and 2e-11.
constexpr double Tolerance = 1e-10;

[[noreturn]] void RaiseInvalidOperand()
{
  RaisePathError("Invalid operand in filter expression.");
}

bool At(IInputReader& reader, char first, char second)
{
  return reader.GetCurrent() == static_cast<char32_t>(first) && reader.PeekAt(1) == static_cast<char32_t>(second);
}

bool AtLogicalOperator(IInputReader& reader)
{
  return At(reader, '&', '&') || At(reader, '|', '|');
}

// Nothing follows an operand: the end, ")", "]", "&&" or "||".
bool AtOperandEnd(IInputReader& reader)
{
  const char32_t c = reader.GetCurrent();
  return reader.IsAtEnd() || c == ')' || c == ']' || AtLogicalOperator(reader);
}

// Characters up to (not including) the first for which stop holds, or the end.
template <class Stop>
std::string ReadUntil(IInputReader& reader, Stop stop)
{
  std::string text;
  while (!reader.IsAtEnd() && !stop(reader.GetCurrent()))
    Platform::AppendUtf8(text, reader.Read());
  return text;
}

// Operators are not among these characters, so a word needs a blank before a following "&&": "true
// && @.a", not "true&&@.a".
bool EndsWord(char32_t c)
{
  return c == ' ' || c == '\t' || c == ')' || c == ']';
}

// Dots and brackets stay in the path, so "@.a[0]==1" gives the path text ".a[0]". Nesting is not
// counted: a blank or ")" ends the path inside brackets too.
bool EndsPath(char32_t c)
{
  return c == ' ' || c == ')' || c == '&' || c == '|' || c == '=' || c == '!' || c == '<' || c == '>';
}

IYAMLValuePtr MakeNode(VT type, std::string raw)
{
  return std::make_shared<TYAMLValue>(nullptr, type, std::move(raw), std::string_view());
}

IYAMLValuePtr BooleanNode(bool value)
{
  return MakeNode(VT::vtBoolean, value ? "True" : "False");
}

// A sub-path: "$.a" from the query's root, or ".a" (after "@") from the
// current item.
TFilterOperand PathOperand(IInputReader& reader, bool fromRoot)
{
  TFilterOperand operand;
  operand.OperandType = TFilterOperandType::fotPath;
  // The reader is still on the dot, so the text is never empty. The "$" is put back and the "@" is
  // left out; Resolve tells the two starting points apart by this first character.
  operand.Path = (fromRoot ? "$" : "") + ReadUntil(reader, EndsPath);
  try {
    // A path processor accepts only text that starts with "$", so ".a" is parsed as "$.a" and
    // later run with the current item as its root.
    operand.SubPath = std::make_shared<TYAMLPathProcessor>(fromRoot ? operand.Path : "$" + operand.Path);
  } catch (const EYAMLPathError&) {
    // A sub-path that does not parse matches nothing.
  }
  return operand;
}

TFilterOperand NumberOperand(IInputReader& reader)
{
  TFilterOperand operand;
  operand.IsNumericLiteral = true;
  const bool negative = reader.GetCurrent() == '-';
  if (negative)
    reader.Read();
  // Signs are taken anywhere so that an exponent as in "1.5e-3" stays in one piece. The leading
  // minus is already read, so a run that still starts with a sign, as for "--5", is refused below.
  const std::string run = ReadUntil(reader, [](char32_t c) {
    return !((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-');
  });
  operand.StringValue = (negative ? "-" : "") + run;
  if (run.find('.') != std::string::npos) {
    double value = 0;
    if (!TryYAMLStrToFloat(run, value) || run.front() == '+' || run.front() == '-')
      RaiseInvalidOperand();
    operand.NumericValue = negative ? -value : value;
  } else {
    std::int64_t value = 0;
    if (!TryYAMLStrToInt64(run, value) || run.front() == '+' || run.front() == '-')
      RaiseInvalidOperand();
    operand.NumericValue = static_cast<double>(negative ? -value : value);
    operand.LiteralNode = MakeNode(VT::vtInteger, std::to_string(negative ? -value : value));
    return operand;
  }
  // A float without a fraction gets an integer node, so "3.0" is compared as the integer 3 while
  // "2.5" stays a float.
  const double whole = std::trunc(operand.NumericValue);
  operand.LiteralNode = whole == operand.NumericValue
    ? MakeNode(VT::vtInteger, std::to_string(static_cast<std::int64_t>(whole)))
    : MakeNode(VT::vtFloat, FloatToYAMLStr(operand.NumericValue));
  return operand;
}

TFilterOperand ParseOperand(IInputReader& reader)
{
  SkipPathBlanks(reader);
  if (reader.IsAtEnd())
    RaiseInvalidOperand();
  const char32_t c = reader.GetCurrent();
  TFilterOperand operand;
  if (c == '@' || c == '$') {
    reader.Read();
    if (reader.GetCurrent() == '.')
      return PathOperand(reader, c == '$');
    operand.OperandType = c == '@' ? TFilterOperandType::fotCurrentItem : TFilterOperandType::fotRootItem;
    return operand;
  }
  if (c == '\'' || c == '"') {
    reader.Read();
    // Either quote character ends the text and there are no escapes, so the literal cannot contain
    // a quote.
    operand.StringValue = ReadUntil(reader, [](char32_t q) { return q == '\'' || q == '"'; });
    if (reader.IsAtEnd())
      RaisePathError("Missing end quote in YAML path.");
    reader.Read();
    operand.LiteralNode = MakeNode(VT::vtString, operand.StringValue);
    return operand;
  }
  if ((c >= '0' && c <= '9') || c == '-')
    return NumberOperand(reader);
  // These letters are taken before the unquoted words below, so a string that starts with one of
  // them must be quoted: 'text' works, text raises.
  if (c == 't' || c == 'f' || c == 'T' || c == 'F') {
    const std::string word = ReadUntil(reader, EndsWord);
    if (!SameTextIgnoringCase(word, "true") && !SameTextIgnoringCase(word, "false"))
      RaiseInvalidOperand();
    operand.IsBooleanLiteral = true;
    operand.BoolValue = SameTextIgnoringCase(word, "true");
    operand.LiteralNode = BooleanNode(operand.BoolValue);
    return operand;
  }
  if (c == '_' || TYAMLCharUtils::IsAlpha(c)) {
    operand.StringValue = ReadUntil(reader, [](char32_t w) { return !TYAMLCharUtils::IsAlphaNumeric(w); });
    operand.LiteralNode = MakeNode(VT::vtString, operand.StringValue);
    return operand;
  }
  RaiseInvalidOperand();
}

TFilterOperator ParseOperator(IInputReader& reader)
{
  struct TSymbol
  {
    char First;
    char Second;
    TFilterOperator Operator;
  };
  static constexpr TSymbol Symbols[] = {
    {'=', '=', TFilterOperator::foEquals},     {'!', '=', TFilterOperator::foNotEquals},
    {'>', '=', TFilterOperator::foGreaterEq},  {'<', '=', TFilterOperator::foLessEq},
    {'=', '~', TFilterOperator::foRegexMatch},
  };
  // Pairs are tried before single characters; otherwise ">=" would be read as ">" with "=" left
  // for the right operand.
  for (const TSymbol& symbol : Symbols)
    if (At(reader, symbol.First, symbol.Second)) {
      reader.Skip(2);
      return symbol.Operator;
    }
  if (reader.GetCurrent() == '>' || reader.GetCurrent() == '<') {
    const bool greater = reader.Read() == '>';
    return greater ? TFilterOperator::foGreater : TFilterOperator::foLess;
  }
  struct TWord
  {
    const char* Text;
    TFilterOperator Operator;
  };
  static constexpr TWord Words[] = {
    {"in", TFilterOperator::foIn},     {"nin", TFilterOperator::foNotIn},   {"contains", TFilterOperator::foContains},
    {"size", TFilterOperator::foSize}, {"empty", TFilterOperator::foEmpty},
  };
  const std::string word = ReadUntil(reader, EndsWord);
  for (const TWord& candidate : Words)
    if (SameTextIgnoringCase(word, candidate.Text))
      return candidate.Operator;
  RaisePathError("Invalid filter operator in YAML path.");
}

std::unique_ptr<TFilterExpression> ParseOr(IInputReader& reader);

// Builds an inner node that owns both sides. Clearing IsComparison and setting LogicalExpr belong
// together, since evaluation follows LogicalExpr without a check.
std::unique_ptr<TFilterExpression> Logical(TFilterLogical op, std::unique_ptr<TFilterExpression> left,
                                           std::unique_ptr<TFilterExpression> right)
{
  auto expression = std::make_unique<TFilterExpression>();
  expression->IsComparison = false;
  expression->LogicalExpr = std::make_unique<TFilterLogicalExpression>();
  expression->LogicalExpr->LogicalOp = op;
  expression->LogicalExpr->Left = std::move(left);
  expression->LogicalExpr->Right = std::move(right);
  return expression;
}

std::unique_ptr<TFilterExpression> ParseComparison(IInputReader& reader)
{
  auto expression = std::make_unique<TFilterExpression>();
  TFilterComparison& comparison = expression->Comparison;
  comparison.LeftOperand = ParseOperand(reader);
  SkipPathBlanks(reader);
  // No operator follows, so the operand is tested by itself, as both are in "@.a && @.b". The
  // operator and the right operand keep their defaults.
  if (reader.IsAtEnd() || reader.GetCurrent() == ')' || AtLogicalOperator(reader)) {
    comparison.LeftOperand.IsTruthinessCheck = true;
    return expression;
  }
  comparison.Operator = ParseOperator(reader);
  SkipPathBlanks(reader);
  // "empty" may stand without a right operand and then means "empty true"; the filled-in literal
  // lets Compare treat both spellings alike.
  if (comparison.Operator == TFilterOperator::foEmpty && AtOperandEnd(reader)) {
    comparison.RightOperand.IsBooleanLiteral = true;
    comparison.RightOperand.BoolValue = true;
    comparison.RightOperand.LiteralNode = BooleanNode(true);
  } else {
    comparison.RightOperand = ParseOperand(reader);
  }
  return expression;
}

std::unique_ptr<TFilterExpression> ParseNot(IInputReader& reader)
{
  SkipPathBlanks(reader);
  // The call to itself takes the whole comparison that follows: "!@.a == 1" means "!(@.a == 1)".
  // Repeated signs nest.
  if (reader.GetCurrent() == '!') {
    reader.Read();
    return Logical(TFilterLogical::flNot, ParseNot(reader), nullptr);
  }
  if (reader.GetCurrent() == '(') {
    reader.Read();
    std::unique_ptr<TFilterExpression> inner = ParseOr(reader);
    SkipPathBlanks(reader);
    if (reader.GetCurrent() != ')')
      RaisePathError("Missing closing parenthesis in filter expression.");
    reader.Read();
    return inner;
  }
  return ParseComparison(reader);
}

std::unique_ptr<TFilterExpression> ParseAnd(IInputReader& reader)
{
  std::unique_ptr<TFilterExpression> left = ParseNot(reader);
  SkipPathBlanks(reader);
  if (!At(reader, '&', '&'))
    return left;
  reader.Skip(2);
  return Logical(TFilterLogical::flAnd, std::move(left), ParseAnd(reader));
}

// ParseAnd takes its whole chain first, so "a || b && c" groups as "a || (b && c)". Other text
// after the left side is left for the caller to judge.
std::unique_ptr<TFilterExpression> ParseOr(IInputReader& reader)
{
  std::unique_ptr<TFilterExpression> left = ParseAnd(reader);
  SkipPathBlanks(reader);
  if (!At(reader, '|', '|'))
    return left;
  reader.Skip(2);
  return Logical(TFilterLogical::flOr, std::move(left), ParseOr(reader));
}

// Evaluation

IYAMLValuePtr Resolve(const TFilterOperand& operand, const TFilterContext& context)
{
  switch (operand.OperandType) {
  case TFilterOperandType::fotCurrentItem:
    return context.CurrentItem;
  case TFilterOperandType::fotRootItem:
    return context.RootDocument;
  case TFilterOperandType::fotLiteral:
    return operand.LiteralNode;
  case TFilterOperandType::fotPath:
    break;
  }
  IYAMLValuePtr match;
  if (operand.SubPath) {
    const bool fromRoot = operand.Path.front() == '$';
    try {
      // The chosen node serves as the root of the sub-path. The run uses the processor's own
      // fields, so one expression must not be evaluated by two threads at once.
      if (operand.SubPath->QuerySingle(fromRoot ? context.RootDocument : context.CurrentItem, match))
        return match;
    } catch (const Exception&) {
      // A sub-path that fails matches nothing.
    }
  }
  // A null node rather than a null pointer: Compare dereferences its operands without a check, and
  // a missing member then compares like an explicit null.
  return TYAMLValue::CreateNull();
}

double NumberOf(const IYAMLValue& value)
{
  return value.IsInteger() ? TYAMLValue::IntegerOf(value).ToDouble() : value.AsFloat();
}

// Equal types are compared by their own values, two numbers of different types as doubles, and any
// other mix by text, so a string can equal a number that is spelled the same.
bool AreEqual(const IYAMLValue& left, const IYAMLValue& right)
{
  const VT type = left.GetValueType();
  if (type == right.GetValueType()) {
    switch (type) {
    case VT::vtNull:
      return true;
    case VT::vtBoolean:
      return left.AsBoolean() == right.AsBoolean();
    case VT::vtInteger:
      return TYAMLValue::IntegerOf(left) == TYAMLValue::IntegerOf(right);
    case VT::vtFloat:
      return std::fabs(left.AsFloat() - right.AsFloat()) < Tolerance;
    case VT::vtString:
      return left.GetRawValue() == right.GetRawValue();
    default:
      return false;
    }
  }
  if (left.IsNumeric() && right.IsNumeric())
    return std::fabs(NumberOf(left) - NumberOf(right)) < Tolerance;
  return left.AsString() == right.AsString();
}

bool IsLess(const IYAMLValue& left, const IYAMLValue& right)
{
  if (left.IsNumeric() && right.IsNumeric()) {
    // Two integers are compared as such, because large neighbours could become the same double.
    if (left.IsInteger() && right.IsInteger())
      return TYAMLValue::IntegerOf(left) < TYAMLValue::IntegerOf(right);
    return NumberOf(left) < NumberOf(right);
  }
  return left.AsString() < right.AsString();
}

// Elements of a sequence or mapping, else characters of the text.
std::int64_t SizeOf(const IYAMLValue& value)
{
  if (value.IsSequence() || value.IsMapping())
    return value.GetCount();
  return static_cast<std::int64_t>(Platform::Utf8Length(value.AsString()));
}

// A string counts by its length alone: the text "false" is truthy, the boolean false is not.
bool IsTruthy(const IYAMLValue& value)
{
  switch (value.GetValueType()) {
  case VT::vtNull:
    return false;
  case VT::vtBoolean:
    return value.AsBoolean();
  case VT::vtInteger:
    return TYAMLValue::IntegerOf(value) != TYAMLInteger{};
  case VT::vtFloat: {
    const double number = value.AsFloat();
    return number != 0 && !std::isnan(number);
  }
  case VT::vtString:
    return !value.GetRawValue().empty();
  case VT::vtSequence:
  case VT::vtMapping:
    return value.GetCount() > 0;
  default:
    return true;
  }
}

bool Compare(const TFilterComparison& comparison, const TFilterContext& context)
{
  const IYAMLValuePtr left = Resolve(comparison.LeftOperand, context);
  // This must come before the right operand is resolved: that one was never parsed and its
  // LiteralNode is null.
  if (comparison.LeftOperand.IsTruthinessCheck)
    return IsTruthy(*left);
  const IYAMLValuePtr right = Resolve(comparison.RightOperand, context);
  switch (comparison.Operator) {
  case TFilterOperator::foEquals:
    return AreEqual(*left, *right);
  case TFilterOperator::foNotEquals:
    return !AreEqual(*left, *right);
  case TFilterOperator::foGreater:
    return IsLess(*right, *left);
  case TFilterOperator::foGreaterEq:
    // The equality part brings in the tolerance: 1.5 >= 1.50000000005 holds, although IsLess alone
    // says no.
    return IsLess(*right, *left) || AreEqual(*left, *right);
  case TFilterOperator::foLess:
    return IsLess(*left, *right);
  case TFilterOperator::foLessEq:
    return IsLess(*left, *right) || AreEqual(*left, *right);
  case TFilterOperator::foContains: {
    const std::string text = right->AsString();
    // find would report an empty text in every string, so it is ruled out first.
    return !text.empty() && left->AsString().find(text) != std::string::npos;
  }
  case TFilterOperator::foSize:
    return TYAMLValue::IntegerOf(*right) == TYAMLInteger::Of(SizeOf(*left));
  case TFilterOperator::foEmpty: {
    const bool empty = SizeOf(*left) == 0;
    return right->AsBoolean() ? empty : !empty;
  }
  case TFilterOperator::foRegexMatch:
  case TFilterOperator::foIn:
  case TFilterOperator::foNotIn:
    break;
  }
  return false;
}

} // namespace

// Defined here, where TFilterLogicalExpression is complete: the unique_ptr member cannot delete a
// type that is only declared, as it is at the class in the header.
TFilterExpression::TFilterExpression() = default;
TFilterExpression::~TFilterExpression() = default;

std::unique_ptr<TFilterExpression> ParseFilterExpression(IInputReader& reader)
{
  // The text after the expression is not checked here; the caller must require the closing
  // parenthesis, or leftovers go unnoticed.
  return ParseOr(reader);
}

bool EvaluateFilterExpression(const TFilterExpression* expression, const TFilterContext& context)
{
  if (!expression)
    return false;
  if (expression->IsComparison)
    return Compare(expression->Comparison, context);
  const TFilterLogicalExpression& logical = *expression->LogicalExpr;
  switch (logical.LogicalOp) {
  case TFilterLogical::flAnd:
    // The right side is skipped when the left one decides, so its sub-paths are not run.
    return EvaluateFilterExpression(logical.Left.get(), context) &&
      EvaluateFilterExpression(logical.Right.get(), context);
  case TFilterLogical::flOr:
    return EvaluateFilterExpression(logical.Left.get(), context) ||
      EvaluateFilterExpression(logical.Right.get(), context);
  case TFilterLogical::flNot:
    return !EvaluateFilterExpression(logical.Left.get(), context);
  }
  return false;
}

} // namespace Kavlo::YAML
