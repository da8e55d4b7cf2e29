/*
 * Drives lexers directly, without a parser, and compares the tokens they give with hand-counted
 * places. Facts flattens a token into plain values, so that whole token lists can be compared and
 * printed. The later tests move one lexer back and forth by peeking, saving, restoring and
 * resetting; the order of calls matters there, since each call works on the state the last one
 * left.
 */
#include "Core/Parsing/CalcLanguage.h"

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CalcLanguage;

namespace {

// A token's kind, text and place: offsets, then line and character of both ends.
struct TokenFacts
{
  TKind kind;
  std::string text;
  // Offsets start at 1 and the end offset is one past the token, while endCharacter names the last
  // character itself: "ab" has offsets 1-3 but characters 1-2.
  int startOffset, endOffset;
  int startLine, startCharacter, endLine, endCharacter;

  friend bool operator==(const TokenFacts&, const TokenFacts&) = default;
  // Lets a failed comparison print readable facts. The kind needs the cast, as a scoped enum has
  // no stream output of its own.
  friend std::ostream& operator<<(std::ostream& out, const TokenFacts& f)
  {
    return out << static_cast<int>(f.kind) << " '" << f.text << "' " << f.startOffset << "-" << f.endOffset << " "
               << f.startLine << ":" << f.startCharacter << "-" << f.endLine << ":" << f.endCharacter;
  }
};

TokenFacts Facts(const TCalcToken& token)
{
  const ITextPositionPtr end = token->GetEndPosition();
  return {token->GetTokenKind(), token->GetTokenText(), token->GetStartOffset(), token->GetEndOffset(),
          token->GetLine(),      token->GetCharacter(), end->GetLine(),          end->GetCharacter()};
}

// The end token is part of the result, so even an empty text gives one entry.
std::vector<TokenFacts> LexAll(TCalcLexer& lexer)
{
  std::vector<TokenFacts> result;
  for (;;) {
    const TCalcToken token = lexer.Next();
    result.push_back(Facts(token));
    if (token->IsKind(TKind::tkEOF))
      return result;
  }
}

} // namespace

