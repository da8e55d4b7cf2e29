/*
 * Turns a short expression into a tree of positioned nodes so that tests can exercise the
 * framework's base classes. TCalcLexer reads code points from its reader and hands out tokens,
 * blanks and line ends included. TCalcParser pulls those tokens one at a time, builds TCalcNode
 * objects and puts the tree and its errors into the parse data. TProbeParser uses the same lexer
 * and messages but leaves the token movement to a function that the test supplies.
 */
#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.ASTNode.h"
#include "Core/Parsing/Kavlo.Core.Parsing.BaseParser.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.BaseLexer.h"

#include <functional>

// A tiny language that drives the lexer and parser framework in the tests:
// sums of numbers, names and quoted texts, with parentheses.
//   Source  := Sum EOF
//   Sum     := Operand { "+" Operand }
//   Operand := number | name | 'text' | "(" Sum ")"
// Blanks and line ends may stand between tokens.
namespace CalcLanguage {

using namespace Kavlo;

// Blanks and line ends are kinds of their own, so the parser has to step over them itself wherever
// the grammar allows them.
enum class TCalcTokenKind {
  tkNumber,
  tkName,
  tkText,
  tkPlus,
  tkOpenParen,
  tkCloseParen,
  tkWhiteSpace,
  tkLineEnd,
  tkUnknown,
  tkEOF,
};

// Parentheses have no node type: "(x)" gives the plain Name node of x.
enum class TCalcNodeType {
  Source,
  Sum,
  Number,
  Name,
  Text,
};

enum class TCalcError {
  ExpectedOperand,
  ExpectedClosing,
  ExpectedEnd,
};

using TKind = TCalcTokenKind;
using TCalcToken = ITokenPtr<TKind>;

inline bool IsDigit(char32_t ch)
{
  return ch >= U'0' && ch <= U'9';
}

// Every code point from 0x80 up counts, so accented letters and emoji join names. Digits count
// too, which is why Next tests IsDigit first: "12ab" becomes the number "12" and then the name
// "ab".
inline bool IsNameChar(char32_t ch)
{
  return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || ch == U'_' || ch >= 0x80 || IsDigit(ch);
}

class TCalcLexer final : public TBaseLexer<TKind>
{
public:
  using TBaseLexer::TBaseLexer;

  bool IsNewLineToken(TKind kind) override { return kind == TKind::tkLineEnd; }
  TKind GetEndTokenID() override { return TKind::tkEOF; }

  // Reads one code point and chooses the token by it. Longer tokens grow by Peek, so the first
  // character that doesn't belong stays unread for the next call.
  TCalcToken Next() override
  {
    ITextReader& reader = *Reader();
    const char32_t ch = reader.Read();
    switch (ch) {
    case 0:
      // The third argument is the display string that error messages quote; the token's own text
      // is empty here.
      return CreateToken(TKind::tkEOF, false, "EOF");
    case U'+':
      return CreateToken(TKind::tkPlus, false);
    case U'(':
      return CreateToken(TKind::tkOpenParen, false);
    case U')':
      return CreateToken(TKind::tkCloseParen, false);
    case U' ':
    case U'\t':
      while (reader.Peek() == U' ' || reader.Peek() == U'\t')
        reader.Read();
      return CreateToken(TKind::tkWhiteSpace, false, " ");
    case U'\r':
      if (reader.Peek() == U'\n')
        reader.Read();
      return CreateToken(TKind::tkLineEnd, true, "CRLF");
    case U'\n':
      return CreateToken(TKind::tkLineEnd, true, "CRLF");
    case U'\'':
      return QuotedText();
    default:
      break;
    }
    if (IsDigit(ch)) {
      while (IsDigit(reader.Peek()))
        reader.Read();
      return CreateToken(TKind::tkNumber, false);
    }
    if (IsNameChar(ch)) {
      while (IsNameChar(reader.Peek()))
        reader.Read();
      return CreateToken(TKind::tkName, false);
    }
    return CreateToken(TKind::tkUnknown, false);
  }

private:
  // The token holds what stands between the quotes; the quotes belong to no token.
  TCalcToken QuotedText()
  {
    ITextReader& reader = *Reader();
    // Moves the token start past the opening quote: with the quote at offset 5, the text starts at
    // 6.
    IncTokenStart();
    // The test for 0 ends the loop when no closing quote follows; the text then runs to the end of
    // the input, line breaks included.
    while (reader.Peek() != U'\'' && reader.Peek() != 0)
      reader.Read();
    // Must come before the closing quote is read, or the token's end would take it in.
    TCalcToken token = CreateToken(TKind::tkText, false);
    if (reader.Read() == U'\'')
      IncTokenStart();
    return token;
  }
};

class TCalcNode final : public TASTNodeBase<TCalcNodeType>
{
public:
  TCalcNode(TCalcNodeType nodeType, std::string text) : FNodeType(nodeType), FText(std::move(text)) {}

  TCalcNodeType GetNodeType() override { return FNodeType; }
  std::string GetDisplayText() override { return FText; }
  bool GetIsRoot() override { return FNodeType == TCalcNodeType::Source; }
  int AddedChildren() const { return FAddedChildren; }

protected:
  // Links the child back to this node, which the ancestor searches depend on. The cast gives null
  // for a foreign node type, which then gets no parent but is still counted.
  void ChildAdded(const IASTNodePtr<TCalcNodeType>& node) override
  {
    ++FAddedChildren;
    if (auto* child = dynamic_cast<TCalcNode*>(node.get()))
      child->SetParentNode(AsInterface<IASTNode<TCalcNodeType>>());
  }

private:
  TCalcNodeType FNodeType;
  std::string FText;
  int FAddedChildren = 0;
};

using TCalcNodePtr = std::shared_ptr<TCalcNode>;
using TCalcParseData = IParseDataPtr<TCalcNodeType, TCalcError>;

inline TCalcNodePtr NewNode(TCalcNodeType nodeType, const TCalcToken& token)
{
  auto node = std::make_shared<TCalcNode>(nodeType, token->GetTokenText());
  node->SetStartTextPosition(token->GetStartPosition());
  node->SetEndTextPosition(token->GetEndPosition());
  return node;
}

// The parts every parser of the language shares: its lexer and error texts.
class TCalcParserBase : public TBaseParser<TKind, TCalcNodeType, TCalcError>
{
protected:
  ILexerPtr<TKind> CreateLexer(const ITextReaderPtr& reader) override { return std::make_shared<TCalcLexer>(reader); }

