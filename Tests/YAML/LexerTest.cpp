/*
 * Checks how text is cut into tokens by rendering a lexer's whole output as one string and
 * comparing that with the expected string. One helper drains the lexer up to EOF, and a second
 * runs the same drain and turns a parse exception into its message, so the tables need only an
 * input and a string. Tests of positions, indentation levels and peeking drive a lexer themselves,
 * because the rendered string leaves those out. Each input gets a new lexer, so no state passes
 * from one case to the next.
 */
#include "YAMLTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

// The tokens of text as "Kind" or "Kind(value)", separated by blanks, up to
// EOF. Read from a stream, the text reaches the lexer one character at a time
// instead of as bytes it may scan ahead in.
std::string Tokens(const std::string& text, bool json = false, bool fromStream = false)
{
  // Declared before the lexer because the reader is given its address: locals are destroyed in
  // reverse order, so the stream outlives the lexer that reads from it.
  std::istringstream stream(text);
  TYAMLLexer lexer(fromStream ? TInputReaderFactory::CreateFromStream(&stream)
                              : TInputReaderFactory::CreateFromString(text),
                   MakeOptions(json));
  std::string result;
  // EOF ends the loop before it is rendered, so an input without tokens gives an empty result. An
  // exception from NextToken leaves the function and takes the partial result with it.
  for (TYAMLToken token = lexer.NextToken(); token.TokenKind != TYAMLTokenKind::tkEOF; token = lexer.NextToken()) {
    if (!result.empty())
      result += ' ';
    result += TokenKindName(token.TokenKind);
    // A token whose value is empty shows its kind alone: the text "a\n" renders as "Value(a)
    // NewLine", without empty parentheses.
    if (!token.Value.empty())
      result += "(" + token.Value + ")";
  }
  return result;
}

// Returns the message of the parse error that text raises, or an empty string if lexing reaches
// EOF. Exceptions of other types are not caught here, so they fail the calling test instead of
// passing for a message.
std::string LexError(const std::string& text, bool json = false)
{
  try {
    // The rendered tokens are dropped. The call is needed because the lexer hands out tokens on
    // demand: an error late in the text is raised only once the tokens before it were taken.
    Tokens(text, json);
  } catch (const EYAMLParseException& error) {
    return error.Message();
  }
  return {};
}

} // namespace

