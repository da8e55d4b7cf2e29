/*
 * Expands texts holding "%" and "$(" references into a descriptor or a string. Expansions meet in
 * InternalTryExpand, which gathers pieces in text order and lets Finish turn them into the result;
 * plain references are resolved directly, other texts go through the parser. A variable's value
 * that holds references comes back into InternalTryExpand while the recursion guard holds that
 * variable's key. The parser state, the variables under expansion, the defaults flag and the spare
 * lists are members changed during an expansion, so two threads must not use one engine at once.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"

#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Boolean.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.DateTime.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Integer.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Numeric.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Variable.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Parser.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.PlainReferences.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Resolver.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Core/Variables/Kavlo.Core.Variables.SecretMask.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <limits>

namespace Kavlo {

namespace {

using TNodeType = TOstrelASTNodeType;

// Byte positions of 1-based character offsets of a text, found by walking
// forward from the offset asked for before (offsets are asked in text order);
// in ASCII text, where every character is one byte, without walking.
class TOffsetCursor
{
public:
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
  // for ASCII.
  explicit TOffsetCursor(std::string_view text)
    : FText(text), FIsAscii(std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
  {}

  // In "é%A%", where the first character takes two bytes, offset 2 gives byte 2; in "a%B%" it
  // gives byte 1.
  std::size_t ByteOf(int offset)
  {
    // Offsets below 1 count as 1 and those past the end give the size of the text, so a caller may
    // pass the greatest int to mean the end.
    if (FIsAscii)
      return std::min(static_cast<std::size_t>(std::max(offset, 1) - 1), FText.size());
    // UTF-8 is walked forward only here, so an earlier offset starts again from the first byte.
    // The answer stays right, at the cost of a new walk.
    if (offset < FOffset) {
      FOffset = 1;
      FByte = 0;
    }
    while (FOffset < offset && FByte < FText.size()) {
      Platform::DecodeUtf8(FText, FByte);
      ++FOffset;
    }
    return FByte;
  }

  // The characters from offset first up to, not including, offset last.
  std::string_view Between(int first, int last)
  {
    if (last <= first)
      return {};
    // The start is found first to keep the cursor moving forward; asking for the end first would
    // send it back to the beginning.
    const std::size_t start = ByteOf(first);
    return FText.substr(start, ByteOf(last) - start);
  }

private:
  // Only a view: the text has to outlive the cursor and the pieces cut from it.
  std::string_view FText;
  bool FIsAscii;
  // FOffset and FByte name the same place, once as a character and once as a byte, and have to
  // move together.
  int FOffset = 1;
  std::size_t FByte = 0;
};

using TNode = IASTNode<TOstrelASTNodeType>;

// The byte just past the reference that starts at byte start with "%" or
// "$(": its closing "%" or ")", outside quoted parameters and nested
// parentheses; a line break or the end of the text when it is not closed.
// npos when no reference starts there.
std::size_t ReferenceEnd(std::string_view text, std::size_t start)
{
  if (start >= text.size() || (text[start] != '%' && !text.substr(start).starts_with("$(")))
    return std::string_view::npos;
  const bool dollar = text[start] == '$';
  // The parenthesis of "$(" already counts as depth 1, so quotes matter from depth 2 there and
  // from depth 1 in a "%" reference, which is inside a parameter list in both. In "%A.F('%')%" the
  // quoted "%" at depth 1 is passed over and the last one closes the reference.
  int depth = dollar ? 1 : 0;
  char quote = 0;
  for (std::size_t i = start + (dollar ? 2 : 1); i < text.size(); ++i) {
    const char c = text[i];
    // Within quotes parentheses, "%" and line breaks are all passed over until the same quote
    // character returns; a quote left open runs to the end of the text.
    if (quote) {
      quote = c == quote ? 0 : quote;
    } else if (c == '\r' || c == '\n') {
      // The break itself is not part of the reference, so it begins the text that follows.
      return i;
    } else if ((c == '\'' || c == '"') && depth > (dollar ? 1 : 0)) {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      // A stray ")" in a "%" reference leaves the depth at 0. Going below it would keep the
      // closing "%" from being recognised.
      if (depth > 0 && --depth == 0 && dollar)
        return i + 1;
    } else if (c == '%' && !dollar && depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

int StartOffset(TNode& node)
{
  return node.GetTextPositionRange()->GetStartPosition()->GetOffset();
}

int EndOffset(TNode& node)
{
  return node.GetTextPositionRange()->GetEndPosition()->GetOffset();
}

// The node as its interface I, the parser making every such node a T.
template <class I, class T>
I* NodeAs(const IOstrelNodePtr& node)
{
  return FastCast<I, T>(node.get());
}

// The descriptor of a member node: object name, property or function.
IDescriptorPtr MemberDescriptor(const IOstrelNodePtr& child)
{
  switch (child->GetNodeType()) {
  case TNodeType::ObjectName:
    if (auto* name = NodeAs<IASTObjectNameNode, TObjectNameNode>(child))
      return name->GetDescriptor();
    return nullptr;
  case TNodeType::ObjectProperty:
    if (auto* property = NodeAs<IASTObjectPropertyNode, TObjectPropertyNode>(child))
      return property->GetDescriptor();
    return nullptr;
  case TNodeType::FunctionExpression:
    if (auto* function = NodeAs<IASTFunctionExpressionNode, TFunctionExpressionNode>(child))
      return function->GetDescriptor();
    return nullptr;
  // Callers take nullptr differently: an object expression raises an exception for it, while an
  // element of a parameter then adds no text.
  default:
    return nullptr;
  }
}

// The type whose rules a variant variable's value follows; btVariant for a
// value that is none of them.
TVariableType KindOfVariant(Platform::TVarType type)
{
  using namespace Platform;
  // Flag bits beside the base type are dropped, so the value is judged by its base type alone.
  const TVarType base = type & varTypeMask;
  if (VarTypeIsInteger(base))
    return TVariableType::btInteger;
  if (VarTypeIsString(base))
    return TVariableType::btString;
  switch (base) {
  case varSingle:
  case varDouble:
  case varCurrency:
    return TVariableType::btDouble;
  case varDate:
    return TVariableType::btDateTime;
  case varBoolean:
    return TVariableType::btBoolean;
  default:
    return TVariableType::btVariant;
  }
}

// A list taken from spares when they hold one, given back to them emptied
// when done, unless it grew too big to keep.
template <class TList>
class TSpareList
{
public:
  // Expansions nest: a value can be expanded while the outer text still fills its own list. Each
  // level therefore takes a list of its own from the spares, and a new one when none is left.
  explicit TSpareList(std::vector<TList>& spares) : FSpares(spares)
  {
    if (!spares.empty()) {
      FList = std::move(spares.back());
      spares.pop_back();
    }
  }
  // Clearing destroys the elements but keeps the memory, which is what makes the list worth giving
  // back. A capacity above 64 is freed instead, so one long text does not hold its memory for the
  // life of the engine.
  ~TSpareList()
  {
    constexpr std::size_t MaxKeptCapacity = 64;
    if (FList.capacity() > MaxKeptCapacity)
      return;
    FList.clear();
    // A destructor is noexcept by default, so an exception leaving push_back would end the
    // program.
    try {
      FSpares.push_back(std::move(FList));
    } catch (...) {
      // Without room for it the list is made anew next time.
    }
  }
  TSpareList(const TSpareList&) = delete;
  TSpareList& operator=(const TSpareList&) = delete;

  TList& operator*() { return FList; }

private:
  std::vector<TList>& FSpares;
  TList FList;
};

} // namespace

// A quick test that may say yes too often but not no: "50%" passes without holding a reference,
// while a text without "%" or "$(" cannot hold one. Callers skip all reading of the text on false.
bool MayHoldReferences(std::string_view text)
{
  return text.find('%') != std::string_view::npos || text.find("$(") != std::string_view::npos;
}

// FPlainResolver is taken from the member FResolver, since the parameter has been moved from by
// then. FResolver must therefore stay declared before it in the class, as members are initialised
// in the order of their declaration.
TExpressionEngine::TExpressionEngine(const IExpressionEngineOptionsPtr& options, IObjectTypeResolverPtr resolver,
                                     IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor,
                                     IVariableAntiRecursionPtr antiRecursion, bool maskPasswordVariables)
  : FResolver(std::move(resolver)),
    FPlainResolver(FastCast<TOstrelResolver, TOstrelResolver>(FResolver.get())),
    FRootDescriptor(std::move(rootDescriptor)),
    FVariableNameSpace(std::move(variableNameSpace)),
    FAntiRecursion(std::move(antiRecursion)),
    FMaskPasswordVariables(maskPasswordVariables)
{
  // The two settings are copied here, so changing the caller's options later does not reach the
  // parser.
  if (options) {
    const auto parserOptions = std::make_shared<TOstrelParserOptions>();
    parserOptions->SetIgnoreDollarExpressions(options->GetIgnoreDollarExpressions());
    parserOptions->SetIgnorePercentExpressions(options->GetIgnorePercentExpressions());
    FParserState.Options = parserOptions;
  }
}

TExpressionEngine::~TExpressionEngine() = default;

// Readies an existing engine for another namespace, root and guard. Unlike SetVariableNameSpace it
// leaves the resolver as it is.
void TExpressionEngine::Bind(IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor,
                             IVariableAntiRecursionPtr antiRecursion, bool maskPasswordVariables)
{
  FVariableNameSpace = std::move(variableNameSpace);
  FRootDescriptor = std::move(rootDescriptor);
  FAntiRecursion = std::move(antiRecursion);
  FMaskPasswordVariables = maskPasswordVariables;
  // The front of the stack is the outermost state, the one that was current before any nested
  // expansion pushed its own. It is brought back before the stack is emptied, or its options would
  // be lost.
  if (!FParserStack.empty())
    FParserState = std::move(FParserStack.front());
  FParserStack.clear();
  // The parser holds the guard it was made with.
  FParserState.Parser.reset();
  // Entries left here would make ExpandVariable take a variable for one still under expansion.
  FExpandedVariables.clear();
  FDefaults = false;
}

// The flag is a member because the values are read several calls further down, in GetVariableValue
// and GetVariablePiece. It is cleared on an exception too; otherwise later expansions would go on
// reading defaults.
template <class TExpansion>
auto TExpressionEngine::WithDefaults(const TExpansion& expansion)
{
  FDefaults = true;
  try {
    auto result = expansion();
    FDefaults = false;
    return result;
  } catch (...) {
    FDefaults = false;
    throw;
  }
}

// Without throwIfNotParsable a failure shows only in the result. Parse errors still give the text,
// with the failed reference as written, while an Exception raised on the way leaves the result
// empty.
template <class TResult>
TResult TExpressionEngine::InternalExpand(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool throwIfNotParsable)
{
  std::string errorMessage;
  TResult result;
  if (!InternalTryExpand(text, antiRecursion, errorMessage, result) && throwIfNotParsable)
    throw EInvalidExpressionException(errorMessage);
  return result;
}

bool TExpressionEngine::TryExpand(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                  IDescriptorPtr& descriptor, std::string& errorMessage)
{
  return InternalTryExpand(text, antiRecursion, errorMessage, descriptor);
}

bool TExpressionEngine::TryExpandDefaults(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          IDescriptorPtr& descriptor, std::string& errorMessage)
{
  return WithDefaults([&] { return InternalTryExpand(text, antiRecursion, errorMessage, descriptor); });
}

IDescriptorPtr TExpressionEngine::ExpandExpression(const std::string& text,
                                                   const IVariableAntiRecursionPtr& antiRecursion,
                                                   bool throwIfNotParsable)
{
  return InternalExpand<IDescriptorPtr>(text, antiRecursion, throwIfNotParsable);
}

IDescriptorPtr TExpressionEngine::ExpandExpressionDefaults(const std::string& text,
                                                           const IVariableAntiRecursionPtr& antiRecursion,
                                                           bool throwIfNotParsable)
{
  return WithDefaults([&] { return InternalExpand<IDescriptorPtr>(text, antiRecursion, throwIfNotParsable); });
}

std::string TExpressionEngine::ExpandText(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool throwIfNotParsable)
{
  return InternalExpand<std::string>(text, antiRecursion, throwIfNotParsable);
}

std::string TExpressionEngine::ExpandTextDefaults(const std::string& text,
                                                  const IVariableAntiRecursionPtr& antiRecursion,
                                                  bool throwIfNotParsable)
{
  return WithDefaults([&] { return InternalExpand<std::string>(text, antiRecursion, throwIfNotParsable); });
}

IVariableNameSpacePtr TExpressionEngine::GetVariableNameSpace()
{
  return FVariableNameSpace;
}

// The resolver finds variables by name, and the engine looks up overridden variables and password
// use. Both have to work on the same namespace, so they are changed together.
void TExpressionEngine::SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace)
{
  FVariableNameSpace = nameSpace;
  if (FResolver)
    FResolver->SetVariableNameSpace(nameSpace);
}

// Sets the current parser aside and starts with a fresh state, so a nested expansion does not
// reuse a parser that the outer one may still be working with. Each call needs one PopState, also
// when an exception passes.
void TExpressionEngine::PushState()
{
  FParserStack.push_back(std::move(FParserState));
  FParserState = {};
}

void TExpressionEngine::PopState()
{
  // The stack can be empty here if Bind was called in between, since it empties the stack; the
  // current state is then kept.
  if (FParserStack.empty())
    return;
  FParserState = std::move(FParserStack.back());
  FParserStack.pop_back();
}

// Made on first use and kept for the following parses. It holds the options, resolver and guard of
// that moment, so replacing one of those members calls for dropping the parser, as Bind does.
TOstrelParser& TExpressionEngine::Parser()
{
  if (!FParserState.Parser)
    FParserState.Parser = std::make_shared<TOstrelParser>(FParserState.Options, FResolver, FAntiRecursion);
  return *FParserState.Parser;
}

// Reached through Expander() when a variable expands its own value while it is being read. The
// namespace passed in is not used: names are resolved through the engine's own resolver. The saved
// parser state is put back on both ways out.
std::string TExpressionEngine::Expand(bool defaults, const IVariableNameSpacePtr& /*nameSpace*/,
                                      const IVariableAntiRecursionPtr& antiRecursion, const std::string& value,
                                      bool raiseExceptions)
{
  PushState();
  try {
    std::string expanded = defaults ? ExpandTextDefaults(value, antiRecursion, raiseExceptions)
                                    : ExpandText(value, antiRecursion, raiseExceptions);
    PopState();
    return expanded;
  } catch (...) {
    PopState();
    throw;
  }
}

