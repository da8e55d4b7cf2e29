/*
 * Checks the token stream the lexer gives for a text: the kind, text, offsets, lines and
 * characters of each token. A table of texts with their expected tokens runs through two
 * parameterized tests, one that only reads and one that peeks before each read; both gather the
 * tokens through LexAll and compare whole vectors of TokenFacts. Two further tests cover the
 * display strings of tokens and a lexer that starts on a reader placed inside a text. Every
 * expected stream ends with the end token, so a lexer that stops early or runs on fails the
 * comparison.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Lexer.h"

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string_view>
#include <vector>

using namespace Kavlo;

namespace Kavlo {

// Stands in namespace Kavlo because GoogleTest finds PrintTo by argument-dependent lookup on the
// enumeration. Without it a failed comparison of two kinds would show bare numbers.
void PrintTo(TTokenKind kind, std::ostream* out)
{
  // The kind's numeric value is the index, so the names must keep the order of the enumeration. A
  // kind inserted in the middle shifts the names after it without any compile error; a value of 16
  // or more makes at() throw std::out_of_range.
  static constexpr std::array<std::string_view, 16> Names = {
    "tkText",         "tkSingleQuote",     "tkDoubleQuote",      "tkPercent", "tkDollar", "tkOpenBracket",
    "tkCloseBracket", "tkOpenParenthesis", "tkCloseParenthesis", "tkDot",     "tkComma",  "tkExclamation",
    "tkEscape",       "tkWhiteSpace",      "tkLineEnd",          "tkEOF",
  };
  *out << Names.at(static_cast<std::size_t>(kind));
}

} // namespace Kavlo

namespace {

using K = TTokenKind;
using TOstrelToken = ITokenPtr<TTokenKind>;

// A token's kind, text and place: offsets, then line and character of both ends.
struct TokenFacts
{
  K kind;
  std::string text;
  // Offsets start at 1 and endOffset is one past the token, so their difference is the length in
  // code points. NAME in "%NAME%" has 2 and 6, a length of 4; the end token of an empty text has 1
  // and 1.
  int startOffset, endOffset;
  // Unlike endOffset, endCharacter is the place of the last character itself: NAME in "%NAME%"
  // runs from character 2 to 5. An empty end token therefore ends one before its start, at
  // character 0 on a fresh line. A line end token already ends on the next line: "\r\n" after "a"
  // goes from 1:2 to 2:1.
  int startLine, startCharacter, endLine, endCharacter;

  friend bool operator==(const TokenFacts&, const TokenFacts&) = default;
  // GoogleTest uses this operator to print the elements of a failed vector comparison. It goes
  // through PrintTo to show the kind by name.
  friend std::ostream& operator<<(std::ostream& out, const TokenFacts& f)
  {
    PrintTo(f.kind, &out);
    return out << " '" << f.text << "' " << f.startOffset << "-" << f.endOffset << " " << f.startLine << ":"
               << f.startCharacter << "-" << f.endLine << ":" << f.endCharacter;
  }
};

// Copies the values out of the token, so that tokens held in different objects can be compared by
// content. Line and character of the start come from the token, those of the end from its end
// position.
TokenFacts Facts(const TOstrelToken& token)
{
  const ITextPositionPtr end = token->GetEndPosition();
  return {token->GetTokenKind(), token->GetTokenText(), token->GetStartOffset(), token->GetEndOffset(),
          token->GetLine(),      token->GetCharacter(), end->GetLine(),          end->GetCharacter()};
}

// The kind of the token after the next one, read by lexing.
K SecondKind(TOstrelLexer& lexer)
{
  // Push and Pop bracket the two reads, so the caller's lexer stands where it stood before.
  // Without the Pop, LexAll would lose two tokens for each one it checks.
  lexer.Push();
  lexer.Next();
  // When only the end token is left, the read before this one returns it and this one reads beyond
  // it. PeekSecondID has to agree there too, since LexAll also compares before the last token.
  const K kind = lexer.Next()->GetTokenKind();
  lexer.Pop();
  return kind;
}

// Every token up to the end token. With peekFirst each token is peeked
// before it is read, and the peeked token must be the one read; so must
// the peeked kinds of it and of the token after it.
std::vector<TokenFacts> LexAll(TOstrelLexer& lexer, bool peekFirst = false)
{
  std::vector<TokenFacts> result;
  for (;;) {
    if (peekFirst) {
      // Both values are arguments of one call, whose order of evaluation C++ leaves open. The
      // check therefore needs PeekSecondID as well as SecondKind to leave the lexer's place
      // unchanged.
      EXPECT_EQ(lexer.PeekSecondID(), SecondKind(lexer)) << "after token " << result.size();
    }
    // Stays null without peekFirst, which switches off the two blocks of peek checks below.
    const TOstrelToken peeked = peekFirst ? lexer.PeekNext() : nullptr;
    if (peeked) {
      EXPECT_EQ(lexer.PeekNextID(), peeked->GetTokenKind()) << Facts(peeked);
    }
    const TOstrelToken token = lexer.Next();
    // Token indexes count from 1: with two tokens collected, the next one must have index 3. With
    // peekFirst this also shows that peeking and the reads undone by Pop use up no index.
    EXPECT_EQ(token->GetTokenIndex(), static_cast<int>(result.size()) + 1) << Facts(token);
    if (peeked) {
      // Compares contents, not pointers, so it does not matter whether the lexer hands out the
      // peeked object again or a new one.
      EXPECT_EQ(Facts(peeked), Facts(token));
      EXPECT_EQ(peeked->GetTokenIndex(), token->GetTokenIndex());
    }
    // The token is stored before the end check, so the end token is the last element of the
    // result. It is also the only way out of the loop.
    result.push_back(Facts(token));
    if (token->IsKind(lexer.GetEndTokenID()))
      return result;
  }
}

struct LexCase
{
  // Becomes the suffix of the test's name. GoogleTest requires such names to be unique and made of
  // letters, digits and underscores only.
  const char* name;
  std::string text;
  std::vector<TokenFacts> tokens;

  // Prints the name alone; otherwise GoogleTest would fall back to dumping the bytes of the whole
  // row.
  friend void PrintTo(const LexCase& lexCase, std::ostream* out) { *out << lexCase.name; }
};

// Texts and their whole token streams, every token kind included.
const std::vector<LexCase> LexCases = {
  {"EmptyText", "", {{K::tkEOF, "", 1, 1, 1, 1, 1, 0}}},
  {"PercentReference",
   "%NAME%",
   {{K::tkPercent, "%", 1, 2, 1, 1, 1, 1},
    {K::tkText, "NAME", 2, 6, 1, 2, 1, 5},
    {K::tkPercent, "%", 6, 7, 1, 6, 1, 6},
    {K::tkEOF, "", 7, 7, 1, 7, 1, 6}}},
  {"DollarReference",
   "$(NAME)",
   {{K::tkDollar, "$", 1, 2, 1, 1, 1, 1},
    {K::tkOpenParenthesis, "(", 2, 3, 1, 2, 1, 2},
    {K::tkText, "NAME", 3, 7, 1, 3, 1, 6},
    {K::tkCloseParenthesis, ")", 7, 8, 1, 7, 1, 7},
    {K::tkEOF, "", 8, 8, 1, 8, 1, 7}}},
  {"EscapedPercentIsTwoPercentTokens",
   "100%%",
   {{K::tkText, "100", 1, 4, 1, 1, 1, 3},
    {K::tkPercent, "%", 4, 5, 1, 4, 1, 4},
    {K::tkPercent, "%", 5, 6, 1, 5, 1, 5},
    {K::tkEOF, "", 6, 6, 1, 6, 1, 5}}},
  {"EscapedDollarIsTwoDollarsAndAParenthesis",
   "$$(",
   {{K::tkDollar, "$", 1, 2, 1, 1, 1, 1},
    {K::tkDollar, "$", 2, 3, 1, 2, 1, 2},
    {K::tkOpenParenthesis, "(", 3, 4, 1, 3, 1, 3},
    {K::tkEOF, "", 4, 4, 1, 4, 1, 3}}},
  {"ExclamationBeforeAName",
   "%!NAME%",
   {{K::tkPercent, "%", 1, 2, 1, 1, 1, 1},
    {K::tkExclamation, "!", 2, 3, 1, 2, 1, 2},
    {K::tkText, "NAME", 3, 7, 1, 3, 1, 6},
    {K::tkPercent, "%", 7, 8, 1, 7, 1, 7},
    {K::tkEOF, "", 8, 8, 1, 8, 1, 7}}},
  {"ExclamationInsideARunIsText",
   "x!y !z!",
   {{K::tkText, "x!y", 1, 4, 1, 1, 1, 3},
    {K::tkWhiteSpace, " ", 4, 5, 1, 4, 1, 4},
    {K::tkExclamation, "!", 5, 6, 1, 5, 1, 5},
    {K::tkText, "z!", 6, 8, 1, 6, 1, 7},
    {K::tkEOF, "", 8, 8, 1, 8, 1, 7}}},
  {"MemberAccess",
   "%QV.Name.Length%",
   {{K::tkPercent, "%", 1, 2, 1, 1, 1, 1},
    {K::tkText, "QV", 2, 4, 1, 2, 1, 3},
    {K::tkDot, ".", 4, 5, 1, 4, 1, 4},
    {K::tkText, "Name", 5, 9, 1, 5, 1, 8},
    {K::tkDot, ".", 9, 10, 1, 9, 1, 9},
    {K::tkText, "Length", 10, 16, 1, 10, 1, 15},
    {K::tkPercent, "%", 16, 17, 1, 16, 1, 16},
    {K::tkEOF, "", 17, 17, 1, 17, 1, 16}}},
  {"MemberFunctionWithQuotedParameters",
   R"($(V.SubString('a,b', "x\"y")))",
   {{K::tkDollar, "$", 1, 2, 1, 1, 1, 1},
    {K::tkOpenParenthesis, "(", 2, 3, 1, 2, 1, 2},
    {K::tkText, "V", 3, 4, 1, 3, 1, 3},
    {K::tkDot, ".", 4, 5, 1, 4, 1, 4},
    {K::tkText, "SubString", 5, 14, 1, 5, 1, 13},
    {K::tkOpenParenthesis, "(", 14, 15, 1, 14, 1, 14},
    {K::tkSingleQuote, "'", 15, 16, 1, 15, 1, 15},
    {K::tkText, "a", 16, 17, 1, 16, 1, 16},
    {K::tkComma, ",", 17, 18, 1, 17, 1, 17},
    {K::tkText, "b", 18, 19, 1, 18, 1, 18},
    {K::tkSingleQuote, "'", 19, 20, 1, 19, 1, 19},
    {K::tkComma, ",", 20, 21, 1, 20, 1, 20},
    {K::tkWhiteSpace, " ", 21, 22, 1, 21, 1, 21},
    {K::tkDoubleQuote, "\"", 22, 23, 1, 22, 1, 22},
    {K::tkText, "x", 23, 24, 1, 23, 1, 23},
    {K::tkEscape, "\\", 24, 25, 1, 24, 1, 24},
    {K::tkDoubleQuote, "\"", 25, 26, 1, 25, 1, 25},
    {K::tkText, "y", 26, 27, 1, 26, 1, 26},
    {K::tkDoubleQuote, "\"", 27, 28, 1, 27, 1, 27},
    {K::tkCloseParenthesis, ")", 28, 29, 1, 28, 1, 28},
    {K::tkCloseParenthesis, ")", 29, 30, 1, 29, 1, 29},
    {K::tkEOF, "", 30, 30, 1, 30, 1, 29}}},
  {"MemberFunctionWithBrackets",
   "$(L.Item[0])",
   {{K::tkDollar, "$", 1, 2, 1, 1, 1, 1},
    {K::tkOpenParenthesis, "(", 2, 3, 1, 2, 1, 2},
    {K::tkText, "L", 3, 4, 1, 3, 1, 3},
    {K::tkDot, ".", 4, 5, 1, 4, 1, 4},
    {K::tkText, "Item", 5, 9, 1, 5, 1, 8},
    {K::tkOpenBracket, "[", 9, 10, 1, 9, 1, 9},
    {K::tkText, "0", 10, 11, 1, 10, 1, 10},
    {K::tkCloseBracket, "]", 11, 12, 1, 11, 1, 11},
    {K::tkCloseParenthesis, ")", 12, 13, 1, 12, 1, 12},
    {K::tkEOF, "", 13, 13, 1, 13, 1, 12}}},
  {"UnterminatedPercentReference",
   "%NAME",
   {{K::tkPercent, "%", 1, 2, 1, 1, 1, 1}, {K::tkText, "NAME", 2, 6, 1, 2, 1, 5}, {K::tkEOF, "", 6, 6, 1, 6, 1, 5}}},
  {"DollarReferenceClosedByPercent",
   "$(NAME%",
   {{K::tkDollar, "$", 1, 2, 1, 1, 1, 1},
    {K::tkOpenParenthesis, "(", 2, 3, 1, 2, 1, 2},
    {K::tkText, "NAME", 3, 7, 1, 3, 1, 6},
    {K::tkPercent, "%", 7, 8, 1, 7, 1, 7},
    {K::tkEOF, "", 8, 8, 1, 8, 1, 7}}},
  {"UnterminatedQuotedParameter",
   "$(V.Fn('ab",
   {{K::tkDollar, "$", 1, 2, 1, 1, 1, 1},
    {K::tkOpenParenthesis, "(", 2, 3, 1, 2, 1, 2},
    {K::tkText, "V", 3, 4, 1, 3, 1, 3},
    {K::tkDot, ".", 4, 5, 1, 4, 1, 4},
    {K::tkText, "Fn", 5, 7, 1, 5, 1, 6},
    {K::tkOpenParenthesis, "(", 7, 8, 1, 7, 1, 7},
    {K::tkSingleQuote, "'", 8, 9, 1, 8, 1, 8},
    {K::tkText, "ab", 9, 11, 1, 9, 1, 10},
    {K::tkEOF, "", 11, 11, 1, 11, 1, 10}}},
  {"PercentAtTheEnd",
   "100%",
   {{K::tkText, "100", 1, 4, 1, 1, 1, 3}, {K::tkPercent, "%", 4, 5, 1, 4, 1, 4}, {K::tkEOF, "", 5, 5, 1, 5, 1, 4}}},
  {"WhiteSpaceRunIsOneToken",
   "a \t b",
   {{K::tkText, "a", 1, 2, 1, 1, 1, 1},
    {K::tkWhiteSpace, " \t ", 2, 5, 1, 2, 1, 4},
    {K::tkText, "b", 5, 6, 1, 5, 1, 5},
    {K::tkEOF, "", 6, 6, 1, 6, 1, 5}}},
  // CR LF is one line end; LF CR and a lone CR are one each.
  {"LineEnds",
   "a\r\nb\n\rc\rd",
   {{K::tkText, "a", 1, 2, 1, 1, 1, 1},
    {K::tkLineEnd, "\r\n", 2, 4, 1, 2, 2, 1},
    {K::tkText, "b", 4, 5, 2, 1, 2, 1},
    {K::tkLineEnd, "\n", 5, 6, 2, 2, 3, 1},
    {K::tkLineEnd, "\r", 6, 7, 3, 1, 4, 1},
    {K::tkText, "c", 7, 8, 4, 1, 4, 1},
    {K::tkLineEnd, "\r", 8, 9, 4, 2, 5, 1},
    {K::tkText, "d", 9, 10, 5, 1, 5, 1},
    {K::tkEOF, "", 10, 10, 5, 2, 5, 1}}},
  // Offsets and characters count code points: "ö" and "ß" take two bytes,
  // "€" three and the emoji four.
  {"NonAsciiText",
   "%Gr\xC3\xB6\xC3\x9F"
   "e%\xE2\x82\xAC \xF0\x9F\x98\x80",
   {{K::tkPercent, "%", 1, 2, 1, 1, 1, 1},
    {K::tkText,
     "Gr\xC3\xB6\xC3\x9F"
     "e",
     2, 7, 1, 2, 1, 6},
    {K::tkPercent, "%", 7, 8, 1, 7, 1, 7},
    {K::tkText, "\xE2\x82\xAC", 8, 9, 1, 8, 1, 8},
    {K::tkWhiteSpace, " ", 9, 10, 1, 9, 1, 9},
    {K::tkText, "\xF0\x9F\x98\x80", 10, 11, 1, 10, 1, 10},
    {K::tkEOF, "", 11, 11, 1, 11, 1, 10}}},
  {"NonAsciiTextOnTheSecondLine",
   "\xC3\xA9\r\n\xC3\xA9.%",
   {{K::tkText, "\xC3\xA9", 1, 2, 1, 1, 1, 1},
    {K::tkLineEnd, "\r\n", 2, 4, 1, 2, 2, 1},
    {K::tkText, "\xC3\xA9", 4, 5, 2, 1, 2, 1},
    {K::tkDot, ".", 5, 6, 2, 2, 2, 2},
    {K::tkPercent, "%", 6, 7, 2, 3, 2, 3},
    {K::tkEOF, "", 7, 7, 2, 4, 2, 3}}},
  // A no-break space (U+00A0) is text, not whitespace.
  {"NoBreakSpaceIsText",
   "a\xC2\xA0"
   "b",
   {{K::tkText,
     "a\xC2\xA0"
     "b",
     1, 4, 1, 1, 1, 3},
    {K::tkEOF, "", 4, 4, 1, 4, 1, 3}}},
  // A byte that starts no valid sequence counts as one character.
  {"InvalidUtf8BytesCountOneCharacterEach",
   "a\xFF\x80%b",
   {{K::tkText, "a\xFF\x80", 1, 4, 1, 1, 1, 3},
    {K::tkPercent, "%", 4, 5, 1, 4, 1, 4},
    {K::tkText, "b", 5, 6, 1, 5, 1, 5},
    {K::tkEOF, "", 6, 6, 1, 6, 1, 5}}},
  // The text ends at a NUL character, which the end token covers.
  {"NulCharacterEndsTheText",
   std::string("ab\0%c", 5),
   {{K::tkText, "ab", 1, 3, 1, 1, 1, 2}, {K::tkEOF, std::string(1, '\0'), 3, 4, 1, 3, 1, 3}}},
};

// Holds no state: each test builds its own lexer from the row's text, so rows cannot influence one
// another.
class OstrelLexerTable : public testing::TestWithParam<LexCase>
{};

} // namespace

TEST_P(OstrelLexerTable, GivesTheTokenStream)
{
  TOstrelLexer lexer(GetParam().text);
  EXPECT_EQ(LexAll(lexer), GetParam().tokens);
}

TEST_P(OstrelLexerTable, PeekedTokensAreTheTokensRead)
{
  TOstrelLexer lexer(GetParam().text);
  // Expects the same tokens as the plain reading, so peeking must not only foresee the stream but
  // also leave it as it is.
  EXPECT_EQ(LexAll(lexer, true), GetParam().tokens);
}

// With the row's name as suffix, a failure reads
// Texts/OstrelLexerTable.GivesTheTokenStream/LineEnds instead of ending in a row number.
INSTANTIATE_TEST_SUITE_P(Texts, OstrelLexerTable, testing::ValuesIn(LexCases),
                         [](const testing::TestParamInfo<LexCase>& test) { return test.param.name; });

TEST(OstrelLexer, ErrorMessagesShowEndLineEndAndWhiteSpaceByName)
{
  TOstrelLexer lexer(std::string("a\t\t%\n"));
  std::vector<std::string> displays;
  // Has no loop condition because the end token's display string belongs to the result as well;
  // the break comes after it is stored.
  for (TOstrelToken token = lexer.Next();; token = lexer.Next()) {
    displays.push_back(token->ToDisplayString());
    if (token->IsKind(K::tkEOF))
      break;
  }
  // The two tabs are one whitespace token and show as a single blank. The line end shows as "CRLF"
  // although the text holds only "\n".
  EXPECT_EQ(displays, (std::vector<std::string>{"a", " ", "%", "CRLF", "EOF"}));
}

TEST(OstrelLexer, StartsWhereTheReaderStandsInANonAsciiText)
{
  // Offset 3 is the "%" after "é" and a blank; the reader is on line 7.
  auto reader = std::make_shared<TTextReader>("\xC3\xA9 %\xC3\x84%\r\n", 3, 7);
  // Offsets go on counting code points from the start of the text, so "é" is one and the first "%"
  // is at 3. The line is the 7 given to the reader, while characters start at 1 where the reader
  // stands, not at the true column.
  TOstrelLexer lexer(reader);
  const std::vector<TokenFacts> expected = {
    {K::tkPercent, "%", 3, 4, 7, 1, 7, 1}, {K::tkText, "\xC3\x84", 4, 5, 7, 2, 7, 2},
    {K::tkPercent, "%", 5, 6, 7, 3, 7, 3}, {K::tkLineEnd, "\r\n", 6, 8, 7, 4, 8, 1},
    {K::tkEOF, "", 8, 8, 8, 1, 8, 0},
  };
  EXPECT_EQ(LexAll(lexer), expected);
  lexer.Reset();
  EXPECT_EQ(LexAll(lexer, true), expected);
}
