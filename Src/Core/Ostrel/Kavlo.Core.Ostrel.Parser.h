#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.AST.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Lexer.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ReferenceKindOptions.h"
#include "Core/Parsing/Kavlo.Core.Parsing.BaseParser.h"

namespace Kavlo {

enum class TOstrelParserErrorType : std::uint8_t {
  ExpectedPercent,
  ExpectedCommaOrOpenParen,
  ExpectedCommaOrCloseParen,
  ExpectedPeriodOrClosingToken,
  ExpectedOpenParenthesis,
  ExpectedCloseParenthesis,
  ExpectedClosingToken,
  ExpectedPeriodOrPercentOrOpenBracket,
  ExpectedText,
  ExpectedPeriod,
  EmptyVariableReference,
  Unclosed,
  WhitespaceNotAllowed,
  InvalidChar,
  UnexpectedLineEnding,
  UnexpectedEscape,
  UnknownNameSpaceOrObject,
  UnknownVariableOrObject,
  UnknownVariable,
  UnknownObject,
  UnknownProperty,
  NestedTooDeeply,
};

using TOstrelParseData = IParseData<TOstrelASTNodeType, TOstrelParserErrorType>;
using TOstrelParseDataPtr = IParseDataPtr<TOstrelASTNodeType, TOstrelParserErrorType>;

// Which kinds of reference are read as plain text.
class IOstrelParserOptions : public virtual IInterface
{
public:
  virtual bool GetIgnoreDollarExpressions() = 0;
  virtual void SetIgnoreDollarExpressions(bool value) = 0;
  virtual bool GetIgnorePercentExpressions() = 0;
  virtual void SetIgnorePercentExpressions(bool value) = 0;
};

using IOstrelParserOptionsPtr = std::shared_ptr<IOstrelParserOptions>;

class TOstrelParserOptions : public TReferenceKindOptions<IOstrelParserOptions>
{};

// Reads the references of a text (‹%NAME%›, ‹$(NAME.Member(a,'b'))›, the
// escapes ‹%%› and ‹$$(›) into a tree whose root holds one node per
// reference or escape; the text between them stays out of the tree. Every
// name is resolved while it is read. Errors are recorded, not raised: a
// reference that cannot be read and recovered from ends the parse.
class TOstrelParser final : public TBaseParser<TTokenKind, TOstrelASTNodeType, TOstrelParserErrorType>
{
public:
  TOstrelParser(IOstrelParserOptionsPtr options, IObjectTypeResolverPtr resolver,
                IVariableAntiRecursionPtr antiRecursion);

protected:
  ILexerPtr<TTokenKind> CreateLexer(const ITextReaderPtr& reader) override;
  void DoParse(const TOstrelParseDataPtr& parseData) override;
  std::string GetErrorString(TOstrelParserErrorType errorType, const std::string& tokenText,
                             const std::string& additional) override;

private:
  using TNodePtr = IOstrelNodePtr;

  bool MatchSource();
  // Moves the lexer past the coming tokens of the text between references
  // that another such token follows: the loop over that text would only step
  // over them. The last one before a reference or the end is still read, as
  // it is the previous token there.
  void SkipTextBetweenReferences(bool percents, bool dollars);
  bool MatchPercentExpression(const TNodePtr& parent, const ITextPositionPtr& position);
  bool MatchDollarExpression(const TNodePtr& parent, const ITextPositionPtr& position);
  // MatchExpression in the resolver state of a new reference, which may be
  // nested in the parameters of others up to a fixed depth.
  bool MatchReference(const TNodePtr& parent, const ITextPositionPtr& position, TTokenKind closing);
  bool MatchExpression(const TNodePtr& parent, const ITextPositionPtr& position, TTokenKind closing);
  bool MatchVariableExpression(const std::shared_ptr<TVariableExpressionNode>& node, TTokenKind closing,
                               IDescriptorPtr descriptor);
  bool MatchNamespacedVariableExpression(const std::string& name, bool found, TTokenKind closing,
                                         const std::shared_ptr<TVariableExpressionNode>& node,
                                         const std::shared_ptr<TVariableNameNode>& nameNode);
  bool MatchVariableNamespaceExpression(const std::shared_ptr<TVariableExpressionNode>& node, TTokenKind closing);
  bool MatchObjectExpression(const TNodePtr& node, TTokenKind closing, const IDescriptorPtr& descriptor);
  bool MatchPropertiesAndFunctions(const TNodePtr& node, TTokenKinds terminators);
  // Reads the parameters of a function whose name was just read, when an
  // opening bracket or parenthesis follows.
  bool MatchFunctionCall(const std::shared_ptr<TFunctionExpressionNode>& function);
  bool MatchFunctionExpression(const std::shared_ptr<TFunctionExpressionNode>& function, TTokenKind closing);
  bool MatchFunctionExpressionParameters(const std::shared_ptr<TFunctionExpressionNode>& function, TTokenKind opening,
                                         TTokenKind closing);
  bool MatchParameter(const TNodePtr& parameter, TTokenKind closing, TTokenKind separator);
  bool MatchQuotedTextExpression(const TNodePtr& parameter, const ITextPositionPtr& position, TTokenKind quote);
  void EatAnyWhiteSpace();
  bool RecoverFromError(TTokenKinds kinds);

  bool Is(TTokenKind kind) { return Expect(kind); }
  TTokenKind NextKind();
  std::string CurrentText();
  bool Resolve(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor);
  // An error about the given text, from position to the lexer's position.
  void ReportAt(TOstrelParserErrorType errorType, const ITextPositionPtr& position, const std::string& text);

  IOstrelParserOptionsPtr FOptions;
  IObjectTypeResolverPtr FResolver;
  IVariableAntiRecursionPtr FAntiRecursion;
  std::shared_ptr<TSourceASTNode> FSourceNode;
  // The lexer of the running parse.
  std::shared_ptr<TOstrelLexer> FOstrelLexer;
  // How many references the parse is in.
  int FNesting = 0;
};

} // namespace Kavlo
