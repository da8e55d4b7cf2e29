/*
 * Checks trees, errors and token movement of the parser base. Tests of whole expressions run
 * TCalcParser and look at the parse data it returns. Tests of single steps give TProbeParser a
 * grammar, whose checks run while Parse is working. Expected offsets are counted by hand in code
 * points from 1, with range ends one past the last character.
 */
#include "Core/Parsing/CalcLanguage.h"

#include <gtest/gtest.h>

using namespace CalcLanguage;

namespace {

using TNode = IASTNodePtr<TCalcNodeType>;

// A Sum has no display text, so its description shows two blanks in a row, as in "TCalcNode
// (1,13)".
std::string Describe(const TNode& node)
{
  return node->ToString() + " " + node->GetDisplayText() + " " + node->GetTextRange()->ToString();
}

// Keeps the order in which the errors were recorded, so a comparison with a list also checks their
// number.
std::vector<std::string> Messages(const TCalcParseData& data)
{
  std::vector<std::string> result;
  const auto errors = data->GetErrors();
  for (int i = 0; i < errors->GetCount(); ++i)
    result.push_back(errors->GetItem(i)->GetErrorDescription());
  return result;
}

} // namespace

TEST(Parser, BuildsTheTreeWithPositionsAndFindsNodesByOffset)
{
  TCalcParser parser;
  // Offsets: "12" at 1, "+" at 4, "(" at 6, x at 7, the inner "+" at 9, the quotes at 11 and 13,
  // the accented letter at 12, ")" at 14 and the end at 15.
  const TCalcParseData data = parser.Parse("12 + (x + '\xC3\xA9')");
  EXPECT_FALSE(data->GetHasErrors());
  EXPECT_EQ(data->GetRange()->ToString(), "(1,15)");

  const TNode source = data->GetAST();
  ASSERT_TRUE(source);
  EXPECT_TRUE(source->GetIsRoot());
  EXPECT_EQ(source->GetTextRange()->ToString(), "(1,15)");
  ASSERT_EQ(source->GetChildNodeCount(), 1);
  const TNode outer = source->GetChildNodes()->GetItem(0);
  // Ends at 13 and not at 15: a sum ends with its last operand, and the closing quote and
  // parenthesis belong to no node.
  EXPECT_EQ(Describe(outer), "TCalcNode  (1,13)");
  const auto& operands = outer->GetChildNodes()->GetItems();
  ASSERT_EQ(operands.size(), 2U);
  EXPECT_EQ(Describe(operands[0]), "TCalcNode 12 (1,3)");
  const TNode inner = operands[1];
  EXPECT_EQ(inner->GetLength(), 6);
  ASSERT_EQ(inner->GetChildNodeCount(), 2);
  const TNode name = inner->GetChildNodes()->GetItem(0);
  const TNode text = inner->GetChildNodes()->GetItem(1);
  EXPECT_EQ(Describe(name), "TCalcNode x (7,8)");
  EXPECT_EQ(Describe(text), "TCalcNode \xC3\xA9 (12,13)");
  // An index past the last child gives null and does not throw.
  EXPECT_EQ(inner->GetChildNodes()->GetItem(2), nullptr);
  EXPECT_EQ(inner->GetChildNodes()->GetParentNode(), inner);

  // The language sets parents when the child lists report their new children.
  EXPECT_EQ(std::dynamic_pointer_cast<TCalcNode>(outer)->AddedChildren(), 2);
  EXPECT_EQ(name->GetParentNode(), inner);
  EXPECT_EQ(name->FindAncestor(TCalcNodeType::Source), source);
  // Both sums lie above the name; the search goes upwards and stops at the nearest.
  EXPECT_EQ(name->FindAncestor(TCalcNodeType::Sum), inner);
  EXPECT_EQ(source->FindAncestor(TCalcNodeType::Sum), nullptr);

  // FindNode looks at the direct children, so it stops at the outer sum, while the recursive
  // search below goes down to the name.
  EXPECT_EQ(source->FindNode(7), outer);
  EXPECT_EQ(source->FindNodeRecursive(7), name);
  EXPECT_EQ(source->FindNodeRecursive(12), text);
  EXPECT_EQ(source->FindNodeRecursive(4), outer); // inside the sum, between its operands
  // Offset 14 is the ")", past the sum's end at 13. The source covers it but doesn't return
  // itself.
  EXPECT_EQ(source->FindNodeRecursive(14), nullptr);
  // Among the nested sums that hold the offset the innermost wins; at offset 2 the inner one,
  // which starts at 7, is out.
  EXPECT_EQ(source->FindDescendant(8, TCalcNodeType::Sum), inner);
  EXPECT_EQ(source->FindDescendant(2, TCalcNodeType::Sum), outer);
  EXPECT_EQ(source->FindDescendant(12, TCalcNodeType::Text), text);
  EXPECT_EQ(source->FindDescendant(12, TCalcNodeType::Number), nullptr);
  EXPECT_TRUE(text->IsType(TCalcNodeType::Text));
  // The end offset counts as inside, so 13 belongs to the range (12,13) and 14 does not.
  EXPECT_TRUE(text->Contains(13));
  EXPECT_FALSE(text->IntersectsWith(14));
}