TEST(YAMLLexer, SplitsTextIntoTokens)
{
  struct TCase
  {
    const char* Text;
    const char* Tokens;
  };
  const TCase cases[] = {
    {"a: b", "Value(a) Colon Value(b)"},
    {"a: x:y", "Value(a) Colon Value(x:y)"},
    {"a:b", "Value(a:b)"},
    {"a #c\n", "Value(a) Comment(c) NewLine"},
    {"a#b", "Value(a#b)"},
    {"- x", "SequenceItem Value(x)"},
    {"-\n", "SequenceItem NewLine"},
    {"-x", "Value(-x)"},
    {"---\n...\n", "DocStart NewLine DocEnd NewLine"},
    {"--- a", "DocStart Value(a)"},
    {"...x", "Value(...x)"},
    {"1_000", "Value(1000)"},
    {"1_000abc", "Value(1_000abc)"},
    {"0x1F", "Value(0x1F)"},
    {"+5 -.inf .NaN .nanx", "Value(+5 -.inf .NaN .nanx)"},
    {"[a, b]", "LBracket Value(a) Comma Value(b) RBracket"},
    {"{a: 1}", "LBrace Value(a) Colon Value(1) RBrace"},
    {"a, b", "Value(a, b)"},
    {"? a", "SetItem Value(a)"},
    {"?a", "Value(?a)"},
    {"&x a *x", "Anchor(x) Value(a *x)"},
    {"*x", "Alias(x)"},
    {"!!str a", "Tag(!!str) Value(a)"},
    {"!local a", "Tag(!local) Value(a)"},
    {"!e!foo a", "Tag(!e!foo) Value(a)"},
    {"!<tag:x> a", "Tag(!<tag:x>) Value(a)"},
    {"%YAML 1.2\n", "Directive(%YAML 1.2) NewLine"},
    {"a:\n  b: 1\nc: 2", "Value(a) Colon NewLine Indent Value(b) Colon Value(1) NewLine Value(c) Colon Value(2)"},
    {"a:\r\n  b", "Value(a) Colon NewLine Indent Value(b)"},
    {"'It''s'", "QuotedString(It's)"},
    {"\"a\\tb\\x41\\u00e4\\U0001F600\\U00110000\"", "QuotedString(a\tbA\xC3\xA4\xF0\x9F\x98\x80?)"},
    {"\"\\uD83D\\uDE00 \\uD800\"", "QuotedString(\xF0\x9F\x98\x80 \xEF\xBF\xBD)"},
    {"\"a\\\n   b\"", "QuotedString(ab)"},
    {"\"a b\": \"\"", "QuotedString(a b) Colon QuotedString"},
    {"\"a\xC3\xA4\"", "QuotedString(a\xC3\xA4)"},
    {"2001-12-14 21:59:43.10 -5", "Value(2001-12-14 21:59:43.10 -5)"},
    // Where a plain scalar's line ends: at the end, a ":" last, blanks
    // before "#", characters beyond ASCII inside, flow indicators in flow.
    {"a b:", "Value(a b) Colon"},
    {"a:b:", "Value(a:b) Colon"},
    {"a \t#c", "Value(a) Comment(c)"},
    {"a\t b #", "Value(a\t b) Comment"},
    {"a\"b, c", "Value(a\"b, c)"},
    {"a\xC3\xA4 b: c", "Value(a\xC3\xA4 b) Colon Value(c)"},
    {"[a:b, c:]", "LBracket Value(a:b) Comma Value(c) Colon RBracket"},
    {"[a#b,c]", "LBracket Value(a#b) Comma Value(c) RBracket"},
    // Whether the next line continues it.
    {"a\nb", "Value(a b)"},
    {"k: a\n  b\n#c\n", "Value(k) Colon Value(a b) NewLine Comment(c) NewLine"},
    {"k: a\n  #c", "Value(k) Colon Value(a) NewLine Comment(c)"},
    {"k: a\r\n  b\r\nj: c", "Value(k) Colon Value(a b) NewLine Value(j) Colon Value(c)"},
    {"k: a\n\n  b", "Value(k) Colon Value(a\nb)"},
    {"k: a\n \t\n", "Value(k) Colon Value(a) NewLine NewLine"},
    {"k: a\nj: b", "Value(k) Colon Value(a) NewLine Value(j) Colon Value(b)"},
    {"[a\n b]", "LBracket Value(a b) RBracket"},
    {"[a\n , b]", "LBracket Value(a) NewLine Comma Value(b) RBracket"},
    {"k: a\n  ", "Value(k) Colon Value(a) NewLine"},
    {"k: a \t\nj: b", "Value(k) Colon Value(a) NewLine Value(j) Colon Value(b)"},
    {"a  ", "Value(a)"},
    {"[a , b ]", "LBracket Value(a) Comma Value(b) RBracket"},
    {"k: 1_0 # c", "Value(k) Colon Value(10) Comment(c)"},
    {"k: a\n---", "Value(k) Colon Value(a) NewLine DocStart"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Tokens(c.Text), c.Tokens) << c.Text;
    // The same expectation for both readers: a rule that holds only where the lexer can scan ahead
    // in bytes fails here and not in the check above.
    EXPECT_EQ(Tokens(c.Text, false, true), c.Tokens) << "from a stream: " << c.Text;
  }
}

TEST(YAMLLexer, TokensCarryPositionsAndIndentation)
{
  // The nine tokens are Value, Colon and NewLine for the first line, then Indent, SequenceItem,
  // Value, Colon, Value and NewLine. The indexes below rely on this order.
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString("k:\n  - \xC3\xA4: x\n"), MakeOptions(false));
  std::vector<TYAMLToken> tokens;
  for (TYAMLToken token = lexer.NextToken(); token.TokenKind != TYAMLTokenKind::tkEOF; token = lexer.NextToken())
    tokens.push_back(token);
  // Stops the test on a wrong count, since the lines below index up to 7 without a range check.
  ASSERT_EQ(tokens.size(), 9u);
  EXPECT_EQ(tokens[3].TokenKind, TYAMLTokenKind::tkIndent);
  EXPECT_EQ(tokens[3].IndentLevel, 2);
  EXPECT_EQ(tokens[4].TokenKind, TYAMLTokenKind::tkSequenceItem);
  EXPECT_EQ(tokens[4].IndentLevel, 2);
  EXPECT_EQ(tokens[5].Value, "\xC3\xA4");
  EXPECT_EQ(tokens[5].Line, 2);
  EXPECT_EQ(tokens[5].Column, 5);
  EXPECT_EQ(tokens[7].Column, 8); // code points, not bytes
  // The level belongs to the line, not to the token's column: "x" stands in column 8 but still
  // reports the two blanks its line begins with.
  EXPECT_EQ(tokens[7].IndentLevel, 2);
}