// FExpandedVariables lists the variables whose value is being worked out. When one of them is
// asked for again, the variable it overrides is used instead, so an inner Path that refers to Path
// gets the outer one. If it overrides none the result is an empty text, not an error.
IDescriptorPtr TExpressionEngine::ExpandVariable(const IVariablePtr& variable,
                                                 const IVariableAntiRecursionPtr& antiRecursion)
{
  if (!variable)
    throw Exception("ExpandVariable needs a variable");
  IVariablePtr used = variable;
  if (std::ranges::find(FExpandedVariables, variable) != FExpandedVariables.end()) {
    IVariablePtr overridden;
    if (!FVariableNameSpace || !FVariableNameSpace->TryFindOverridden(variable, overridden) || !overridden)
      return TTextDescriptor::Create({});
    used = std::move(overridden);
  }
  // The variable really used goes on the list, which may be the overridden one. It comes off on
  // both ways out, or later calls would wrongly see it as still under expansion.
  FExpandedVariables.push_back(used);
  try {
    IDescriptorPtr value = GetVariableValue(used, GuardOr(antiRecursion), false, true);
    FExpandedVariables.pop_back();
    return value;
  } catch (...) {
    FExpandedVariables.pop_back();
    throw;
  }
}

TVariableExpanderFunc TExpressionEngine::Expander()
{
  // The function holds a bare pointer to the engine and must not be kept beyond the engine's life.
  return [this](bool defaults, const IVariableNameSpacePtr& nameSpace, const IVariableAntiRecursionPtr& antiRecursion,
                const std::string& value,
                bool raiseExceptions) { return Expand(defaults, nameSpace, antiRecursion, value, raiseExceptions); };
}