TEST(Parser, ErrorMessagesShowAWindowAroundTheCaret)
{
  struct Case
  {
    std::string text;
    std::string message;
  };
  const std::string longName(48, 'n');
  // The window holds 50 characters at most: the token before the caret, the one after it, and half
  // of the remaining room on each side. In the long case these two are a blank and ")", which
  // leaves 48, so 24 characters are added before and 24 after. Room that the text can't fill stays
  // unused.
  const Case cases[] = {
    {"", "[Expression Error]: Expected a number, a name or ( but got \"EOF\". [\u2038]"},
    {"1 + + 2", "[Expression Error]: Expected a number, a name or ( but got \"+\". [1 + \u2038+ 2]"},
    {"(1 + 2", "[Expression Error]: Expected ) but got \"EOF\". [(1 + 2\u2038]"},
    {"alpha_beta_gamma_delta + epsilon_zeta_eta_theta + ) + iota_kappa_lambda_mu_nu + omicron",
     "[Expression Error]: Expected a number, a name or ( but got \")\". "
     "[epsilon_zeta_eta_theta + \u2038) + iota_kappa_lambda_mu_]"},
    // Positions and the window count code points.
    {"\xC3\xA9\xC3\xA9 + ) + \xC3\xBC\xC3\xBC",
     "[Expression Error]: Expected a number, a name or ( but got \")\". "
     "[\xC3\xA9\xC3\xA9 + \u2038) + \xC3\xBC\xC3\xBC]"},
    // 49 characters in the two tokens leave no room around them; 48 leave one on each side.
    {longName + ")tail", "[Expression Error]: Expected + or the end but got \")\". [" + longName + "\u2038)]"},
    {" " + longName.substr(1) + ")tail",
     "[Expression Error]: Expected + or the end but got \")\". [ " + longName.substr(1) + "\u2038)t]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TCalcParser parser;
    // Comparing the whole list also shows that recovery adds no second error to these texts.
    EXPECT_EQ(Messages(parser.Parse(c.text)), std::vector<std::string>{c.message});
  }
}

TEST(Parser, AnErrorKeepsTheStartOfItsTokenAndTheLexerPosition)
{
  TCalcParser parser;
  const TCalcParseData data = parser.Parse("1 +\n  )");
  ASSERT_EQ(data->GetErrors()->GetCount(), 1);
  const IParseErrorPtr<TCalcError> error = data->GetErrors()->GetItem(0);
  EXPECT_EQ(error->GetErrorType(), TCalcError::ExpectedOperand);
  EXPECT_EQ(error->GetTextPositionRange()->ToString(), "[( Char :3, Line:2, Offset:7) ,( Char :3, Line:2, Offset:8) )");
}

TEST(Parser, ReportsOneErrorPerRegionOfText)
{
  TProbeParser parser;
  parser.Grammar = [](TProbeParser& p) {
    p.AdvanceToNext(); // "a"
    // Covers offsets 1 to 2. A later error is recorded if it starts at 2 or beyond: the next
    // report starts at 1, the one on "+" starts at 2.
    p.ReportError(TCalcError::ExpectedOperand);
    p.ReportError(TCalcError::ExpectedEnd); // the same token: dropped
    p.AdvanceToNext();                      // "+" starts where the first error ended
    p.ReportError(TCalcError::ExpectedClosing, "]");
  };
  const TCalcParseData data = parser.Parse("a+b");
  const auto errors = data->GetErrors();
  ASSERT_EQ(errors->GetCount(), 2);
  EXPECT_EQ(errors->GetItem(0)->GetErrorType(), TCalcError::ExpectedOperand);
  EXPECT_EQ(errors->GetItem(1)->GetErrorDescription(), "[Expression Error]: Expected ] but got \"+\". [a\u2038+b]");
  // An index outside the list, on either side, gives null.
  EXPECT_EQ(errors->GetItem(2), nullptr);
  EXPECT_EQ(errors->GetItem(-1), nullptr);
  // The range ends with the last token read, the "+" that ends at 3, and not with the text, which
  // ends at 4.
  EXPECT_EQ(data->GetRange()->ToString(), "(1,3)");
}

// The end of the text has no width: an error there starts where the one
// before it ended, so every report made there is recorded.
TEST(Parser, RecordsEachErrorAtTheEndOfTheText)
{
  TProbeParser parser;
  parser.Grammar = [](TProbeParser& p) {
    p.AdvanceToNext(); // "a"
    p.AdvanceToNext(); // the end
    p.ReportError(TCalcError::ExpectedOperand);
    p.ReportError(TCalcError::ExpectedClosing, ")");
  };
  const TCalcParseData data = parser.Parse("a");
  const auto errors = data->GetErrors();
  // The end token spans 2 to 2, so neither error starts before offset 2, where the one before it
  // ended.
  ASSERT_EQ(errors->GetCount(), 2);
  EXPECT_EQ(errors->GetItem(0)->GetErrorType(), TCalcError::ExpectedOperand);
  EXPECT_EQ(errors->GetItem(1)->GetErrorType(), TCalcError::ExpectedClosing);
}

TEST(Parser, AnErrorBeforeTheFirstTokenOpensTheWindowAtTheLexer)
{
  TProbeParser parser;
  // No token is current here, so the message quotes an empty text and the caret stands at the
  // lexer's place, the start.
  parser.Grammar = [](TProbeParser& p) { p.ReportError(TCalcError::ExpectedEnd); };
  EXPECT_EQ(Messages(parser.Parse("abc")),
            std::vector<std::string>{"[Expression Error]: Expected + or the end but got \"\". [\u2038abc]"});
}

TEST(Parser, AdvanceIfTestsTheCurrentKindAndThePredicateTheNextOne)
{
  TProbeParser parser;
  parser.Grammar = [](TProbeParser& p) {
    EXPECT_FALSE(p.Expect(TKind::tkName)); // no token yet
    // Without a previous token its kind reads as tkEOF, so this value alone doesn't show that the
    // end was reached.
    EXPECT_EQ(p.GetPrevTokenKind(), TKind::tkEOF);
    p.AdvanceToNext();
    // A failed test must leave "a" current, which the next line checks.
    EXPECT_FALSE(p.AdvanceToNextIf(TKind::tkPlus));
    EXPECT_EQ(p.GetCurrentToken()->GetTokenText(), "a");
    EXPECT_TRUE(p.AdvanceToNextIf(TKind::tkName));
    EXPECT_EQ(p.GetCurrentToken()->GetTokenText(), "+");
    EXPECT_EQ(p.GetPrevTokenKind(), TKind::tkName);

    const auto isPlus = [](TKind kind) { return kind == TKind::tkPlus; };
    const auto isName = [](TKind kind) { return kind == TKind::tkName; };
    // The current token "+" would pass this test; the answer is false because the predicate gets
    // the kind of the token after it.
    EXPECT_FALSE(p.AdvanceToNextIf(isPlus)); // the next token is "b"
    // An empty predicate counts as a failed test and is not called, which would throw.
    EXPECT_FALSE(p.AdvanceToNextIf(TProbeParser::TTokenTestProc{}));
    EXPECT_TRUE(p.AdvanceToNextIf(isName));
    EXPECT_EQ(p.GetCurrentToken()->GetTokenText(), "b");
    EXPECT_EQ(p.LookAheadToken()->GetTokenKind(), TKind::tkEOF);
    EXPECT_EQ(p.GetCurrentToken()->GetTokenText(), "b");
    EXPECT_EQ(p.TokenString(p.GetCurrentToken()), "b");
  };
  parser.Parse("a+b");
}

TEST(Parser, PopRestoresTheTokenAndPositionWhileDropKeepsThem)
{
  TProbeParser parser;
  parser.Grammar = [](TProbeParser& p) {
    const TCalcToken first = p.AdvanceToNext(); // "a"
    p.Push();
    p.AdvanceToNext();
    p.AdvanceToNext(); // "b"
    p.Pop();
    // Compares pointers: Pop brings back the very token that was current, not one read again.
    EXPECT_EQ(p.GetCurrentToken(), first);
    EXPECT_EQ(p.GetPrevToken()->GetTokenText(), "+"); // not saved, not restored
    // The lexer went back as well, so the "+" at offset 2 is read a second time.
    EXPECT_EQ(p.AdvanceToNext()->GetTokenText(), "+");
    EXPECT_EQ(p.GetCurrentToken()->GetStartOffset(), 2);

    p.Push();
    p.AdvanceToNext(); // "b"
    p.Drop();
    // Drop left the parser on "b", so the next token is the second "+", at offset 4, and not the
    // "b" again.
    EXPECT_EQ(p.AdvanceToNext()->GetTokenText(), "+");
    EXPECT_EQ(p.GetCurrentToken()->GetStartOffset(), 4);
  };
  parser.Parse("a+b+c");
}

TEST(Parser, AdvanceToAKindSkipsUpToItWithoutReadingIt)
{
  TProbeParser parser;
  parser.Grammar = [](TProbeParser& p) {
    p.AdvanceToNext(); // "a"
    EXPECT_TRUE(p.AdvanceToNext(TKind::tkPlus));
    EXPECT_EQ(p.GetCurrentToken()->GetTokenText(), " "); // the token before "+"
    // A plain AdvanceToNext would have set the previous token; this overload passes over "b" and
    // "c" without doing so.
    EXPECT_EQ(p.GetPrevToken(), nullptr);                // unchanged on this road
    EXPECT_EQ(p.LookAheadToken()->GetTokenText(), "+");
    // With no "(" ahead the parser runs to the last token, "d", and stops there; the end token is
    // still unread.
    EXPECT_FALSE(p.AdvanceToNext(TKind::tkOpenParen));
    EXPECT_TRUE(p.IsAtEnd());
    EXPECT_EQ(p.GetCurrentToken()->GetTokenText(), "d");
  };
  parser.Parse("a b c + d");
}

TEST(Parser, ParsesFromAGivenOffsetAndLine)
{
  TCalcParser parser;
  const auto reader = std::make_shared<TTextReader>("ignored\n1 + x");
  // The line comes before the offset here, while the reader's constructor takes the offset first.
  // "ignored" and its line end fill offsets 1 to 8, so "1" is at 9 and x at 13.
  const TCalcParseData data = parser.Parse(reader, 2, 9);
  EXPECT_FALSE(data->GetHasErrors());
  EXPECT_EQ(data->GetRange()->ToString(), "(9,14)");
  const TNode sum = data->GetAST()->GetChildNodes()->GetItem(0);
  EXPECT_EQ(sum->GetStartTextPosition()->ToString(), "( Char :1, Line:2, Offset:9) ");
  EXPECT_EQ(sum->GetChildNodes()->GetItem(1)->GetStartTextPosition()->ToString(), "( Char :5, Line:2, Offset:13) ");
}

TEST(Parser, EachParseStartsWithoutTheTokensOfTheLastOne)
{
  TCalcParser parser;
  const TCalcParseData first = parser.Parse("1+2");
  const TCalcParseData second = parser.Parse("+ 1 + 2 + 3");
  // Checked after the second parse, which fails, so the two results must not share an error list.
  EXPECT_FALSE(first->GetHasErrors());
  // The caret opens the text with no token of the first parse before it. Recovery goes on at the
  // second "+", so one error is all there is.
  EXPECT_EQ(Messages(second),
            std::vector<std::string>{"[Expression Error]: Expected a number, a name or ( but "
                                     "got \"+\". [\u2038+ 1 + 2 + 3]"});
}

TEST(Parser, GrammarExceptionsPassThroughAndEndTheParse)
{
  TProbeParser parser;
  // An error needs a running parse to be recorded in; outside of one the report throws.
  EXPECT_THROW(parser.ReportError(TCalcError::ExpectedEnd), Exception);
  parser.Grammar = [](TProbeParser& p) {
    p.AdvanceToNext();
    throw Exception("grammar failed");
  };
  EXPECT_THROW(parser.Parse("a"), Exception);
  // The failed parse was closed on its way out: the parser is again outside a parse, as it was
  // before the first one.
  EXPECT_THROW(parser.ReportError(TCalcError::ExpectedEnd), Exception);

  parser.Grammar = [](TProbeParser& p) {
    p.AdvanceToNext();
    p.ReportError(TCalcError::ExpectedEnd);
  };
  // The same parser still works after the exception and counts no errors from the failed run.
  EXPECT_EQ(parser.Parse("a")->GetErrors()->GetCount(), 1);
}
