/*
 * Pins down the behaviour of the regular-expression wrapper through its static one-shot calls and
 * through reusable expression objects. Most tests run a table of inputs and expected results, with
 * SCOPED_TRACE naming the failing row. Positions and lengths count characters from 1, not bytes,
 * and an index of 0 goes with a failed match. Failed matches come back as objects that can be
 * queried, whereas bad patterns and misuse raise ERegularExpressionError.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"

#include "UtilsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kavlo;
using namespace UtilsTest;

namespace {

// "Ä" and "€" take two and three bytes in UTF-8; positions count them as one.
const std::string AUmlaut = "\xC3\x84";

// The enumerator starts in front of the first match, so MoveNext has to succeed before Current is
// read.
std::vector<std::string> Values(const std::shared_ptr<IMatchCollection>& matches)
{
  std::vector<std::string> values;
  auto enumerator = matches->GetEnumerator();
  while (enumerator->MoveNext())
    values.push_back(enumerator->Current()->Value());
  return values;
}

} // namespace

TEST(RegEx, MatchReportsCodePointPositions)
{
  struct TCase
  {
    std::string Input, Pattern;
    int Index, Length;
    std::string Value;
  };
  // In the second row "x" is character 1, so the match starts at 2 and has length 3, although its
  // two euro signs and "y" take seven bytes.
  const TCase cases[] = {
    {AUmlaut + "b", "b", 2, 1, "b"},
    {"x" + Euro + Euro + "yz", Euro + "+y", 2, 3, Euro + Euro + "y"},
    {"abc", "c$", 3, 1, "c"},
    {"a\xF0\x9F\x98\x80"
     "b",
     "b", 3, 1, "b"}, // a character beyond U+FFFF is one position
    {"abc", "x", 0, 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pattern);
    IMatchPtr match = RegEx::Match(c.Input, c.Pattern);
    // Index 0 marks the row that must not match. Its index, length and value are still read below,
    // so a failed match must answer them with 0 and an empty string.
    EXPECT_EQ(match->Success(), c.Index > 0);
    EXPECT_EQ(match->Index(), c.Index);
    EXPECT_EQ(match->Length(), c.Length);
    EXPECT_EQ(match->Value(), c.Value);
  }
}

TEST(RegEx, OptionsChangeMatching)
{
  struct TCase
  {
    std::string Input, Pattern;
    RegExOptions Options;
    bool Matches;
  };
  // Several rows come in pairs, with the same input and pattern failing without the option and
  // matching with it, so a row proves that the option made the difference.
  const TCase cases[] = {
    {"ABC", "abc", {}, false},
    {"ABC", "abc", {RegExOption::IgnoreCase}, true},
    {AUmlaut, "\xC3\xA4", {RegExOption::IgnoreCase}, true}, // ä against Ä
    {"a\nb", "^b", {}, false},
    {"a\nb", "^b", {RegExOption::MultiLine}, true},
    {"a\nb", "a.b", {}, false},
    {"a\nb", "a.b", {RegExOption::SingleLine}, true},
    {"ab", "a b # comment", {}, false},
    {"ab", "a b # comment", {RegExOption::IgnorePatternSpace}, true},
    {"ab", "ab", {RegExOption::None, RegExOption::Compiled}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pattern);
    EXPECT_EQ(RegEx::IsMatch(c.Input, c.Pattern, c.Options), c.Matches);
  }
}

TEST(RegEx, StartPositionAndRangeCountCodePoints)
{
  IRegularExpressionPtr re = RegEx::NewRegularExpression("b");
  const std::string input = AUmlaut + "b" + AUmlaut + "b"; // ÄbÄb
  // The "b" characters stand at positions 2 and 4. Starting at 3 passes over the first, yet the
  // reported index still counts from the start of the whole input.
  EXPECT_EQ(re->Match(input, 3)->Index(), 4);
  // Position 5 is one past the last of the four characters. It gives no match rather than an
  // error.
  EXPECT_FALSE(re->IsMatch(input, 5));
  EXPECT_TRUE(re->IsMatch(input, 4));
  EXPECT_FALSE(re->Match(input, 3, 1)->Success()); // only the second Ä
  // The third argument is a length: from position 3, a length of 1 covers the "Ä" alone, and 2
  // also takes in the "b" at position 4.
  EXPECT_EQ(re->Match(input, 3, 2)->Index(), 4);
  // The range ends the subject; its beginning is only where the search starts.
  EXPECT_TRUE(RegEx::NewRegularExpression("b$")->Match("abc", 2, 1)->Success());
  // Here "b" is where the search starts but not where the subject starts, so "^" does not match.
  // The end of the range, in contrast, satisfied "$" in the check above.
  EXPECT_FALSE(RegEx::NewRegularExpression("^b")->Match("abc", 2, 1)->Success());
}

TEST(RegEx, GroupsByNumberAndName)
{
  IMatchPtr match = RegEx::Match("key = " + Euro + "42", "(?<name>\\w+) = (\\S+)(x)?");
  ASSERT_TRUE(match->Success());
  auto groups = match->Groups();
  // The count of 4 is the whole match, the three groups of the pattern and nothing else; the unset
  // "(x)?" still has its place.
  ASSERT_EQ(groups->Count(), 4);
  EXPECT_EQ(groups->Item(0)->Value(), "key = " + Euro + "42");
  EXPECT_EQ(groups->Item("name")->Value(), "key");
  EXPECT_EQ(groups->Item(2)->Value(), Euro + "42");
  // "key = " fills positions 1 to 6, so the group starts at 7. Its euro sign and two digits make
  // length 3.
  EXPECT_EQ(groups->Item(2)->Index(), 7);
  EXPECT_EQ(groups->Item(2)->Length(), 3);
  // An optional group that took no part reports no success.
  EXPECT_FALSE(groups->Item(3)->Success());
  EXPECT_EQ(groups->Item(3)->Index(), 0);
  // A group number out of range or an unknown name gives a null pointer, unlike the unset group 3,
  // which is an object. Callers must check for null before using the result.
  EXPECT_EQ(groups->Item(4), nullptr);
  EXPECT_EQ(groups->Item(-1), nullptr);
  EXPECT_EQ(groups->Item("unknown"), nullptr);
  // A failed match has no groups at all, not even group 0.
  EXPECT_EQ(RegEx::Match("abc", "x")->Groups()->Count(), 0);
}

TEST(RegEx, ExplicitCaptureKeepsOnlyNamedGroups)
{
  IMatchPtr match = RegEx::Match("ab", "(a)(?<second>b)", {RegExOption::ExplicitCapture});
  // The plain "(a)" takes part in the match but gets no group, which leaves group 0 and "second".
  ASSERT_EQ(match->Groups()->Count(), 2);
  EXPECT_EQ(match->Groups()->Item("second")->Value(), "b");
}

TEST(RegEx, NextMatchAndMatchesWalkTheSubject)
{
  IMatchPtr match = RegEx::Match("a1b22c333", "\\d+");
  std::vector<std::string> found;
  // The walk ends with an unsuccessful match, not a null pointer, so Success is a valid loop
  // condition. Asking that last match for another one again gives an unsuccessful match.
  for (; match->Success(); match = match->NextMatch())
    found.push_back(match->Value());
  EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));
  EXPECT_FALSE(match->NextMatch()->Success());

  EXPECT_EQ(Values(RegEx::Matches("a1b22c333", "\\d+")), found);
  // Position 4 is the first "2" in "a1b22c333", so the "1" at position 2 is left out.
  EXPECT_EQ(Values(RegEx::NewRegularExpression("\\d+")->Matches("a1b22c333", 4)),
            (std::vector<std::string>{"22", "333"}));
  // Empty matches advance by one character and never repeat.
  EXPECT_EQ(Values(RegEx::Matches("12" + Euro, "\\d*")), (std::vector<std::string>{"12", "", ""}));
  EXPECT_EQ(RegEx::Matches("abc", "x")->Count(), 0);
}

TEST(RegEx, MatchesOfOneObjectStayIndependent)
{
  IRegularExpressionPtr re = RegEx::NewRegularExpression("\\d");
  IMatchPtr first = re->Match("1 2");
  IMatchPtr other = re->Match("7 8 9");
  // Both matches come from one expression object, so each must keep its own subject and position.
  // If that state lived in the shared expression, the second Match call would make the first one
  // continue in "7 8 9".
  EXPECT_EQ(first->NextMatch()->Value(), "2");
  EXPECT_EQ(other->NextMatch()->Value(), "8");
  // NextMatch returned a new match and left this one as it was, so "$0" still stands for "1".
  EXPECT_EQ(first->Result("<$0>"), "<1>");
}

TEST(RegEx, ReplacementForms)
{
  struct TCase
  {
    std::string Input, Pattern, Replacement, Expected;
  };
  // References work with "$" and with a backslash. Two digits are read as one group number if that
  // group exists, so "$11" gives "k", while "$12" with two groups gives group 1 and a "2". Unknown
  // forms such as "$x" stay as written. In the "\\i1" row a letter after a blank, hyphen or
  // parenthesis becomes a capital, but not one after an apostrophe.
  const TCase cases[] = {
    {"xy", "(x)y", "$1-$0", "x-xy"},
    {"xy", "(x)y", "\\1-\\0", "x-xy"},
    {"xy", "(x)y", "[$9]", "[]"}, // a missing group inserts nothing
    {"abcdefghijk", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11|$10|$1", "k|j|a"},
    {"ab", "(a)(b)", "$12", "a2"}, // no group 12: group 1 then "2"
    {"ab", "(a)(b)", "${2}${1}", "ba"},
    {"key=val", "(?<k>\\w+)=(?<v>\\w+)", "${v}=${k}", "val=key"},
    {"key=val", "(?<k>\\w+)=(?<v>\\w+)", "\\g<v>:\\g<nope>.", "val:."},
    {"-ab-", "ab", "[$&|\\&]", "-[ab|ab]-"},
    {"<ab>", "ab", "[$`|\\`]", "<[<|<]>"},
    {"<ab>", "ab", "[$'|\\']", "<[>|>]>"},
    {"ab", "(a)(b)", "$+\\+", "bb"},
    {"<ab>", "ab", "$_", "<<ab>>"},
    {"ab", "ab", "$$ \\$ \\\\", "$ $ \\"},
    {"ab", "ab", "$x \\q ${unclosed $", "$x \\q ${unclosed $"},
    {"hello wORLD", "(.*)", "\\U1", "HELLO WORLD"},
    {"hello wORLD", "(.*)", "\\l1", "hello world"},
    {"hello wORLD", "(.*)", "\\F1", "Hello world"},
    {"hello wORLD o'neil x-ray (a)b", "(.*)", "\\i1", "Hello World O'neil X-Ray (A)b"},
    {"\xC3\xA4rger", "(.*)", "\\U1", "\xC3\x84RGER"}, // ärger
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Replacement);
    EXPECT_EQ(RegEx::Replace(c.Input, c.Pattern, c.Replacement), c.Expected);
  }
}

TEST(RegEx, ReplaceCountsAndEvaluators)
{
  IRegularExpressionPtr re = RegEx::NewRegularExpression("a");
  // A positive count limits the replacements from the left. Zero and negative counts replace every
  // match.
  EXPECT_EQ(re->Replace("aaaa", "b", 2), "bbaa");
  EXPECT_EQ(re->Replace("aaaa", "b", -1), "bbbb");
  EXPECT_EQ(re->Replace("aaaa", "b", 0), "bbbb");
  EXPECT_EQ(re->Replace("xyz", "b"), "xyz");

  int calls = 0;
  // The returned text has the form of a group reference on purpose: "$2" must arrive unchanged and
  // not be expanded.
  const MatchEvaluator evaluator = [&calls](const IMatchPtr& match) {
    ++calls;
    return std::string("$") + std::to_string(match->Index()); // taken literally
  };
  EXPECT_EQ(RegEx::Replace(Euro + "a" + Euro + "a", "a", evaluator), Euro + "$2" + Euro + "$4");
  EXPECT_EQ(re->Replace("aaa", evaluator, 1), "$1aa");
  // The first Replace calls the evaluator for two matches. The second is limited to one, so it
  // must not call it for the other two "a" characters.
  EXPECT_EQ(calls, 3);
  // Empty matches insert between characters.
  EXPECT_EQ(RegEx::Replace("ab", "x*", "-"), "-a-b-");
}

TEST(RegEx, Split)
{
  struct TCase
  {
    std::string Input, Pattern;
    int Count, StartAt;
    std::vector<std::string> Expected;
  };
  // Count limits the pieces, with the last one keeping the unsplit rest, and 0 means no limit. In
  // "a,b,c,d" with StartAt 4 the comma at position 2 is passed over and the one at 4 is the first
  // to split, giving "a,b", "c" and "d".
  const TCase cases[] = {
    {"a,b,c", ",", 0, 1, {"a", "b", "c"}},
    {"a,b", "(,)", 0, 1, {"a", ",", "b"}},
    {"a1b2c", "(\\d)|(x)", 0, 1, {"a", "", "b", "", "c"}}, // the highest group, even when unset
    {"a,b,c", ",", 2, 1, {"a", "b,c"}},
    {"a,b,c", ",", 1, 1, {"a,b,c"}},
    {"abc", ",", 0, 1, {"abc"}},
    {",a,", ",", 0, 1, {"", "a", ""}},
    {"a,b,c,d", ",", 0, 4, {"a,b", "c", "d"}}, // matches before startat are ignored
    {"a,b,c,d", ",", 2, 4, {"a,b", "c,d"}},
    {Euro + "," + Euro, ",", 0, 2, {Euro, Euro}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input + " / " + c.Pattern);
    EXPECT_EQ(RegEx::NewRegularExpression(c.Pattern)->Split(c.Input, c.Count, c.StartAt), c.Expected);
  }
}

TEST(RegEx, SplitStopsAtOneHundredPiecesByDefault)
{
  std::string input = "0";
  for (int i = 1; i <= 150; ++i) {
    input += ';';
    input += std::to_string(i);
  }
  // The input has 151 numbers. The static call stops at 100 pieces, so index 98 is the last single
  // number and index 99 holds everything from "99" on. An explicit count of 0 lifts that limit.
  const TStringArray pieces = RegEx::Split(input, ";");
  ASSERT_EQ(pieces.size(), 100u);
  EXPECT_EQ(pieces[98], "98");
  EXPECT_EQ(pieces[99].substr(0, 7), "99;100;");
  EXPECT_EQ(RegEx::NewRegularExpression(";")->Split(input, 0).size(), 151u);
}

TEST(RegEx, Escape)
{
  struct TCase
  {
    std::string Input;
    bool WildCards;
    std::string Expected;
  };
  // With WildCards set, "*" becomes "(.*)" and "?" becomes "(.)". A backslash in front does not
  // protect the star: it is escaped itself and the star is still a wildcard. A CR LF pair is
  // written as escapes, while a lone LF stays as it is.
  const TCase cases[] = {
    {"a.b*c", true, "a\\.b(.*)c"},   {"a.b*c", false, "a\\.b\\*c"},
    {"what?", true, "what(.)"},      {"\\[]^$.|?*+(){}", false, "\\\\\\[\\]\\^\\$\\.\\|\\?\\*\\+\\(\\)\\{\\}"},
    {"\\*", true, "\\\\(.*)"},       {"a\r\nb\nc", false, "a\\r\\nb\nc"},
    {Euro + "-", false, Euro + "-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Input);
    EXPECT_EQ(RegEx::Escape(c.Input, c.WildCards), c.Expected);
  }
  // An escaped text matches itself literally.
  const std::string literal = "(1+1)*[2] = $4.00?";
  EXPECT_EQ(RegEx::Match("cost: " + literal, RegEx::Escape(literal))->Value(), literal);
}

TEST(RegEx, Errors)
{
  // Turns the outcome of a call into a string, so that success and failure can be compared alike.
  // Exceptions of other types are not caught and fail the test.
  auto messageOf = [](auto call) -> std::string {
    try {
      call();
    } catch (const ERegularExpressionError& error) {
      return error.Message();
    }
    return "no error";
  };
  EXPECT_EQ(messageOf([] { RegEx::IsMatch("a", ""); }), "A regular expression specified in RegEx is required");
  // The offset counts characters too: the pattern has three, though it takes five bytes.
  EXPECT_EQ(messageOf([] { RegEx::IsMatch("a", Euro + "(a"); }),
            "Error in regular expression at offset 3: missing closing parenthesis");
  EXPECT_EQ(messageOf([] { RegEx::Match("a", "x")->Result("$0"); }), "Successful match required");
  // A pattern is compiled on first use unless asked to compile at once.
  IRegularExpressionPtr lazy;
  // The lambda captures by reference so that the next check uses the same object, whose bad
  // pattern has not been reported yet.
  EXPECT_EQ(messageOf([&lazy] { lazy = RegEx::NewRegularExpression("(", {}); }), "no error");
  EXPECT_NE(messageOf([&lazy] { lazy->IsMatch("("); }), "no error");
  EXPECT_NE(messageOf([] { RegEx::NewRegularExpression("(", {RegExOption::Compiled}); }), "no error");
}

TEST(RegEx, RunawayBacktrackingRaisesInsteadOfHanging)
{
  // The "!" keeps "$" from matching, and the nested quantifiers can divide the run of "a" in a
  // number of ways that doubles with each further "a". At 40 of them, trying all is hopeless, so a
  // limit has to end the search.
  const std::string input = std::string(40, 'a') + "!";
  try {
    RegEx::IsMatch(input, "(a+)+$");
    FAIL() << "no error";
  } catch (const ERegularExpressionError& error) {
    EXPECT_NE(std::string(error.Message()).find("limit"), std::string::npos) << error.Message();
  }
}

TEST(RegEx, InvalidUtf8InTheSubjectDoesNotStopMatching)
{
  IMatchPtr match = RegEx::Match("\xFF\x80"
                                 "ab",
                                 "b");
  EXPECT_EQ(match->Value(), "b");
  EXPECT_EQ(match->Index(), 4); // each invalid byte counts as one character
  // The invalid bytes are not matched by "\\S+" either, so they end a match and do not appear in
  // the values.
  EXPECT_EQ(Values(RegEx::Matches("\xFF" + Euro +
                                    "1 \xC3"
                                    "2",
                                  "\\S+")),
            (std::vector<std::string>{Euro + "1", "2"}));
}