  std::string GetErrorString(TCalcError errorType, const std::string& tokenText, const std::string& additional) override
  {
    switch (errorType) {
    case TCalcError::ExpectedOperand:
      return "Expected a number, a name or ( but got \"" + tokenText + "\".";
    case TCalcError::ExpectedClosing:
      return "Expected " + additional + " but got \"" + tokenText + "\".";
    case TCalcError::ExpectedEnd:
      return "Expected + or the end but got \"" + tokenText + "\".";
    }
    return {};
  }
};

class TCalcParser final : public TCalcParserBase
{
protected:
  void DoParse(const TCalcParseData& parseData) override
  {
    // No token is current when a parse begins, so this first step must precede SkipBlanks and
    // GetCurrentToken.
    AdvanceToNext();
    SkipBlanks();
    auto source = std::make_shared<TCalcNode>(TCalcNodeType::Source, "");
    source->SetStartTextPosition(GetCurrentToken()->GetStartPosition());
    // Set before the sum is matched, so the parse data has a root even for text that fails to
    // parse.
    parseData->SetAST(source);
    if (IASTNodePtr<TCalcNodeType> sum = MatchSum())
      source->GetChildNodes()->Add(sum);
    SkipBlanks();
    // Text left over after the sum, such as the ")" in "1)", is reported and not read further.
    if (!Expect(TKind::tkEOF))
      ReportError(TCalcError::ExpectedEnd);
    source->SetEndTextPosition(GetCurrentToken()->GetEndPosition());
  }

private:
  void SkipBlanks()
  {
    while (Expect(TKind::tkWhiteSpace) || Expect(TKind::tkLineEnd))
      AdvanceToNext();
  }

  // Returns a lone operand as it is, without a Sum node, and null if it failed. "1 + 2 + 3" gives
  // one flat Sum with three children, not nested pairs.
  IASTNodePtr<TCalcNodeType> MatchSum()
  {
    IASTNodePtr<TCalcNodeType> first = MatchOperand();
    SkipBlanks();
    if (!Expect(TKind::tkPlus))
      return first;
    auto sum = std::make_shared<TCalcNode>(TCalcNodeType::Sum, "");
    // After a failed first operand the current token is the "+" where recovery stopped, so the sum
    // starts there.
    sum->SetStartTextPosition(first ? first->GetStartTextPosition() : GetCurrentToken()->GetStartPosition());
    if (first)
      sum->GetChildNodes()->Add(first);
    while (AdvanceToNextIf(TKind::tkPlus)) {
      SkipBlanks();
      if (IASTNodePtr<TCalcNodeType> operand = MatchOperand())
        sum->GetChildNodes()->Add(operand);
      SkipBlanks();
    }
    const auto& operands = sum->GetChildNodes()->GetItems();
    // The list is empty if each operand failed. In ") + )" the sum starts at the "+", offset 3,
    // and ends where the end token starts, offset 6.
    sum->SetEndTextPosition(operands.empty() ? GetCurrentToken()->GetStartPosition()
                                             : operands.back()->GetEndTextPosition());
    return sum;
  }

  IASTNodePtr<TCalcNodeType> MatchOperand()
  {
    // Kept before moving on, because AdvanceToNext replaces the current token and the node needs
    // this one.
    const TCalcToken token = GetCurrentToken();
    switch (token->GetTokenKind()) {
    case TKind::tkNumber:
      AdvanceToNext();
      return NewNode(TCalcNodeType::Number, token);
    case TKind::tkName:
      AdvanceToNext();
      return NewNode(TCalcNodeType::Name, token);
    case TKind::tkText:
      AdvanceToNext();
      return NewNode(TCalcNodeType::Text, token);
    case TKind::tkOpenParen: {
      AdvanceToNext();
      SkipBlanks();
      IASTNodePtr<TCalcNodeType> inner = MatchSum();
      SkipBlanks();
      // A missing ")" skips nothing and still returns the inner tree. For "(1 2" DoParse then
      // reports the same token again, and that second report is dropped.
      if (!AdvanceToNextIf(TKind::tkCloseParen))
        ReportError(TCalcError::ExpectedClosing, ")");
      return inner;
    }
    default:
      // Recovery: go on at the next "+" (or at the end).
      ReportError(TCalcError::ExpectedOperand);
      // Stops on the token before the "+"; the plain AdvanceToNext after it makes the "+" current,
      // so that the loop in MatchSum can go on.
      AdvanceToNext(TKind::tkPlus);
      AdvanceToNext();
      return nullptr;
    }
  }
};

// A parser whose grammar each test writes, to drive the token movement.
class TProbeParser final : public TCalcParserBase
{
public:
  std::function<void(TProbeParser&)> Grammar;

protected:
  // Reads no token beforehand: the grammar starts without a current token and must call
  // AdvanceToNext itself.
  void DoParse(const TCalcParseData&) override
  {
    if (Grammar)
      Grammar(*this);
  }
};

} // namespace CalcLanguage