// The caller's guard comes first, since it knows the variables already being expanded further out;
// then the engine's own. A newly created guard is the last resort and knows nothing of outer
// expansions.
IVariableAntiRecursionPtr TExpressionEngine::GuardOr(const IVariableAntiRecursionPtr& antiRecursion)
{
  if (antiRecursion)
    return antiRecursion;
  return FAntiRecursion ? FAntiRecursion : TVariableAntiRecursion::Create();
}

template <class TResult>
bool TExpressionEngine::InternalTryExpand(const std::string& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          std::string& errorMessage, TResult& result)
{
  errorMessage.clear();
  result = TResult();
  // Calls itself once with a real guard, so the code below can use antiRecursion without testing
  // it.
  if (!antiRecursion)
    return InternalTryExpand(text, GuardOr(nullptr), errorMessage, result);
  try {
    TSpareList<TPieces> pieces(FSparePieces);
    // The plain reader adds nothing to the list when it returns false, so the parser can fill the
    // same list from the start.
    if (MayHoldReferences(text) && !AddPlainDescriptorsIn(text, antiRecursion, *pieces))
      GetDescriptorsIn(text, antiRecursion, *pieces, errorMessage);
    // Kept inside the try because joining calls ToString on the values, and an Exception raised
    // there has to become an error message as well.
    Finish(text, *pieces, result);
  } catch (const Exception& e) {
    // Returning false here, and not by the test below, keeps an Exception with an empty message a
    // failure. Exceptions of other types pass through to the caller.
    errorMessage = e.Message();
    result = TResult();
    return false;
  }
  return errorMessage.empty();
}

