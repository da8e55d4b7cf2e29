/*
 * Turns a text with %...% and $(...) references into a tree of nodes under one source node, by
 * recursive descent. MatchSource walks the text, passes over what lies between references and
 * sends each reference through the percent or dollar method to MatchExpression, which lets the
 * resolver decide between the variable, namespace and object paths. Function parameters may hold
 * references again, so MatchParameter leads back to the same two methods. All of them work from
 * the shared current token, with one token of lookahead, and share the resolver's state and
 * FNesting. A false result travels up to MatchSource and ends the parse, and DoParse still hands
 * over the tree built so far.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Parser.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Variable.h"
#include "Platform/Kavlo.Platform.Stack.h"

namespace Kavlo {

using enum TTokenKind;
using TNodeType = TOstrelASTNodeType;
using TError = TOstrelParserErrorType;

namespace {

// Makes a node starting at position and appends it to parent.
template <class T, class... Args>
std::shared_ptr<T> AddNode(const IOstrelNodePtr& parent, const ITextPositionPtr& position, Args&&... args)
{
  auto node = std::make_shared<T>(std::forward<Args>(args)...);
  node->SetStartTextPosition(position);
  // The node joins the tree before the caller has matched its contents, so a parse that stops
  // midway still leaves it there. Only the start is set here; an end position is up to the caller.
  parent->GetChildNodes()->Add(node);
  return node;
}

// Longer dotted names are not looked up as variables: every part of a
// long chain that follows no variable would look the whole name so far up,
// in time growing with the square of the chain.
constexpr std::size_t MaxDottedNameLength = 1024;

// The closing token of a reference as error texts show it.
const char* ClosingText(TTokenKind closing)
{
  return closing == tkPercent ? "%" : ")";
}

// A resolver's state is saved around every reference, so a reference inside
// a parameter leaves the one around it as it was.
class TResolverStateScope
{
public:
  // The raw pointer owns nothing. It stays valid because the parser that opens the scope holds the
  // resolver in FResolver. A null resolver makes the whole scope do nothing.
  explicit TResolverStateScope(const IObjectTypeResolverPtr& resolver) : FResolver(resolver.get())
  {
    if (FResolver)
      FResolver->PushState();
  }
  ~TResolverStateScope()
  {
    if (FResolver)
      FResolver->PopState();
  }
  // A copy would pop the same state a second time.
  TResolverStateScope(const TResolverStateScope&) = delete;
  TResolverStateScope& operator=(const TResolverStateScope&) = delete;

private:
  IObjectTypeResolver* FResolver;
};

} // namespace

TOstrelParser::TOstrelParser(IOstrelParserOptionsPtr options, IObjectTypeResolverPtr resolver,
                             IVariableAntiRecursionPtr antiRecursion)
  : FOptions(std::move(options)), FResolver(std::move(resolver)), FAntiRecursion(std::move(antiRecursion))
{}

ILexerPtr<TTokenKind> TOstrelParser::CreateLexer(const ITextReaderPtr& reader)
{
  // The lexer is kept under its own type as well, since PeekSecondID and SkipNext are not part of
  // the interface returned here. Both pointers lead to one lexer, so skipping through FOstrelLexer
  // also moves where the parser reads next.
  FOstrelLexer = std::make_shared<TOstrelLexer>(reader);
  return FOstrelLexer;
}

void TOstrelParser::DoParse(const TOstrelParseDataPtr& parseData)
{
  // Cleared first, so that an exception thrown before MatchSource makes its new node hands over
  // null and not the tree of the previous parse.
  FSourceNode.reset();
  try {
    MatchSource();
  } catch (...) {
    // An exception must not lose the nodes made up to that point: the partial tree is stored
    // before the exception goes on to the caller.
    parseData->SetAST(FSourceNode);
    throw;
  }
  parseData->SetAST(FSourceNode);
}

std::string TOstrelParser::GetErrorString(TOstrelParserErrorType errorType, const std::string& tokenText,
                                          const std::string& additional)
{
  // The period belongs to the quoted text. Messages that continue after the name cut it off again:
  // for AB this is "AB". and the substr calls below leave "AB" to stand before "does not exist!".
  const std::string quoted = "\"" + tokenText + "\".";
  switch (errorType) {
  case TError::ExpectedPercent:
    return "Expected % or . or ( but got " + quoted;
  case TError::ExpectedCommaOrOpenParen:
    return "Expected , or ( but got " + quoted;
  case TError::ExpectedCommaOrCloseParen:
    return "Expected , or ) but got " + quoted;
  case TError::ExpectedPeriodOrClosingToken:
    return "Expected . or " + additional + " but got " + quoted;
  case TError::ExpectedOpenParenthesis:
    return "Expected ( but got " + quoted;
  case TError::ExpectedCloseParenthesis:
    return "Expected ) but got " + quoted;
  case TError::ExpectedClosingToken:
    return "Expected " + additional + " but got " + quoted;
  case TError::ExpectedPeriodOrPercentOrOpenBracket:
    return "Expected Period or Percent but got " + quoted;
  case TError::ExpectedText:
    return "Expected text but got [" + tokenText + "]";
  case TError::ExpectedPeriod:
    return "Expected . but got " + quoted;
  case TError::EmptyVariableReference:
    return "Empty Variable Reference.";
  case TError::Unclosed:
    return "Unclosed Variable reference.";
  case TError::WhitespaceNotAllowed:
    return "Whitespace not allowed in variable/object/property names.";
  case TError::InvalidChar:
    return "Invalid Characters(s) - \"" + additional + "\".";
  case TError::UnexpectedLineEnding:
    return "Unexpected line ending.";
  case TError::UnexpectedEscape:
    return "Unexpected escape character [" + tokenText + "]";
  case TError::UnknownNameSpaceOrObject:
    return "NameSpace\\Variable " + quoted.substr(0, quoted.size() - 1) + " does not exist!";
  case TError::UnknownVariableOrObject:
    return "Variable\\Object " + quoted.substr(0, quoted.size() - 1) + " does not exist!";
  case TError::UnknownVariable:
    return "Variable " + quoted.substr(0, quoted.size() - 1) + " does not exist!";
  case TError::UnknownObject:
    return "Object " + quoted.substr(0, quoted.size() - 1) + " does not exist!";
  case TError::UnknownProperty:
    return "Property " + quoted.substr(0, quoted.size() - 1) + " does not exist!";
  case TError::NestedTooDeeply:
    return "References nested too deeply.";
  }
  // Reached only by a value that is none of the cases above, since every case returns.
  throw Exception("GetErrorString - Undefined error type [" + std::to_string(static_cast<int>(errorType)) + "].");
}

TTokenKind TOstrelParser::NextKind()
{
  return GetLexer()->PeekNextID();
}

std::string TOstrelParser::CurrentText()
{
  return GetCurrentToken()->GetTokenText();
}

bool TOstrelParser::Resolve(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor)
{
  // Cleared up front, so that without a resolver the caller gets false and a null descriptor, not
  // one left from an earlier lookup. The hint works both ways: it tells the resolver what is
  // expected and comes back with what the name turned out to be.
  descriptor.reset();
  return FResolver && FResolver->Resolve(name, {}, FAntiRecursion, hint, descriptor);
}

void TOstrelParser::ReportAt(TOstrelParserErrorType errorType, const ITextPositionPtr& position,
                             const std::string& text)
{
  // For errors known only after a whole name has been read: the range runs from the given
  // position, usually the start of the name, to where the lexer stands now.
  ReportError(errorType, position, GetLexer()->TextPosition(), text, {});
}

bool TOstrelParser::RecoverFromError(TTokenKinds kinds)
{
  // Tokens are dropped while the one ahead is neither of a wanted kind nor the end, so the loop
  // stops in front of such a token without stepping onto it. The result looks at the current token
  // instead: it is true only if that token is itself of a wanted kind or the end of the text.
  while (!IsAtEnd()) {
    const TTokenKind next = NextKind();
    if (kinds.Contains(next) || next == tkEOF)
      break;
    AdvanceToNext();
  }
  return Is(tkEOF) || kinds.Contains(GetCurrentToken()->GetTokenKind());
}

void TOstrelParser::EatAnyWhiteSpace()
{
  // Line ends have a kind of their own and are not eaten, so a line break among parameters reaches
  // MatchParameter, which reports it.
  while (Is(tkWhiteSpace))
    AdvanceToNext();
}

bool TOstrelParser::MatchSource()
{
  if (FResolver)
    FResolver->Reset();
  GetLexer()->Reset();
  FSourceNode = std::make_shared<TSourceASTNode>();
  FSourceNode->SetStartTextPosition(GetLexer()->TextPosition());
  // Loads the first token. The loop and the Match methods below it test the current token, so one
  // must be in place before they run.
  AdvanceToNext();
  // Without options both forms are read. The two flags apply to the top level only: inside a
  // function parameter both forms are matched whatever the options say.
  const bool percents = !(FOptions && FOptions->GetIgnorePercentExpressions());
  const bool dollars = !(FOptions && FOptions->GetIgnoreDollarExpressions());
  for (;;) {
    if (Is(tkEOF)) {
      // The source ends where its last token ends. An empty text has no previous token, so its end
      // falls on the start of the end token.
      const ITokenPtr<TTokenKind>& last = GetPrevToken() ? GetPrevToken() : GetCurrentToken();
      FSourceNode->SetEndTextPosition(GetPrevToken() ? last->GetEndPosition() : last->GetStartPosition());
      return true;
    }
    if (percents && Is(tkPercent)) {
      if (!MatchPercentExpression(FSourceNode, GetCurrentToken()->GetStartPosition()))
        return false;
    } else if (dollars && Is(tkDollar)) {
      if (!MatchDollarExpression(FSourceNode, GetCurrentToken()->GetStartPosition()))
        return false;
    } else {
      // Skipping stops one token short of the next reference or the end, and AdvanceToNext then
      // makes that last text token. This is what gives the end case above a true previous token to
      // take its position from.
      SkipTextBetweenReferences(percents, dollars);
      AdvanceToNext();
    }
  }
}

void TOstrelParser::SkipTextBetweenReferences(bool percents, bool dollars)
{
  const auto isText = [percents, dollars](TTokenKind kind) {
    return kind != tkEOF && !(percents && kind == tkPercent) && !(dollars && kind == tkDollar);
  };
  TOstrelLexer& lexer = *FOstrelLexer;
  // Both of the next two tokens must be text before the first is dropped. With "ab c%X%" and "ab"
  // current, the space is skipped because "c" follows it, but "c" is kept because "%" follows. A
  // long stretch of plain text therefore costs only a few token objects. A form that is switched
  // off counts as text here.
  while (isText(lexer.PeekNextID()) && isText(lexer.PeekSecondID()))
    lexer.SkipNext();
}

bool TOstrelParser::MatchPercentExpression(const TNodePtr& parent, const ITextPositionPtr& position)
{
  const TTokenKind next = NextKind();
  // "%%" stands for one percent sign. Two steps pass both signs, and the node ends where the token
  // after them starts.
  if (next == tkPercent) {
    const auto node = AddNode<TEscapedNode>(parent, position, "%");
    AdvanceToNext();
    AdvanceToNext();
    node->SetEndTextPosition(GetCurrentToken()->GetStartPosition());
    return true;
  }
  if (next == tkEOF) {
    ReportError(TError::EmptyVariableReference);
    return false;
  }
  AdvanceToNextIf(tkPercent);
  if (!MatchReference(parent, position, tkPercent))
    return false;
  if (AdvanceToNextIf(tkPercent))
    return true;
  ReportError(TError::ExpectedPercent);
  return false;
}

bool TOstrelParser::MatchDollarExpression(const TNodePtr& parent, const ITextPositionPtr& position)
{
  // The position is saved because telling "$$" from "$(" takes a step forward. Each path must end
  // the save once: Drop keeps the step, Pop goes back to the first dollar sign.
  Push();
  AdvanceToNext();
  if (Is(tkDollar)) {
    AdvanceToNext();
    Drop();
    // "$$(" is the escape for "$(", so in "$$(A)" the node covers the first three characters and
    // "A)" is read on as text. "$$" before anything else gets no node.
    if (Is(tkOpenParenthesis)) {
      AdvanceToNext();
      const auto node = AddNode<TEscapedNode>(parent, position, "$(");
      node->SetEndTextPosition(GetCurrentToken()->GetStartPosition());
    }
    return true;
  }
  Pop();
  // A dollar sign without an opening parenthesis is no reference. It is stepped over without a
  // node or an error.
  if (NextKind() != tkOpenParenthesis) {
    AdvanceToNext();
    return true;
  }
  AdvanceToNextIf(tkDollar);
  AdvanceToNextIf(tkOpenParenthesis);
  if (!MatchReference(parent, position, tkCloseParenthesis))
    return false;
  if (AdvanceToNextIf(tkCloseParenthesis))
    return true;
  ReportError(TError::ExpectedCloseParenthesis);
  return false;
}

bool TOstrelParser::MatchReference(const TNodePtr& parent, const ITextPositionPtr& position, TTokenKind closing)
{
  // Deeper nesting would only exhaust the stack, here and in the evaluation,
  // which takes less of it per reference. The parse of a variable's value
  // starts deep in the stack already, and frames are larger in instrumented
  // builds: nesting also ends while this much stack is left.
  constexpr int maxNesting = 100;
  constexpr std::size_t stackReserve = 128 * 1024;
  if (FNesting >= maxNesting || Platform::StackSpaceLeft() < stackReserve) {
    ReportError(TError::NestedTooDeeply);
    return false;
  }
  // Opened only after the limit check, so a refused reference pushes nothing. It closes on return
  // and on an exception alike.
  const TResolverStateScope state(FResolver);
  ++FNesting;
  try {
    const bool matched = MatchExpression(parent, position, closing);
    --FNesting;
    return matched;
  } catch (...) {
    // The count has to go down on this path too, or references met later with the same parser
    // would hit the limit too early.
    --FNesting;
    throw;
  }
}

bool TOstrelParser::MatchExpression(const TNodePtr& parent, const ITextPositionPtr& position, TTokenKind closing)
{
  // A leading "!" turns expansion off. The flag reaches the node only on the variable name path
  // below.
  bool expand = true;
  if (Is(tkExclamation)) {
    expand = false;
    AdvanceToNext();
  }
  if (!Is(tkText)) {
    ReportError(TError::UnknownVariableOrObject);
    return RecoverFromError({closing});
  }
  if (FResolver)
    FResolver->Reset();
  const TTokenKind next = NextKind();
  // A first guess from the token after the name: "A." suggests a namespace, "A" followed by the
  // closing token a variable, and anything else, such as "A(", stays unknown. The resolver may
  // replace the guess; without a resolver it decides the path by itself.
  TNodeType hint = next == tkDot ? TNodeType::VariableNamespace
    : next == closing            ? TNodeType::VariableName
                                 : TNodeType::Unknown;
  IDescriptorPtr descriptor;
  // A failed lookup is no error yet. The variable path can still find the name once its further
  // tokens or dotted parts are joined to it, and it reports the name if that fails too.
  if (FResolver && !Resolve(CurrentText(), hint, descriptor))
    hint = TNodeType::VariableName;
  switch (hint) {
  case TNodeType::ObjectName: {
    const auto node = AddNode<TObjectExpressionNode>(parent, position);
    if (!MatchObjectExpression(node, closing, descriptor))
      return false;
    node->SetEndTextPosition(GetCurrentToken()->GetEndPosition());
    return true;
  }
  case TNodeType::VariableNamespace: {
    const auto node = AddNode<TVariableExpressionNode>(parent, position);
    AddNode<TNamespaceNode>(node, GetCurrentToken()->GetStartPosition(), CurrentText());
    if (!MatchVariableNamespaceExpression(node, closing))
      return false;
    node->SetEndTextPosition(GetCurrentToken()->GetEndPosition());
    return true;
  }
  case TNodeType::VariableName: {
    const auto node = AddNode<TVariableExpressionNode>(parent, position);
    node->SetExpandExpression(expand);
    const bool matched = MatchVariableExpression(node, closing, descriptor);
    if (matched)
      if (const auto variable = FastCast<IVariableDescriptor, TVariableDescriptor>(node->GetDescriptor()))
        node->SetVariable(variable->Variable());
    node->SetEndTextPosition(GetCurrentToken()->GetEndPosition());
    return matched;
  }
  default:
    return true;
  }
}

bool TOstrelParser::MatchVariableExpression(const std::shared_ptr<TVariableExpressionNode>& node, TTokenKind closing,
                                            IDescriptorPtr descriptor)
{
  std::string name = CurrentText();
  const ITextPositionPtr nameStart = GetCurrentToken()->GetStartPosition();
  const auto nameNode = AddNode<TVariableNameNode>(node, nameStart, name);
  node->SetDescriptor(descriptor);
  nameNode->SetEndTextPosition(GetCurrentToken()->GetEndPosition());
  if (!AdvanceToNextIf(tkText)) {
    ReportError(TError::UnknownVariableOrObject);
    return RecoverFromError({closing});
  }
  // A name written in several tokens, such as ‹A(x)B›.
  bool extended = false;
  // Counts parentheses that belong to the name. In "$(A(x))" the first ")" brings the depth from 1
  // back to 0 and joins the name, giving "A(x)"; the second finds depth 0 and ends the reference.
  // In a percent reference a ")" at depth 0 has no opening partner and is an error.
  int depth = 0;
  while (Is(tkText) || Is(tkOpenParenthesis) || Is(tkCloseParenthesis)) {
    if (!extended) {
      // The descriptor passed in belongs to the first token alone. Dropping it once the name grows
      // forces the lookup below to use the full name.
      descriptor.reset();
      extended = true;
    }
    if (Is(tkOpenParenthesis)) {
      ++depth;
    } else if (Is(tkCloseParenthesis)) {
      if (depth == 0) {
        if (closing == tkCloseParenthesis)
          break;
        ReportError(TError::ExpectedPeriodOrClosingToken, ClosingText(closing));
        return RecoverFromError({closing});
      }
      --depth;
    }
    name += CurrentText();
    nameNode->SetName(name);
    nameNode->SetEndTextPosition(GetCurrentToken()->GetEndPosition());
    AdvanceToNext();
  }
  bool found = true;
  // Runs for a name that grew and for one the caller could not resolve. A descriptor that is still
  // set counts as found.
  if (!descriptor) {
    TNodeType hint = TNodeType::Source;
    found = Resolve(name, hint, descriptor);
    node->SetDescriptor(descriptor);
  }
  if (!Is(closing) && !Is(tkDot)) {
    ReportError(TError::ExpectedPeriodOrClosingToken, ClosingText(closing));
    return RecoverFromError({closing});
  }
  // A dot is followed even if the name was not found, because "A.B" as a whole may be a variable
  // while "A" is not.
  if (Is(tkDot))
    return MatchNamespacedVariableExpression(name, found, closing, node, nameNode);
  if (found)
    return true;
  ReportAt(TError::UnknownVariableOrObject, nameStart, name);
  return RecoverFromError({closing});
}

bool TOstrelParser::MatchNamespacedVariableExpression(const std::string& name, bool found, TTokenKind closing,
                                                      const std::shared_ptr<TVariableExpressionNode>& node,
                                                      const std::shared_ptr<TVariableNameNode>& nameNode)
{
  if (!AdvanceToNextIf(tkDot)) {
    ReportError(TError::ExpectedPeriod);
    return RecoverFromError({closing});
  }
  // Holds the dotted name as written so far. The loop adds each token's text, dots included, but
  // not the arguments of a call, which MatchFunctionCall consumes.
  std::string fullName = name + ".";
  if (!Is(tkText)) {
    ReportError(TError::UnknownProperty);
    return RecoverFromError({closing});
  }
  // Tells whether the latest part resolved, and only its last value decides the outcome. If only
  // "A.B.C" is a variable, "A" and "A.B" both leave this false without an error, and "C" sets it
  // to true.
  bool previousResolved = found;
  for (;;) {
    const std::string part = CurrentText();
    fullName += part;
    if (Is(tkText)) {
      IDescriptorPtr descriptor;
      TNodeType hint = TNodeType::FunctionExpression;
      // A part can be a function only of something that resolved just before it. If it is not, the
      // whole name so far is tried as a variable, with the hint set anew because the first lookup
      // may have changed it.
      bool resolved = previousResolved && Resolve(part, hint, descriptor) && hint == TNodeType::FunctionExpression;
      if (!resolved && fullName.size() <= MaxDottedNameLength) {
        hint = TNodeType::VariableName;
        resolved = Resolve(fullName, hint, descriptor);
      }
      if (resolved && hint == TNodeType::FunctionExpression) {
        const auto function = AddNode<TFunctionExpressionNode>(node, GetCurrentToken()->GetStartPosition(), part);
        function->SetDescriptor(descriptor);
        AdvanceToNext();
        if (!MatchFunctionCall(function))
          return false;
      } else if (resolved && hint == TNodeType::VariableName) {
        nameNode->SetEndTextPosition(GetCurrentToken()->GetEndPosition());
        // The name node grows to cover the longer name, and the descriptor of the shorter one is
        // replaced.
        nameNode->SetName(fullName);
        node->SetDescriptor(descriptor);
        if (const auto variable = FastCast<IVariableDescriptor, TVariableDescriptor>(descriptor))
          node->SetVariable(variable->Variable());
        AdvanceToNext();
      } else {
        resolved = false;
        AdvanceToNext();
      }
      previousResolved = resolved;
    } else if (Is(tkDot)) {
      AdvanceToNext();
      if (!Is(tkText) && !Is(closing)) {
        ReportError(TError::ExpectedText);
        RecoverFromError({closing});
        return false;
      }
    } else if (!Is(closing)) {
      ReportError(TError::ExpectedPeriodOrClosingToken, ClosingText(closing));
      RecoverFromError({closing});
      return false;
    }
    if (Is(closing)) {
      if (previousResolved)
        return true;
      // The error names the whole dotted text from its first character, as no single part can be
      // blamed.
      ReportAt(TError::UnknownVariableOrObject, nameNode->GetStartTextPosition(), fullName);
      return RecoverFromError({closing});
    }
  }
}

bool TOstrelParser::MatchVariableNamespaceExpression(const std::shared_ptr<TVariableExpressionNode>& node,
                                                     TTokenKind closing)
{
  // Marks the node invalid as well as reporting, since the node is already in the tree and stays
  // there.
  const auto invalid = [&](TError error) {
    ReportError(error);
    node->SetIsInvalid(true);
    return RecoverFromError({closing});
  };
  if (!AdvanceToNextIf(tkText))
    return invalid(TError::UnknownNameSpaceOrObject);
  if (!AdvanceToNextIf(tkDot))
    return invalid(TError::ExpectedPeriod);
  if (!Is(tkText))
    return invalid(TError::UnknownVariableOrObject);
  IDescriptorPtr descriptor;
  TNodeType hint = TNodeType::VariableName;
  // Only the part after the dot is looked up. A failure is not checked here: the descriptor stays
  // null, and MatchVariableExpression looks the name up again and reports it.
  Resolve(CurrentText(), hint, descriptor);
  if (const auto variableDescriptor = FastCast<IVariableDescriptor, TVariableDescriptor>(descriptor)) {
    const IVariablePtr variable = variableDescriptor->Variable();
    node->SetVariable(variable);
    if (variable->GetVariableScope() == TVariableScope::vtEnvironment)
      variableDescriptor->SetUseDefault(true);
  }
  return MatchVariableExpression(node, closing, descriptor);
}

bool TOstrelParser::MatchObjectExpression(const TNodePtr& node, TTokenKind closing, const IDescriptorPtr& descriptor)
{
  const auto nameNode = AddNode<TObjectNameNode>(node, GetCurrentToken()->GetStartPosition(), CurrentText());
  nameNode->SetDescriptor(descriptor);
  AdvanceToNext();
  if (!Is(tkDot) && !Is(closing)) {
    ReportError(TError::ExpectedPeriodOrClosingToken, ClosingText(closing));
    return RecoverFromError({closing});
  }
  // An object name alone is a complete reference. The closing token stays current for the caller
  // to consume.
  if (Is(closing))
    return true;
  AdvanceToNext();
  if (Is(tkText))
    return MatchPropertiesAndFunctions(node, {closing});
  ReportError(TError::UnknownProperty);
  return RecoverFromError({closing});
}

bool TOstrelParser::MatchPropertiesAndFunctions(const TNodePtr& node, TTokenKinds terminators)
{
  for (;;) {
    if (Is(tkText)) {
      const TTokenKind next = NextKind();
      // An opening bracket or parenthesis after the name marks a call. Any other name must be
      // turned into a property or function by the resolver; if the hint stays ObjectName, the last
      // branch reports an unknown property. Without a resolver, calls are therefore accepted and
      // plain names are not.
      TNodeType hint =
        next == tkOpenBracket || next == tkOpenParenthesis ? TNodeType::FunctionExpression : TNodeType::ObjectName;
      IDescriptorPtr descriptor;
      if (FResolver && !Resolve(CurrentText(), hint, descriptor)) {
        ReportError(TError::UnknownProperty);
        return RecoverFromError(terminators);
      }
      if (hint == TNodeType::ObjectProperty) {
        const auto property = AddNode<TObjectPropertyNode>(node, GetCurrentToken()->GetStartPosition());
        property->SetDescriptor(descriptor);
        AdvanceToNext();
      } else if (hint == TNodeType::FunctionExpression) {
        const auto function =
          AddNode<TFunctionExpressionNode>(node, GetCurrentToken()->GetStartPosition(), CurrentText());
        function->SetDescriptor(descriptor);
        AdvanceToNext();
        if (!MatchFunctionCall(function))
          return false;
      } else {
        ReportError(TError::UnknownProperty);
        return RecoverFromError(terminators);
      }
    }
    if (!AdvanceToNextIf(tkDot) && !terminators.Contains(GetCurrentToken()->GetTokenKind())) {
      ReportError(TError::ExpectedPeriod);
      return RecoverFromError(terminators);
    }
    // The terminator is tested after the dot was consumed, so a dot right before the closing token
    // is accepted. The terminator itself is left for the caller.
    if (terminators.Contains(GetCurrentToken()->GetTokenKind()))
      return true;
  }
}

bool TOstrelParser::MatchFunctionCall(const std::shared_ptr<TFunctionExpressionNode>& function)
{
  if (Is(tkOpenBracket))
    return MatchFunctionExpression(function, tkCloseBracket);
  if (Is(tkOpenParenthesis))
    return MatchFunctionExpression(function, tkCloseParenthesis);
  // A function may stand without an argument list; it then has no parameter nodes.
  return true;
}

bool TOstrelParser::MatchFunctionExpression(const std::shared_ptr<TFunctionExpressionNode>& function,
                                            TTokenKind closing)
{
  const TTokenKind opening = closing == tkCloseBracket ? tkOpenBracket : tkOpenParenthesis;
  AdvanceToNextIf(opening);
  if (!MatchFunctionExpressionParameters(function, opening, closing))
    return false;
  if (AdvanceToNextIf(closing))
    return true;
  // The parameters end at the closing token or at the end of the text, so this reports a list that
  // the text breaks off.
  ReportError(TError::ExpectedClosingToken, closing == tkCloseBracket ? "]" : ")");
  return RecoverFromError({closing});
}

bool TOstrelParser::MatchFunctionExpressionParameters(const std::shared_ptr<TFunctionExpressionNode>& function,
                                                      TTokenKind opening, TTokenKind closing)
{
  AdvanceToNextIf(opening);
  // White space goes before the first test of the loop, so "( )" yields no parameter, just as "()"
  // does.
  EatAnyWhiteSpace();
  while (!Is(closing) && !Is(tkEOF)) {
    EatAnyWhiteSpace();
    const auto parameter = std::make_shared<TParameterNode>();
    parameter->SetStartTextPosition(GetCurrentToken()->GetStartPosition());
    if (!MatchParameter(parameter, closing, tkComma))
      return false;
    // Added only once it has matched, so a parameter that failed does not appear under the
    // function.
    function->GetChildNodes()->Add(parameter);
    EatAnyWhiteSpace();
    if (AdvanceToNextIf(tkComma))
      continue;
    if (!Is(closing)) {
      ReportError(TError::ExpectedCommaOrCloseParen);
      return RecoverFromError({closing});
    }
  }
  return true;
}

bool TOstrelParser::MatchParameter(const TNodePtr& parameter, TTokenKind closing, TTokenKind separator)
{
  // One parameter can consist of several pieces without space between them: a%B%'c' gives a
  // literal, a variable and a literal under one node. White space ends it, and the caller then
  // wants a comma or the closing token, so "a b" is an error. A dot outside quotes falls to the
  // default case.
  while (!Is(closing) && !Is(separator) && !Is(tkWhiteSpace) && !Is(tkEOF)) {
    const ITextPositionPtr position = GetCurrentToken()->GetStartPosition();
    switch (GetCurrentToken()->GetTokenKind()) {
    case tkText:
      AddNode<TLiteralNode>(parameter, position, CurrentText());
      AdvanceToNext();
      break;
    case tkSingleQuote:
    case tkDoubleQuote:
      if (!MatchQuotedTextExpression(parameter, position, GetCurrentToken()->GetTokenKind()))
        return false;
      break;
    case tkPercent:
      if (!MatchPercentExpression(parameter, position))
        return false;
      break;
    case tkDollar:
      if (!MatchDollarExpression(parameter, position))
        return false;
      break;
    default:
      ReportError(TError::UnknownVariableOrObject);
      return RecoverFromError({closing});
    }
  }
  return true;
}

bool TOstrelParser::MatchQuotedTextExpression(const TNodePtr& parameter, const ITextPositionPtr& position,
                                              TTokenKind quote)
{
  AdvanceToNext();
  std::string value;
  while (!Is(quote) && !Is(tkEOF)) {
    if (Is(tkEscape)) {
      const TTokenKind next = NextKind();
      // A backslash may stand only before the quote in use or another backslash. It is stepped
      // over and the token after it is added as text, so 'a\'b' gives a'b, while \" inside single
      // quotes is an error.
      if (next != quote && next != tkEscape) {
        ReportError(TError::UnexpectedEscape);
        return RecoverFromError({quote});
      }
      AdvanceToNext();
    } else if (Is(tkLineEnd)) {
      ReportError(TError::UnexpectedLineEnding);
      return RecoverFromError({quote});
    }
    value += CurrentText();
    AdvanceToNext();
  }
  // Empty quotes still give a literal, with an empty value. If the text ended before the closing
  // quote, nothing is consumed here and the missing end is reported by the method that reads the
  // parameter list.
  AddNode<TLiteralNode>(parameter, position, std::move(value));
  AdvanceToNextIf(quote);
  return true;
}

} // namespace Kavlo
