#pragma once

#include "YAML/Kavlo.YAML.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Path queries over a document tree: "$" followed by member names (".name",
// "['name']"), indexes ("[0]"), index lists ("[1,3]"), slices ("[1:5:2]"),
// wildcards ("*"), recursive descent ("..") and filters ("[?(@.price < 10)]").
// A query yields the matched nodes themselves, in evaluation order.
namespace Kavlo::YAML {

class IInputReader;
class TFilterExpression;
class TYAMLSequence;

enum class TOperatorType : std::uint8_t { ChildName, ChildIndex, RecursiveDescent, Wildcard, IndexList, Slice, Filter };

// One step of a path; the next step is the following entry of the processor.
struct TOperator
{
  TOperatorType OperatorType = TOperatorType::ChildName;
  std::string Name;
  std::vector<std::int32_t> Indices;
  // The index of ChildIndex, the first item of a Slice.
  std::int32_t Start = 0;
  std::int32_t Stop = -1;
  std::int32_t Step = 1;
  std::shared_ptr<const TFilterExpression> FilterExpression;
};

class TYAMLPathProcessor
{
public:
  // Raises EYAMLPathError naming what is wrong with the path.
  explicit TYAMLPathProcessor(std::string_view expression);
  ~TYAMLPathProcessor();
  TYAMLPathProcessor(TYAMLPathProcessor&&) noexcept;

  // Every match, in evaluation order, in a new sequence whose parent link
  // names root (the matches keep their own parents).
  IYAMLSequencePtr Query(const IYAMLValuePtr& root);
  // The first match, or false with a new null node; stops at the first match.
  bool QuerySingle(const IYAMLValuePtr& root, IYAMLValuePtr& match);

  // Parse and evaluate in one call; an empty expression matches nothing.
  static IYAMLSequencePtr Query(const IYAMLValuePtr& root, std::string_view expression);
  static bool QuerySingle(const IYAMLValuePtr& root, std::string_view expression, IYAMLValuePtr& match);

  const std::vector<TOperator>& Operators() const { return FOperators; }

private:
  void Parse(IInputReader& reader);
  void ParseDotOperator(IInputReader& reader);
  void ParseBracketOperator(IInputReader& reader);
  void ParseQuotedName(IInputReader& reader);
  void ParseSliceRest(IInputReader& reader, std::int32_t start);

  void Evaluate(const IYAMLValuePtr& root);
  // Applies operator index to node, handing what it yields on.
  void Apply(std::size_t index, const IYAMLValuePtr& node);
  // Hands a node to the operator after index, or records it as a match.
  void Yield(std::size_t index, const IYAMLValuePtr& node);
  void Descend(std::size_t index, const IYAMLValuePtr& node);
  bool Done() const { return FSingleMatch && FMatchCount > 0; }

  std::vector<TOperator> FOperators;
  std::shared_ptr<TYAMLSequence> FMatches;
  int FMatchCount = 0;
  bool FSingleMatch = false;
  IYAMLValuePtr FRootDocument;
  // The collections the recursive descent is inside, outermost first.
  std::vector<const IYAMLValue*> FDescentPath;
};

} // namespace Kavlo::YAML