// A single value keeps its type: "%Count%" with the integer 7 stays an integer descriptor, while
// "%Count% files" is joined to the text "7 files". No pieces at all means that the text stands as
// written.
void TExpressionEngine::Finish(std::string_view text, TPieces& pieces, IDescriptorPtr& descriptor)
{
  if (pieces.empty())
    descriptor = TTextDescriptor::Create(std::string(text));
  else if (pieces.size() == 1 && pieces.front().Value)
    descriptor = std::move(pieces.front().Value);
  else
    descriptor = TTextDescriptor::Create(Join(pieces));
}

void TExpressionEngine::Finish(std::string_view text, TPieces& pieces, std::string& joined)
{
  joined = pieces.empty() ? std::string(text) : Join(pieces);
}

std::string TExpressionEngine::Join(TPieces& pieces)
{
  // One owned text is the whole result and is moved out rather than copied.
  if (pieces.size() == 1 && pieces.front().Owned)
    return std::move(pieces.front().OwnedText);
  // Values are read in order, then joined at once.
  std::size_t size = 0;
  // Each value is turned into text once and kept in its piece, since ToString may do work or
  // raise. The summed size then lets the result be allocated in one go: "a", the value 12 and "b"
  // need 1 + 2 + 1 = 4 bytes.
  for (TPiece& piece : pieces) {
    if (piece.Value) {
      piece.OwnedText = piece.Value->ToString();
      piece.Owned = true;
    }
    size += piece.Owned ? piece.OwnedText.size() : piece.Text.size();
  }
  std::string joined;
  joined.reserve(size);
  for (const TPiece& piece : pieces)
    joined += piece.Owned ? std::string_view(piece.OwnedText) : piece.Text;
  return joined;
}

// Used for values inside values. Raising here makes an error in a variable's value fail the whole
// outer text, because the outer InternalTryExpand catches it, empties its result and keeps the
// message.
IDescriptorPtr TExpressionEngine::InternalExpandExpression(const std::string& text,
                                                           const IVariableAntiRecursionPtr& antiRecursion, bool raise)
{
  std::string errorMessage;
  IDescriptorPtr descriptor;
  if (!InternalTryExpand(text, antiRecursion, errorMessage, descriptor) && raise)
    throw Exception(errorMessage);
  return descriptor;
}