TEST(Lexer, TokensFollowEachOtherWithIndexesFromOne)
{
  TCalcLexer lexer(std::string("ab+(12)"));
  std::vector<int> indexes;
  std::vector<TokenFacts> facts;
  // The loop has no condition, so the end token is recorded before the break.
  for (TCalcToken token = lexer.Next();; token = lexer.Next()) {
    indexes.push_back(token->GetTokenIndex());
    facts.push_back(Facts(token));
    if (token->IsKind(TKind::tkEOF))
      break;
  }
  // The end token has no width: it starts and ends at offset 8, and its end character, 7, lies one
  // before its start character, 8.
  const std::vector<TokenFacts> expected = {
    {TKind::tkName, "ab", 1, 3, 1, 1, 1, 2},      {TKind::tkPlus, "+", 3, 4, 1, 3, 1, 3},
    {TKind::tkOpenParen, "(", 4, 5, 1, 4, 1, 4},  {TKind::tkNumber, "12", 5, 7, 1, 5, 1, 6},
    {TKind::tkCloseParen, ")", 7, 8, 1, 7, 1, 7}, {TKind::tkEOF, "", 8, 8, 1, 8, 1, 7},
  };
  EXPECT_EQ(facts, expected);
  EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(Lexer, LineEndsRestartCharactersOnTheNextLine)
{
  TCalcLexer lexer(std::string("x\r\ny\n  zz\rw"));
  const std::vector<TokenFacts> expected = {
    {TKind::tkName, "x", 1, 2, 1, 1, 1, 1},        {TKind::tkLineEnd, "\r\n", 2, 4, 1, 2, 2, 1},
    {TKind::tkName, "y", 4, 5, 2, 1, 2, 1},        {TKind::tkLineEnd, "\n", 5, 6, 2, 2, 3, 1},
    {TKind::tkWhiteSpace, "  ", 6, 8, 3, 1, 3, 2}, {TKind::tkName, "zz", 8, 10, 3, 3, 3, 4},
    {TKind::tkLineEnd, "\r", 10, 11, 3, 5, 4, 1},  {TKind::tkName, "w", 11, 12, 4, 1, 4, 1},
    {TKind::tkEOF, "", 12, 12, 4, 2, 4, 1},
  };
  EXPECT_EQ(LexAll(lexer), expected);
  EXPECT_EQ(lexer.GetCurrentLine(), 4);
  // The lexer reports the last character it read, the "w" at character 1, although the end token
  // starts at character 2.
  EXPECT_EQ(lexer.GetCurrentChar(), 1);
  const ITextPositionPtr position = lexer.TextPosition();
  EXPECT_EQ(position->ToString(), "( Char :1, Line:4, Offset:12) ");
}

TEST(Lexer, OffsetsAndCharactersCountCodePoints)
{
  // "é" is two bytes, "€" three and the emoji four; the quotes of 'ü€' belong to no token.
  TCalcLexer lexer(std::string("\xC3\xA9t\xC3\xA9+'\xC3\xBC\xE2\x82\xAC'+\xF0\x9F\x98\x80"));
  // The quotes take offsets 5 and 8, so the text covers 6-8 and the next "+" starts at 9. The
  // emoji counts as one character.
  const std::vector<TokenFacts> expected = {
    {TKind::tkName, "\xC3\xA9t\xC3\xA9", 1, 4, 1, 1, 1, 3},    {TKind::tkPlus, "+", 4, 5, 1, 4, 1, 4},
    {TKind::tkText, "\xC3\xBC\xE2\x82\xAC", 6, 8, 1, 6, 1, 7}, {TKind::tkPlus, "+", 9, 10, 1, 9, 1, 9},
    {TKind::tkName, "\xF0\x9F\x98\x80", 10, 11, 1, 10, 1, 10}, {TKind::tkEOF, "", 11, 11, 1, 11, 1, 10},
  };
  EXPECT_EQ(LexAll(lexer), expected);
}

TEST(Lexer, TokensOwnTheirTextAndShowTheirDisplayString)
{
  TCalcToken name;
  TCalcToken blank;
  {
    // The lexer dies with this block, while the two tokens live on and are read after it.
    TCalcLexer lexer(std::string("name  + 1"));
    name = lexer.Next();
    blank = lexer.Next();
  }
  EXPECT_EQ(name->GetTokenText(), "name");
  EXPECT_EQ(name->ToDisplayString(), "name");
  EXPECT_EQ(blank->GetTokenText(), "  ");
  // The lexer gives one blank as the display string for a run of any length; the token's text
  // keeps both.
  EXPECT_EQ(blank->ToDisplayString(), " ");
  EXPECT_EQ(blank->GetLength(), 2);
  EXPECT_EQ(blank->GetTextRange()->ToString(), "(5,7)");
  // The second offset, 7, is one past the token, but the character beside it, 6, is its last.
  EXPECT_EQ(blank->GetTextPositionRange()->ToString(), "[( Char :5, Line:1, Offset:5) ,( Char :6, Line:1, Offset:7) )");
}

TEST(Lexer, PeekNextGivesTheTokenNextReturns)
{
  TCalcLexer lexer(std::string("a+b"));
  lexer.Next();
  const TCalcToken peeked = lexer.PeekNext();
  EXPECT_EQ(lexer.PeekNextID(), TKind::tkPlus);
  const TCalcToken next = lexer.Next();
  // Compares range and index and not the pointers, so peeking may build a token of its own. The
  // equal index shows that a peek uses up no number.
  EXPECT_TRUE(peeked->GetTextRange()->IsEqualTo(next->GetTextRange()));
  EXPECT_EQ(peeked->GetTokenIndex(), next->GetTokenIndex());
  EXPECT_EQ(lexer.Next()->GetTokenText(), "b");
  EXPECT_EQ(lexer.PeekNextID(), TKind::tkEOF);
  // True once "b" is read, although the end token has only been peeked.
  EXPECT_TRUE(lexer.IsAtEnd());
}

TEST(Lexer, PopReturnsToThePushedStateAndDropKeepsTheCurrentOne)
{
  TCalcLexer lexer(std::string("a\nb\nc\nd"));
  lexer.Next();
  lexer.Push(); // before the first line end
  lexer.Next();
  lexer.Next();
  lexer.Push(); // before the second line end
  lexer.Next();
  lexer.Next();
  // The lexer stays at offset 6, and the outer save becomes the next one to pop.
  lexer.Drop(); // forget the inner save
  lexer.Pop();  // back to the outer one
  // Offset 2 is the first line end, where the outer Push was made; line and token index go back
  // with it.
  EXPECT_EQ(lexer.GetOffset(), 2);
  EXPECT_EQ(lexer.GetCurrentLine(), 1);
  const TCalcToken again = lexer.Next();
  EXPECT_TRUE(again->IsKind(TKind::tkLineEnd));
  EXPECT_EQ(again->GetTokenIndex(), 2);
  EXPECT_EQ(lexer.Next()->GetTokenText(), "b");
  EXPECT_EQ(lexer.GetCurrentLine(), 2);
  // Popping with nothing saved changes nothing.
  lexer.Pop();
  EXPECT_EQ(lexer.GetOffset(), 4);
}

TEST(Lexer, StartsWhereTheReaderStandsAndResetReturnsThere)
{
  auto reader = std::make_shared<TTextReader>("skip\nx + y", 6, 2);
  TCalcLexer lexer(reader);
  const TCalcToken first = lexer.Next();
  EXPECT_EQ(Facts(first), (TokenFacts{TKind::tkName, "x", 6, 7, 2, 1, 2, 1}));
  EXPECT_EQ(first->GetTokenIndex(), 1);
  lexer.Next();
  lexer.Next();
  lexer.Reset();
  // Reset goes back to the reader's starting place, not to offset 1, and the token index starts
  // over as well.
  EXPECT_EQ(lexer.GetOffset(), 6);
  EXPECT_EQ(Facts(lexer.Next()), Facts(first));
  EXPECT_TRUE(lexer.IsAtStart() == false);

  // A fresh reader over an empty text: the lexer starts at offset 1.
  TCalcLexer empty(std::string(""));
  EXPECT_EQ(empty.GetOffset(), 1);
  EXPECT_TRUE(empty.IsAtEnd());
  // With nothing read, the end character is 0, one before the start character 1.
  EXPECT_EQ(Facts(empty.Next()), (TokenFacts{TKind::tkEOF, "", 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(empty.SubString(1, 1), "");
}

namespace {

// Makes one-character tokens and fails on "!".
class TFailingLexer final : public TBaseLexer<TKind>
{
public:
  using TBaseLexer::TBaseLexer;

  bool IsNewLineToken(TKind) override { return false; }
  TKind GetEndTokenID() override { return TKind::tkEOF; }

  TCalcToken Next() override
  {
    const char32_t ch = Reader()->Read();
    // The "!" has been read by now, but no token was made, so no index is used.
    if (ch == U'!')
      throw Exception("bad character");
    return CreateToken(ch == 0 ? TKind::tkEOF : TKind::tkName, false);
  }
};

} // namespace

TEST(Lexer, PeekNextRestoresTheStateWhenNextFails)
{
  TFailingLexer lexer(std::string("a!"));
  lexer.Next();
  EXPECT_THROW(lexer.PeekNext(), Exception);
  // The failed peek put the "!" back: offset 2 is where it stands.
  EXPECT_EQ(lexer.GetOffset(), 2);
  // Would move the lexer if PeekNext had left its own save behind.
  lexer.Pop(); // nothing left saved
  EXPECT_EQ(lexer.GetOffset(), 2);
  EXPECT_THROW(lexer.Next(), Exception);
  // The direct call to Next did consume the "!", so the end follows. It gets index 2 because the
  // failed call took none.
  EXPECT_EQ(lexer.Next()->GetTokenIndex(), 2);
}