TEST(YAMLLexer, JSONModeRules)
{
  // The lexer lets a hexadecimal number through in JSON mode; refusing it is left to the parser.
  EXPECT_EQ(Tokens("[0x1F, \"a\"]", true), "LBracket Value(0x1F) Comma QuotedString(a) RBracket");
  EXPECT_EQ(Tokens("{\n\t\"a\": 1\n}", true), "LBrace NewLine QuotedString(a) Colon Value(1) NewLine RBrace");
  struct TCase
  {
    const char* Text;
    const char* Message;
  };
  // Columns name the offending character, counted from 1: in "\"a\nb\"" the quote is 1, "a" is 2
  // and the line break is 3. With a backslash in between, the break moves to 4.
  const TCase cases[] = {
    {"01", "Numbers with leading zeros are not valid in JSON at line 1, column 1"},
    {"'a'", "Single-quoted strings are not valid in JSON at line 1, column 1"},
    {"\"a\nb\"", "Literal line breaks are not allowed in JSON strings. Use \\n for newlines. at line 1, column 3"},
    {"\"a\\\nb\"", "Line continuation (backslash followed by newline) is not valid in JSON at line 1, column 4"},
    {"\"\\x41\"", "Invalid escape sequence in JSON: \\x is not supported at line 1, column 3"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(LexError(c.Text, true), c.Message) << c.Text;
}

TEST(YAMLLexer, ErrorsInYAMLMode)
{
  struct TCase
  {
    const char* Text;
    const char* Message;
  };
  // An unterminated string is reported one past its last character: "'open" has five, so column 6.
  // Short escapes point at the first character that is not a hex digit, which for "\"\\x4\"" is
  // the closing quote in column 5. In the last case the error falls on 0x1F in column 10, so 0x7F
  // in column 9 is let through.
  const TCase cases[] = {
    {"a:\n \tb", "Tabs are not allowed for indentation in YAML at line 2, column 2"},
    // A collection cannot start after a tab behind an item marker.
    {"-\t- a", "Tabs are not allowed for indentation in YAML at line 1, column 2"},
    {"- x\n- \t- a", "Tabs are not allowed for indentation in YAML at line 2, column 3"},
    {"- -\t- a", "Tabs are not allowed for indentation in YAML at line 1, column 4"},
    {"?\t- a", "Tabs are not allowed for indentation in YAML at line 1, column 2"},
    {"?\tkey: v", "Tabs are not allowed for indentation in YAML at line 1, column 2"},
    {"-\t\"key\": v", "Tabs are not allowed for indentation in YAML at line 1, column 2"},
    {"-\t&a key: v", "Tabs are not allowed for indentation in YAML at line 1, column 2"},
    {"!a\"b c", "Invalid tag name at line 1, column 3"},
    {"!<x:y z", "Unterminated verbatim tag at line 1, column 6"},
    {"& a", "Invalid anchor name at line 1, column 2"},
    {"* a", "Invalid alias name at line 1, column 2"},
    {"\"\\q\"", "Invalid escape sequence: \\q at line 1, column 3"},
    {"\"\\x4\"", "Invalid hex escape sequence: \\x requires 2 hex digits at line 1, column 5"},
    {"\"\\u12\"", "Invalid Unicode escape sequence: \\u requires 4 hex digits at line 1, column 6"},
    {"\"\\U1234\"", "Invalid Unicode escape sequence: \\U requires 8 hex digits at line 1, column 8"},
    {"'open", "Unterminated quoted string at line 1, column 6"},
    {"\"open", "Unterminated quoted string at line 1, column 6"},
    {"%TAG ! a\x01b\n--- x", "Control characters are not allowed in directives at line 1, column 9"},
    {"%TAG ! \xC3\xA4\x7F\x1F\n", "Control characters are not allowed in directives at line 1, column 10"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(LexError(c.Text), c.Message) << c.Text;
  // A tab on a line without content is not indentation.
  EXPECT_EQ(Tokens("- a\n\t\n- b"), "SequenceItem Value(a) NewLine NewLine SequenceItem Value(b)");
  // After an item marker a tab separates scalars, flow collections and
  // block scalars; the tab's line does not taint the next one.
  EXPECT_EQ(Tokens("-\t-1\n-\t{a: b}\n?\t|\n  x\n- \t# c\n  - y"),
            "SequenceItem Value(-1) NewLine SequenceItem LBrace Value(a) Colon Value(b) RBrace NewLine SetItem "
            "Literal(x\r\n) SequenceItem Comment(c) NewLine Indent SequenceItem Value(y)");
}

TEST(YAMLLexer, IndentationStackHasALimit)
{
  std::string nested;
  // Levels 0 to 99 give a hundred lines, each one blank deeper than the line before, so every line
  // opens a new indentation level.
  for (int level = 0; level < 100; ++level)
    nested += std::string(static_cast<std::size_t>(level), ' ') + "k:\n";
  EXPECT_EQ(LexError(nested), "");
  nested += std::string(100, ' ') + "k:\n";
  EXPECT_EQ(LexError(nested), "Maximum nesting depth exceeded at line 101, column 101");
}

TEST(YAMLLexer, PeekKeepsOneToken)
{
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString("a: b"), nullptr);
  // Peeking twice and then reading must give the same "a". If a peek consumed its token, NextToken
  // would already return the colon. The lexer is also built without options here.
  EXPECT_EQ(lexer.PeekTokenKind(), TYAMLTokenKind::tkValue);
  EXPECT_EQ(lexer.PeekToken().Value, "a");
  EXPECT_EQ(lexer.NextToken().Value, "a");
  EXPECT_EQ(lexer.NextToken().TokenKind, TYAMLTokenKind::tkColon);
}