void TExpressionEngine::GetDescriptorsIn(std::string_view text, const IVariableAntiRecursionPtr& antiRecursion,
                                         TPieces& pieces, std::string& errorMessage)
{
  // The text is not parsed past its first failed reference: the rest stays
  // as written, and only the errors of that one parse are reported.
  std::string_view rest;
  // The rest is also empty when the failed reference ends the text, and then there is nothing to
  // add.
  if (!AddDescriptorsIn(text, antiRecursion, pieces, errorMessage, rest) && !rest.empty())
    pieces.push_back(TPiece::OfText(rest));
}

// Reads a text of plain references without the parser. All of them are resolved before the first
// piece is added, so that on false the list is untouched and the caller can parse the text
// instead.
bool TExpressionEngine::AddPlainDescriptorsIn(std::string_view text, const IVariableAntiRecursionPtr& antiRecursion,
                                              TPieces& pieces)
{
  const IOstrelParserOptionsPtr& options = FParserState.Options;
  if (!FPlainResolver)
    return false;
  // The reading comes from a cache that nested expansions below may use too. Holding the pointer
  // keeps the references valid during the loop. Without options both kinds of reference are read.
  const std::shared_ptr<const TPlainReading> reading = ReadPlainReferencesCached(
    text, !(options && options->GetIgnorePercentExpressions()), !(options && options->GetIgnoreDollarExpressions()));
  if (!reading->Plain)
    return false;
  const std::vector<TPlainReference>& references = reading->References;
  TSpareList<std::vector<TPlainTarget>> spareTargets(FSpareTargets);
  std::vector<TPlainTarget>& resolved = *spareTargets;
  // The targets run parallel to the references: the entry at an index belongs to the reference at
  // that index, as do the reading's parameters.
  if (!FPlainResolver->ResolvePlainReferences(reading, FAntiRecursion, resolved))
    return false;
  // Each reference can bring one run of text before it, and one more run may follow the last:
  // three references make at most seven pieces.
  pieces.reserve(pieces.size() + 2 * references.size() + 1);
  std::size_t runStart = 0;
  // In "a%B%c" the reference starts at byte 1 and ends at byte 4, so the pieces are "a", the value
  // of B, and "c" from byte 4 on.
  for (std::size_t index = 0; index < references.size(); ++index) {
    const TPlainReference& reference = references[index];
    if (reference.Start > runStart)
      pieces.push_back(TPiece::OfText(text.substr(runStart, reference.Start - runStart)));
    runStart = reference.End;
    TPiece piece;
    if (!reference.Escaped.empty()) {
      piece.Text = reference.Escaped;
    } else if (const IDescriptorPtr& member = resolved[index].Member) {
      // The parameters have to be set before Finish reads the function's value.
      if (auto* function = FastCast<IFunctionDescriptor, TFunctionDescriptor>(member.get()))
        function->SetParameters(reading->Parameters[index]);
      piece.Value = member;
    } else {
      piece = GetVariablePiece(resolved[index].Variable, antiRecursion, reference.Expand);
    }
    // An owned piece is kept even when its text is empty. If it were dropped, a text made of one
    // reference to an empty variable would leave no pieces, and Finish would give back the
    // reference as written.
    if (piece.Value || piece.Owned || !piece.Text.empty())
      pieces.push_back(std::move(piece));
  }
  // A text without references adds no piece, and Finish then gives the text itself.
  if (!references.empty() && runStart < text.size())
    pieces.push_back(TPiece::OfText(text.substr(runStart)));
  return true;
}

