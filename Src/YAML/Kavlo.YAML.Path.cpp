/*
 * Parses a path into a list of operators once and then walks a document with that list, collecting
 * the nodes it reaches. Apply runs one operator on a node and passes what it finds to Yield, which
 * applies the next operator or, after the last one, records a match; matches therefore arrive
 * depth first. The state of a run is kept in fields of the processor, so it can be used again but
 * serves one run at a time. Done() is asked along the way so that a walk can end early.
 */
#include "YAML/Kavlo.YAML.Path.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "YAML/Kavlo.YAML.Classes.Collection.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.Path.Filter.h"

#include <algorithm>
#include <limits>

namespace Kavlo::YAML {

namespace {

using VT = TYAMLValueType;

bool IsDigit(char32_t c)
{
  return c >= '0' && c <= '9';
}

bool IsQuote(char32_t c)
{
  return c == '\'' || c == '"';
}

void Expect(IInputReader& reader, char32_t c, const char* message)
{
  if (reader.GetCurrent() != c)
    RaisePathError(message);
  reader.Read();
}

// An optional "-" and decimal digits, with white space around them; values
// beyond 32 bits are held at the nearest 32-bit value.
bool ParseInteger(IInputReader& reader, std::int32_t& value)
{
  // Without a number only blanks are read and value keeps what it had, so callers can pass a field
  // that already holds its default.
  SkipPathBlanks(reader);
  const char32_t first = reader.GetCurrent();
  if (!IsDigit(first) && !(first == '-' && IsDigit(reader.PeekAt(1))))
    return false;
  const bool negative = first == '-';
  if (negative)
    reader.Read();
  // One more than the largest 32-bit value, so that -2147483648 can still be reached before the
  // clamp below.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  // Capping at every digit keeps long runs from overflowing 64 bits: 3000000000 stops at
  // 2147483648 and is clamped to 2147483647 afterwards.
  while (IsDigit(reader.GetCurrent()))
    magnitude = std::min(magnitude * 10 + (reader.Read() - '0'), limit);
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  value = static_cast<std::int32_t>(std::clamp<std::int64_t>(signedValue, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
  SkipPathBlanks(reader);
  return true;
}

// The sequence of a query's matches, linked to the root it was asked of.
std::shared_ptr<TYAMLSequence> ResultSequence(const IYAMLValuePtr& root)
{
  auto matches = std::make_shared<TYAMLSequence>(nullptr, std::string_view());
  matches->SetLooseParent(root);
  return matches;
}

} // namespace

// Raises EYAMLPathError for a malformed path, so a constructed processor starts with a complete
// operator list.
TYAMLPathProcessor::TYAMLPathProcessor(std::string_view expression)
{
  TStringInputReader reader{std::string(expression)};
  Parse(reader);
}

TYAMLPathProcessor::~TYAMLPathProcessor() = default;
TYAMLPathProcessor::TYAMLPathProcessor(TYAMLPathProcessor&&) noexcept = default;

// Parsing

void TYAMLPathProcessor::Parse(IInputReader& reader)
{
  FOperators.reserve(4);
  SkipPathBlanks(reader);
  Expect(reader, '$', "A YAML path must start with a root ($) operator.");
  while (!reader.IsAtEnd()) {
    SkipPathBlanks(reader);
    switch (reader.GetCurrent()) {
    case '.':
      reader.Read();
      ParseDotOperator(reader);
      break;
    case '[':
      reader.Read();
      ParseBracketOperator(reader);
      break;
    case '$':
      RaisePathError("Multiple root operators ($) in YAML path.");
    default:
      RaisePathError("Operator in YAML path must start with dot (.) or bracket ([).");
    }
  }
}

void TYAMLPathProcessor::ParseDotOperator(IInputReader& reader)
{
  // The reference stays valid because nothing else is added to the list in this method.
  TOperator& op = FOperators.emplace_back();
  const char32_t c = reader.GetCurrent();
  if (c == '*') {
    reader.Read();
    op.OperatorType = TOperatorType::Wildcard;
  } else if (c == '.') {
    // The second dot starts the operator that follows, which must be there.
    if (reader.PeekAt(1) == 0)
      RaisePathError("Recursive descent operator (..) in YAML path must be followed by another operator.");
    // The second dot stays unread, so Parse sees it as the start of the next operator: "$..a"
    // becomes a descent followed by the child "a". Descend relies on that next entry being there.
    op.OperatorType = TOperatorType::RecursiveDescent;
  } else {
    if (reader.IsAtEnd())
      RaisePathError("Child operator in YAML path is missing a member name.");
    // The first character is taken whatever it is, so the name cannot be empty. Blanks do not end
    // it: "$.a b" names the member "a b".
    Platform::AppendUtf8(op.Name, reader.Read());
    while (!reader.IsAtEnd() && reader.GetCurrent() != '.' && reader.GetCurrent() != '[' && reader.GetCurrent() != '$')
      Platform::AppendUtf8(op.Name, reader.Read());
    op.OperatorType = TOperatorType::ChildName;
  }
}

void TYAMLPathProcessor::ParseBracketOperator(IInputReader& reader)
{
  SkipPathBlanks(reader);
  const char32_t c = reader.GetCurrent();
  if (c == '?') {
    reader.Read();
    SkipPathBlanks(reader);
    Expect(reader, '(', "Invalid filter expression in YAML path.");
    TOperator op;
    op.OperatorType = TOperatorType::Filter;
    op.FilterExpression = ParseFilterExpression(reader);
    SkipPathBlanks(reader);
    Expect(reader, ')', "Missing closing parenthesis in filter expression.");
    SkipPathBlanks(reader);
    Expect(reader, ']', "Missing close bracket (]) in YAML path.");
    FOperators.push_back(std::move(op));
    return;
  }
  if (IsQuote(c)) {
    ParseQuotedName(reader);
    return;
  }
  if (c == '*') {
    reader.Read();
    SkipPathBlanks(reader);
    Expect(reader, ']', "Missing close bracket (]) in YAML path.");
    FOperators.emplace_back().OperatorType = TOperatorType::Wildcard;
    return;
  }
  std::int32_t first = 0;
  if (!ParseInteger(reader, first)) {
    if (reader.GetCurrent() != ':')
      RaisePathError("Invalid text between brackets in YAML path.");
    ParseSliceRest(reader, 0);
    return;
  }
  // The character after the first number tells an index from a list and a slice. Only a slice may
  // start with a negative number.
  switch (reader.GetCurrent()) {
  case ']': {
    reader.Read();
    if (first < 0)
      RaisePathError("Negative array index in YAML path not allowed.");
    TOperator& op = FOperators.emplace_back();
    op.OperatorType = TOperatorType::ChildIndex;
    op.Start = first;
    return;
  }
  case ',': {
    if (first < 0)
      RaisePathError("Negative array index in YAML path not allowed.");
    TOperator op;
    op.OperatorType = TOperatorType::IndexList;
    op.Indices.push_back(first);
    while (reader.GetCurrent() == ',') {
      reader.Read();
      std::int32_t index = 0;
      if (!ParseInteger(reader, index))
        RaisePathError("Invalid index in YAML path.");
      if (index < 0)
        RaisePathError("Negative array index in YAML path not allowed.");
      op.Indices.push_back(index);
      if (reader.GetCurrent() != ',' && reader.GetCurrent() != ']')
        RaisePathError("Invalid index in YAML path.");
    }
    reader.Read();
    FOperators.push_back(std::move(op));
    return;
  }
  case ':':
    ParseSliceRest(reader, first);
    return;
  default:
    RaisePathError("Invalid text between brackets in YAML path.");
  }
}

void TYAMLPathProcessor::ParseQuotedName(IInputReader& reader)
{
  const char32_t quote = reader.Read();
  TOperator op;
  // A quoted star is a wildcard like a bare one, and nothing else may share the quotes: "['*a']"
  // raises.
  if (reader.GetCurrent() == '*') {
    reader.Read();
    if (!IsQuote(reader.GetCurrent()))
      RaisePathError("Missing end quote in YAML path.");
    op.OperatorType = TOperatorType::Wildcard;
  } else {
    // Either kind of quote ends the name; the check against the opening one comes afterwards, so
    // "['a"b']" is reported as a mismatch.
    while (!reader.IsAtEnd() && !IsQuote(reader.GetCurrent()))
      Platform::AppendUtf8(op.Name, reader.Read());
    if (reader.IsAtEnd())
      RaisePathError("Missing end quote in YAML path.");
    if (op.Name.empty())
      RaisePathError("Child operator in YAML path is missing a member name.");
    op.OperatorType = TOperatorType::ChildName;
  }
  if (reader.GetCurrent() != quote)
    RaisePathError("Quote mismatch in YAML path.");
  reader.Read();
  SkipPathBlanks(reader);
  Expect(reader, ']', "Missing close bracket (]) in YAML path.");
  FOperators.push_back(std::move(op));
}

// Reads the rest of "[start:stop:step]", with the reader on the first colon. A part left out keeps
// the default of its field.
void TYAMLPathProcessor::ParseSliceRest(IInputReader& reader, std::int32_t start)
{
  TOperator op;
  op.OperatorType = TOperatorType::Slice;
  op.Start = start;
  reader.Read(); // the ":"
  if (!ParseInteger(reader, op.Stop)) {
    SkipPathBlanks(reader);
    if (reader.GetCurrent() != ':' && reader.GetCurrent() != ']')
      RaisePathError("Invalid slice end value in YAML path.");
  }
  if (reader.GetCurrent() == ':') {
    reader.Read();
    if (!ParseInteger(reader, op.Step)) {
      SkipPathBlanks(reader);
      if (reader.GetCurrent() != ']')
        RaisePathError("Invalid slice step value in YAML path.");
    }
    if (reader.GetCurrent() == ':')
      RaisePathError("Too many slice arguments in YAML path.");
  }
  Expect(reader, ']', "Missing close bracket (]) in YAML path.");
  FOperators.push_back(std::move(op));
}

// Evaluation

IYAMLSequencePtr TYAMLPathProcessor::Query(const IYAMLValuePtr& root)
{
  Evaluate(root);
  // Hands the result over: the processor keeps no hold on it, and the next run makes its own
  // sequence.
  IYAMLSequencePtr matches = std::move(FMatches);
  FMatches.reset();
  return matches;
}

bool TYAMLPathProcessor::QuerySingle(const IYAMLValuePtr& root, IYAMLValuePtr& match)
{
  // The flag must be off again on every way out, an exception included, or a later Query on the
  // same processor would run as a single-match one.
  FSingleMatch = true;
  try {
    Evaluate(root);
  } catch (...) {
    FSingleMatch = false;
    throw;
  }
  FSingleMatch = false;
  // Without a match the caller gets a null node, not an empty pointer. The return value comes from
  // FMatchCount, which outlasts the reset below.
  match = FMatchCount > 0 ? FMatches->GetItem(0) : TYAMLValue::CreateNull();
  FMatches.reset();
  return FMatchCount > 0;
}

void TYAMLPathProcessor::Evaluate(const IYAMLValuePtr& root)
{
  FMatches = ResultSequence(root);
  FMatchCount = 0;
  FRootDocument = root;
  // A raise inside Descend skips its pop_back, so entries of a failed run may still be here.
  FDescentPath.clear();
  if (FOperators.empty()) {
    FMatches->AddChild(root);
    ++FMatchCount;
  } else {
    Apply(0, root);
  }
  FRootDocument.reset();
}

void TYAMLPathProcessor::Yield(std::size_t index, const IYAMLValuePtr& node)
{
  if (index + 1 < FOperators.size()) {
    Apply(index + 1, node);
    return;
  }
  FMatches->AddChild(node);
  ++FMatchCount;
}

// A node of the wrong kind is no error: an index on a mapping or a name on a sequence just matches
// nothing.
void TYAMLPathProcessor::Apply(std::size_t index, const IYAMLValuePtr& node)
{
  if (Done())
    return;
  const TOperator& op = FOperators[index];
  const VT type = node->GetValueType();
  const bool isSequence = type == VT::vtSequence;
  const bool isMapping = type == VT::vtMapping;
  switch (op.OperatorType) {
  case TOperatorType::ChildName: {
    IYAMLValuePtr value;
    if (isMapping && node->TryGetValue(op.Name, value))
      Yield(index, value);
    break;
  }
  case TOperatorType::ChildIndex:
    if (isSequence && op.Start < node->GetCount())
      Yield(index, dynamic_cast<IYAMLSequence&>(*node).GetItem(op.Start));
    break;
  case TOperatorType::Wildcard:
  case TOperatorType::Filter: {
    if (!isSequence && !isMapping)
      break;
    const int count = node->GetCount();
    auto* sequence = isSequence ? dynamic_cast<IYAMLSequence*>(node.get()) : nullptr;
    auto* mapping = isMapping ? dynamic_cast<IYAMLMapping*>(node.get()) : nullptr;
    for (int i = 0; i < count && !Done(); ++i) {
      const IYAMLValuePtr child = sequence ? sequence->GetItem(i) : mapping->GetValue(mapping->GetKey(i));
      if (op.OperatorType == TOperatorType::Wildcard ||
          EvaluateFilterExpression(op.FilterExpression.get(), TFilterContext{child, FRootDocument}))
        Yield(index, child);
    }
    break;
  }
  case TOperatorType::IndexList:
    if (isSequence) {
      auto& sequence = dynamic_cast<IYAMLSequence&>(*node);
      // The list keeps its order and repeats, so "[2,0,2]" yields item 2 twice. Indices past the
      // end are passed over.
      for (const std::int32_t item : op.Indices)
        if (!Done() && item < sequence.GetCount())
          Yield(index, sequence.GetItem(item));
    }
    break;
  case TOperatorType::Slice:
    if (isSequence) {
      auto& sequence = dynamic_cast<IYAMLSequence&>(*node);
      const std::int64_t count = sequence.GetCount();
      std::int64_t start = op.Start;
      std::int64_t stop = op.Stop;
      // A negative start counts from the end, and a stop of -1 means up to the end. With five
      // items "[-4:-2]" becomes 1 to 3 and yields items 1 and 2.
      if (start < 0) {
        start += count;
        stop = stop == -1 ? count : count + stop;
      } else if (stop == -1 || start >= stop) {
        stop = count;
      }
      // After both clamps every i is a valid index: a start of -9 on five items is -4 by now and
      // becomes 0.
      stop = std::min(stop, count);
      start = std::max<std::int64_t>(start, 0);
      // A step below 1 would never reach stop, so it counts as 1.
      const std::int64_t step = op.Step <= 0 ? 1 : op.Step;
      for (std::int64_t i = start; i < stop && !Done(); i += step)
        Yield(index, sequence.GetItem(static_cast<int>(i)));
    }
    break;
  case TOperatorType::RecursiveDescent:
    Descend(index, node);
    break;
  }
}

void TYAMLPathProcessor::Descend(std::size_t index, const IYAMLValuePtr& node)
{
  const VT type = node->GetValueType();
  if (Done() || (type != VT::vtSequence && type != VT::vtMapping))
    return;
  const TOperator& target = FOperators[index + 1];
  // Consecutive descents act as one: "$...a" finds the same as "$..a". Applying the second one at
  // this node would meet the node in FDescentPath again and raise.
  if (target.OperatorType == TOperatorType::RecursiveDescent) {
    Descend(index + 1, node);
    return;
  }
  // The path holds just the collections still open above this node, so a node shared by two
  // branches is searched twice without complaint and only a real cycle raises.
  if (std::find(FDescentPath.begin(), FDescentPath.end(), node.get()) != FDescentPath.end())
    RaisePathError("Recursive descent (..) in YAML path cannot search a collection that contains itself.");
  if (FDescentPath.size() >= static_cast<std::size_t>(TYAMLValue::MaxNestingDepth)) {
    const std::string message = "Recursive descent (..) in YAML path cannot search collections nested deeper than " +
      std::to_string(TYAMLValue::MaxNestingDepth) + " levels.";
    RaisePathError(message.c_str());
  }
  FDescentPath.push_back(node.get());

  // A member name matches where the descent meets it; a wildcard applies at
  // every collection of the tree.
  const bool byName = target.OperatorType == TOperatorType::ChildName;
  if (!byName)
    Apply(index + 1, node);
  const int count = node->GetCount();
  if (type == VT::vtMapping) {
    auto& mapping = dynamic_cast<IYAMLMapping&>(*node);
    for (int i = 0; i < count && !Done(); ++i) {
      const std::string& key = mapping.GetKey(i);
      const IYAMLValuePtr value = mapping.GetValue(key);
      // A match is not searched further: "$..a" on {a: {a: 1}} gives the outer value {a: 1} alone.
      if (byName && key == target.Name)
        Yield(index + 1, value);
      else
        Descend(index, value);
    }
  } else {
    auto& sequence = dynamic_cast<IYAMLSequence&>(*node);
    for (int i = 0; i < count && !Done(); ++i)
      Descend(index, sequence.GetItem(i));
  }
  // Both loops end by their condition and not by a return, so each push has its pop unless
  // something raises.
  FDescentPath.pop_back();
}

// One-call forms

IYAMLSequencePtr TYAMLPathProcessor::Query(const IYAMLValuePtr& root, std::string_view expression)
{
  // Empty text is answered without matches, although the parser would raise for the missing "$".
  if (expression.empty())
    return ResultSequence(root);
  return TYAMLPathProcessor(expression).Query(root);
}

bool TYAMLPathProcessor::QuerySingle(const IYAMLValuePtr& root, std::string_view expression, IYAMLValuePtr& match)
{
  if (expression.empty()) {
    match = TYAMLValue::CreateNull();
    return false;
  }
  return TYAMLPathProcessor(expression).QuerySingle(root, match);
}

} // namespace Kavlo::YAML
