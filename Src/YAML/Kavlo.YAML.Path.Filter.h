#pragma once

#include "YAML/Kavlo.YAML.h"

#include <cstdint>
#include <memory>
#include <string>

// The filter expressions of path queries ("[?(...)]"): comparisons of the
// current item, the query's root, sub-paths and literals, joined by "&&",
// "||" and "!".
namespace Kavlo::YAML {

class IInputReader;
class TYAMLPathProcessor;

// Raises EYAMLPathError with the message.
[[noreturn]] void RaisePathError(const char* message);

// Skips the blanks and control characters at the reader's position.
void SkipPathBlanks(IInputReader& reader);

enum class TFilterLogical : std::uint8_t { flAnd, flOr, flNot };

enum class TFilterOperator : std::uint8_t {
  foEquals,
  foNotEquals,
  foGreater,
  foGreaterEq,
  foLess,
  foLessEq,
  foRegexMatch,
  foIn,
  foNotIn,
  foContains,
  foSize,
  foEmpty
};

enum class TFilterOperandType : std::uint8_t { fotCurrentItem, fotRootItem, fotLiteral, fotPath };

struct TFilterOperand
{
  TFilterOperandType OperandType = TFilterOperandType::fotLiteral;
  std::string StringValue;
  double NumericValue = 0;
  bool BoolValue = false;
  // ".a" of "@.a" (from the current item), or "$.a" (from the root).
  std::string Path;
  // The comparison has no operator: it tests this (left) operand alone.
  bool IsTruthinessCheck = false;
  bool IsNumericLiteral = false;
  bool IsBooleanLiteral = false;
  // The node a literal stands for, made once.
  IYAMLValuePtr LiteralNode;
  // The parsed sub-path; empty when it does not parse (it then matches nothing).
  std::shared_ptr<TYAMLPathProcessor> SubPath;
};

struct TFilterComparison
{
  TFilterOperand LeftOperand;
  TFilterOperator Operator = TFilterOperator::foEquals;
  TFilterOperand RightOperand;
};

class TFilterLogicalExpression;

class TFilterExpression
{
public:
  TFilterExpression();
  ~TFilterExpression();

  bool IsComparison = true;
  TFilterComparison Comparison;
  std::unique_ptr<TFilterLogicalExpression> LogicalExpr;
};

class TFilterLogicalExpression
{
public:
  TFilterLogical LogicalOp = TFilterLogical::flAnd;
  std::unique_ptr<TFilterExpression> Left;
  // Empty for flNot.
  std::unique_ptr<TFilterExpression> Right;
};

struct TFilterContext
{
  IYAMLValuePtr CurrentItem;
  IYAMLValuePtr RootDocument;
};

// Parses the expression at the reader's position, up to (not including) the
// closing parenthesis; raises EYAMLPathError.
std::unique_ptr<TFilterExpression> ParseFilterExpression(IInputReader& reader);
// An empty expression gives false.
bool EvaluateFilterExpression(const TFilterExpression* expression, const TFilterContext& context);

} // namespace Kavlo::YAML