// Gives true when the whole text has been covered. False means that the parse stopped in a
// reference: that one has been added, and rest holds the text after it, for the caller to deal
// with.
bool TExpressionEngine::AddDescriptorsIn(std::string_view text, const IVariableAntiRecursionPtr& antiRecursion,
                                         TPieces& pieces, std::string& errorMessage, std::string_view& rest)
{
  rest = {};
  const TOstrelParseDataPtr parseData = Parser().Parse(std::string(text));
  const auto errors = parseData->GetErrors();
  for (int index = 0; index < errors->GetCount(); ++index) {
    // Several errors become one message with a bar between them, such as "x|y".
    if (!errorMessage.empty())
      errorMessage += '|';
    errorMessage += errors->GetItem(index)->GetErrorDescription();
  }
  const IOstrelNodePtr source = parseData->GetAST();
  if (!source || source->GetChildNodeCount() == 0)
    return true;
  // The parse ends in the reference holding its first error unless it
  // recovered and read further references.
  const int firstError =
    errors->GetCount() > 0 ? errors->GetItem(0)->GetTextPositionRange()->GetStartPosition()->GetOffset() : 0;
  // With the first error at offset 12, a last reference starting at 5 is the one the parse stopped
  // in; one starting at 20 shows that it went on after the error.
  const IOstrelNodePtr stoppedIn =
    errors->GetCount() > 0 && StartOffset(*source->GetChildNodes()->GetItems().back()) <= firstError
    ? source->GetChildNodes()->GetItems().back()
    : nullptr;
  TOffsetCursor cursor(text);
  const auto addRun = [&](int first, int last) {
    if (const std::string_view run = cursor.Between(first, last); !run.empty())
      pieces.push_back(TPiece::OfText(run));
  };
  // Where the text after the previous reference starts; 0 once a reference
  // without a recorded end (one the parse stopped in) has taken the rest.
  int runStart = 1;
  for (const IOstrelNodePtr& child : source->GetChildNodes()->GetItems()) {
    const int start = StartOffset(*child);
    if (runStart > 0)
      addRun(runStart, start);
    int end = EndOffset(*child);
    // The recorded end of the reference the parse stopped in is not where
    // the reference ends: the text after it is expanded on its own.
    bool hasRest = false;
    if (child == stoppedIn) {
      const std::size_t startByte = cursor.ByteOf(start);
      // A node whose text does not start with "%" or "$(" gives npos and keeps its recorded end.
      if (const std::size_t endByte = ReferenceEnd(text, startByte); endByte != std::string_view::npos) {
        // Node offsets count characters, so the length in bytes is converted. An unclosed "%é" at
        // offset 3 takes three bytes but two characters, and its end is 5.
        end = start + static_cast<int>(Platform::Utf8Length(text.substr(startByte, endByte - startByte)));
        rest = text.substr(endByte);
        hasRest = true;
      }
    }
    // An invalid reference, or one that gives nothing, stays as it was written.
    const auto addWritten = [&] { pieces.push_back(TPiece::OfText(cursor.Between(start, end))); };
    // Only in the reference the parse stopped in does a missing value bring the written text back;
    // elsewhere it adds no piece.
    const auto addValue = [&](IDescriptorPtr value) {
      if (value)
        pieces.push_back(TPiece::OfValue(std::move(value)));
      else if (hasRest)
        addWritten();
    };
    switch (child->GetNodeType()) {
    case TNodeType::VariableExpression:
      if (auto* variable = NodeAs<IASTVariableExpressionNode, TVariableExpressionNode>(child)) {
        if (variable->GetIsInvalid())
          addWritten();
        else
          addValue(GetValueOf(*variable, antiRecursion));
      }
      break;
    case TNodeType::ObjectExpression:
      if (auto* object = NodeAs<IASTObjectExpressionNode, TObjectExpressionNode>(child)) {
        if (object->GetIsInvalid())
          addWritten();
        else
          addValue(GetValueOf(*object, antiRecursion));
      }
      break;
    case TNodeType::Escaped:
      if (auto* escaped = NodeAs<IASTEscapedNode, TEscapedNode>(child))
        addValue(TTextDescriptor::Create(escaped->GetUnEscapedValue()));
      break;
    default:
      break;
    }
    // The stopping reference is the last child, so no further node is passed over by leaving here.
    if (hasRest)
      return false;
    runStart = end > 0 ? end : 0;
  }
  if (runStart > 0)
    addRun(runStart, std::numeric_limits<int>::max());
  return true;
}

// GetValueOf and GetParameterValue call this first, because a function's descriptor has to know
// its parameters before its value is read. Only direct children are looked at; functions nested in
// a parameter are reached when that parameter is evaluated.
void TExpressionEngine::PopulateFunctionParameters(TNode& node, const IVariableAntiRecursionPtr& antiRecursion)
{
  if (node.GetChildNodeCount() == 0)
    return;
  for (const IOstrelNodePtr& child : node.GetChildNodes()->GetItems()) {
    if (!child->IsType(TNodeType::FunctionExpression))
      continue;
    auto* const function = NodeAs<IASTFunctionExpressionNode, TFunctionExpressionNode>(child);
    if (!function)
      continue;
    const std::vector<std::string> parameters = EvaluateParameters(*child, antiRecursion);
    const IDescriptorPtr descriptor = function->GetDescriptor();
    if (auto* functionDescriptor = FastCast<IFunctionDescriptor, TFunctionDescriptor>(descriptor.get()))
      functionDescriptor->SetParameters(parameters);
  }
}

std::vector<std::string> TExpressionEngine::EvaluateParameters(TNode& function,
                                                               const IVariableAntiRecursionPtr& antiRecursion)
{
  std::vector<std::string> parameters;
  if (function.GetChildNodeCount() == 0)
    return parameters;
  for (const IOstrelNodePtr& child : function.GetChildNodes()->GetItems()) {
    const IDescriptorPtr value = GetParameterValue(*child, antiRecursion);
    // A parameter without elements ends the list instead of counting as an empty string, so the
    // function gets only those before it.
    if (!value)
      break;
    parameters.push_back(value->ToString());
  }
  return parameters;
}

// The last child decides the value: a variable name gives the variable's value, a function gives
// its own descriptor with the parameters already set. Other endings give nullptr, which the
// callers take as no value.
IDescriptorPtr TExpressionEngine::GetValueOf(IASTVariableExpressionNode& node,
                                             const IVariableAntiRecursionPtr& antiRecursion)
{
  PopulateFunctionParameters(node, antiRecursion);
  const int count = node.GetChildNodeCount();
  if (count == 0)
    return nullptr;
  const IOstrelNodePtr last = node.GetChildNodes()->GetItem(count - 1);
  if (last->IsType(TNodeType::VariableName)) {
    auto* const nameNode = NodeAs<IASTVariableNameNode, TVariableNameNode>(last);
    const IVariablePtr variable = node.GetVariable();
    // A name without a variable gives the name as text and not an error.
    if (!variable)
      return nameNode ? TTextDescriptor::Create(nameNode->GetName()) : nullptr;
    const IDescriptorPtr descriptor = node.GetDescriptor();
    auto* const variableDescriptor = FastCast<IVariableDescriptor, TVariableDescriptor>(descriptor.get());
    return GetVariableValue(variable, antiRecursion, variableDescriptor && variableDescriptor->GetUseDefault(),
                            node.GetExpandExpression());
  }
  if (last->IsType(TNodeType::FunctionExpression))
    return MemberDescriptor(last);
  return nullptr;
}

IDescriptorPtr TExpressionEngine::GetValueOf(IASTObjectExpressionNode& node,
                                             const IVariableAntiRecursionPtr& antiRecursion)
{
  PopulateFunctionParameters(node, antiRecursion);
  const int count = node.GetChildNodeCount();
  IDescriptorPtr descriptor = count > 0 ? MemberDescriptor(node.GetChildNodes()->GetItem(count - 1)) : nullptr;
  // InternalTryExpand turns this into an error message, so the whole text fails.
  if (!descriptor)
    throw Exception("Unknown node type passed to GetValueOf IASTObjectExpressionNode.");
  return descriptor;
}

// The text of all the parameter's elements joined: literals, references and
// escapes; nullptr for a parameter without elements.
IDescriptorPtr TExpressionEngine::GetParameterValue(TNode& parameter, const IVariableAntiRecursionPtr& antiRecursion)
{
  PopulateFunctionParameters(parameter, antiRecursion);
  if (parameter.GetChildNodeCount() == 0)
    return nullptr;
  std::string text;
  for (const IOstrelNodePtr& child : parameter.GetChildNodes()->GetItems()) {
    IDescriptorPtr value;
    switch (child->GetNodeType()) {
    case TNodeType::Literal:
      if (auto* literal = FastCast<IASTLiteralNode, TLiteralNode>(child.get()))
        text += literal->GetStringLiteral();
      break;
    case TNodeType::Escaped:
      if (auto* escaped = NodeAs<IASTEscapedNode, TEscapedNode>(child))
        text += escaped->GetUnEscapedValue();
      break;
    case TNodeType::VariableExpression:
      if (auto* variable = NodeAs<IASTVariableExpressionNode, TVariableExpressionNode>(child))
        value = GetValueOf(*variable, antiRecursion);
      break;
    case TNodeType::ObjectExpression:
      if (auto* object = NodeAs<IASTObjectExpressionNode, TObjectExpressionNode>(child))
        value = GetValueOf(*object, antiRecursion);
      break;
    default:
      value = MemberDescriptor(child);
      break;
    }
    // Values lose their type here: the literal "v" followed by the integer 5 makes the parameter
    // "v5".
    if (value)
      text += value->ToString();
  }
  return TTextDescriptor::Create(std::move(text));
}

IDescriptorPtr TExpressionEngine::GetVariableValue(const IVariablePtr& variable,
                                                   const IVariableAntiRecursionPtr& antiRecursion, bool useDefault,
                                                   bool expand)
{
  if (!variable)
    throw Exception("GetVariableValue needs a variable");
  // Defaults can be asked for by the reference itself or by the expansion as a whole.
  const bool defaults = useDefault || FDefaults;
  // The usual variable, plain text, is read at once.
  if (std::string source, key; ReadPlainValue(variable, defaults, expand, source, key))
    return ExpandGuarded(variable, std::move(source), key, antiRecursion);
  return GetTypedVariableValue(variable, antiRecursion, defaults, expand);
}

IDescriptorPtr TExpressionEngine::GetTypedVariableValue(const IVariablePtr& variable,
                                                        const IVariableAntiRecursionPtr& antiRecursion, bool defaults,
                                                        bool expand)
{
  TVariableType kind = variable->GetVariableType();
  if (kind == TVariableType::btVariant) {
    // A variant follows the type of the value it holds: one holding a double goes on as btDouble
    // and gives a numeric descriptor. One that cannot be converted to a string gives an empty
    // text.
    kind = variable->CanConvertToString() ? KindOfVariant(variable->GetVariantType()) : TVariableType::btVariant;
    if (kind == TVariableType::btVariant)
      return TTextDescriptor::Create({});
  }
  // Safe expansion hides every value a password can show through, not only
  // the password variables themselves.
  if (FMaskPasswordVariables && kind != TVariableType::btPassword)
    if (const auto nameSpace = std::dynamic_pointer_cast<TVariableNamespace>(FVariableNameSpace);
        nameSpace && nameSpace->ReadsPassword(variable))
      return TTextDescriptor::Create(PasswordValueMask);
  // Only numbers and date-times change type with a format.
  const auto formatted = [&] { return !variable->GetFormatString().empty(); };
  // These put off the reading until a case below needs it, so a value that is masked is not read
  // at all.
  const auto text = [&] { return TTextDescriptor::Create(variable->GetAsString(Expander(), antiRecursion, true)); };
  const auto value = [&] { return variable->GetAsVariant(Expander(), antiRecursion, true); };
  switch (kind) {
  // With a format the formatted text is the value, since a number descriptor would carry the
  // number alone.
  case TVariableType::btInteger:
    return formatted() ? text() : TIntegerDescriptor::Create(value().AsInt64());
  case TVariableType::btDouble:
    return formatted() ? text() : TNumericDescriptor::Create(value().AsDouble());
  case TVariableType::btDateTime:
    return formatted() ? text() : TDateTimeDescriptor::Create(value().AsDate());
  case TVariableType::btBoolean:
    return TBooleanDescriptor::Create(value().AsBoolean());
  case TVariableType::btPassword:
    // A password is used as written: expanding it could change it or show
    // it in an error message.
    if (FMaskPasswordVariables)
      return TTextDescriptor::Create(PasswordValueMask);
    return TTextDescriptor::Create(defaults ? variable->GetDefaultValue()
                                            : variable->GetAsString(Expander(), antiRecursion, true));
  default:
    break;
  }
  // A value marked literal is read as it is, like one read with "!".
  if (!expand || (!defaults && HoldsLiteralValue(*variable)))
    return TTextDescriptor::Create(defaults ? variable->GetDefaultValue()
                                            : variable->GetAsString(Expander(), antiRecursion, true));
  // Read before the guard: a macro's reset guards the macro itself. Its
  // value is then guarded like any other, since it may refer to the macro.
  std::string source = defaults ? variable->GetDefaultValue() : variable->GetAsString(Expander(), antiRecursion, true);
  // The source is moved into the call, while the folded full name serves as the key for both
  // entering and leaving the guard.
  return ExpandGuarded(variable, std::move(source), Platform::FoldName(variable->GetFullName()), antiRecursion);
}

bool TExpressionEngine::ReadPlainValue(const IVariablePtr& variable, bool defaults, bool expand, std::string& source,
                                       std::string& key)
{
  // Defaults, unexpanded reads and masking all go to GetTypedVariableValue, as only that one looks
  // at default values, literal marks and passwords. The source and key are meant for use only when
  // this is true.
  return !defaults && expand && !FMaskPasswordVariables && ReadPlainText(*variable, source, &key);
}

// Runs expand while the key is held by the guard. If A refers to B and B back to A, the keys of A
// and B are entered and the second attempt to enter A raises the recursion error instead of
// looping.
template <class TExpand>
auto TExpressionEngine::Guarded(const IVariablePtr& variable, const std::string& key,
                                const IVariableAntiRecursionPtr& antiRecursion, const TExpand& expand)
{
  if (!antiRecursion->TryPushVariable(key))
    throw EVariableRecursionException("Recursive Variable reference found : " + variable->GetName());
  auto result = [&] {
    try {
      return expand();
    } catch (...) {
      // The outcome of this pop is ignored so that the first exception is the one reported.
      antiRecursion->TryPopVariable(key);
      throw;
    }
  }();
  // A key that cannot be taken out means that entering and leaving no longer match, so the result
  // is not returned.
  if (!antiRecursion->TryPopVariable(key))
    throw EVariableRecursionException("Recursion protection failed : " + variable->GetName());
  return result;
}

IDescriptorPtr TExpressionEngine::ExpandGuarded(const IVariablePtr& variable, std::string source,
                                                const std::string& key, const IVariableAntiRecursionPtr& antiRecursion)
{
  return Guarded(variable, key, antiRecursion, [&] {
    // A value without references is its own expansion.
    return MayHoldReferences(source) ? InternalExpandExpression(source, antiRecursion, true)
                                     : TTextDescriptor::Create(std::move(source));
  });
}

// Chooses the cheapest form of the value: a typed descriptor where the plain reading does not
// apply, an expanded one where the text may hold references, and otherwise the bare text, without
// making a descriptor for it.
TExpressionEngine::TPiece TExpressionEngine::GetVariablePiece(const IVariablePtr& variable,
                                                              const IVariableAntiRecursionPtr& antiRecursion,
                                                              bool expand)
{
  TPiece piece;
  std::string source;
  std::string key;
  if (!ReadPlainValue(variable, FDefaults, expand, source, key)) {
    piece.Value = GetTypedVariableValue(variable, antiRecursion, FDefaults, expand);
  } else if (MayHoldReferences(source)) {
    piece.Value = ExpandGuarded(variable, std::move(source), key, antiRecursion);
  } else {
    // Even a text without references passes the guard, so a variable already being expanded raises
    // the same error here as in ExpandGuarded.
    piece.OwnedText = Guarded(variable, key, antiRecursion, [&] { return std::move(source); });
    piece.Owned = true;
  }
  return piece;
}

} // namespace Kavlo
