/*
 * Checks the string helpers against tables of inputs and expected results: replacing, searching,
 * counting, cutting, tag and line splitting, quoting, padding, conversion checks and string list
 * helpers. Strings hold UTF-8, while positions, widths and limits count code points, so many cases
 * mix in Ä, ä or € to expose a helper that counts bytes. Most tests loop over a local table and
 * put the input in the trace, so that a failure names its case. Tests for wrong arguments pass
 * through one helper that turns a raised exception into its message. The tests share only
 * constants and can run in any order.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"

#include "UtilsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kavlo;
using namespace UtilsTest;

namespace {

const std::string AUmlautUpper = "\xC3\x84"; // Ä
const std::string AUmlautLower = "\xC3\xA4"; // ä
const std::string DotlessI = "\xC4\xB1";     // ı: upper-cases to the one-byte I

// Runs the call and gives back the message of a raised Exception, or "no error" when it returns
// normally. Other exception types are not caught here and fail the test that called it.
template <class Call>
std::string ErrorOf(Call call)
{
  try {
    call();
  } catch (const Exception& error) {
    return error.Message();
  }
  return "no error";
}

// Without rfIgnoreCase the search minds case, and without rfReplaceAll it stops after the first
// match. With "ab" to "Q", "xAbyab" becomes "xAbyQ" under All, "xQyQ" under AllNoCase and "xQyab"
// under FirstNoCase.
constexpr TReplaceFlags All{TReplaceFlag::rfReplaceAll};
constexpr TReplaceFlags AllNoCase{TReplaceFlag::rfReplaceAll, TReplaceFlag::rfIgnoreCase};
constexpr TReplaceFlags FirstNoCase{TReplaceFlag::rfIgnoreCase};

} // namespace

TEST(Strings, SuperFastStringReplace)
{
  struct TCase
  {
    std::string S, Old, New;
    TReplaceFlags Flags;
    std::string Expected;
  };
  // The scan goes on behind each match, so "aaa" holds "aa" once and its last "a" stays. An empty
  // Old matches nothing and returns S as it was. Replacements longer than, shorter than and as
  // long as Old are covered, since each shifts the rest of the text differently.
  const TCase cases[] = {
    {"xAbyab", "ab", "Q", AllNoCase, "xQyQ"},
    {"xAbyab", "ab", "Q", FirstNoCase, "xQyab"},
    {"xAbyab", "ab", "Q", All, "xAbyQ"},
    {"x12y12", "12", "3", AllNoCase, "x3y3"}, // no letters: searched unchanged
    {"aaa", "aa", "b", All, "ba"},            // no overlaps
    {"abc", "", "x", All, "abc"},
    {"", "a", "x", All, ""},
    {"abab", "ab", "xy", All, "xyxy"}, // same length
    {"abab", "ab", "", All, ""},
    {"a.b", ".", "::", All, "a::b"},
    {AUmlautUpper + "x" + AUmlautLower, AUmlautLower, "a", AllNoCase, "axa"},
    // Upper-casing ı shrinks it to one byte; offsets still map back to S.
    {DotlessI + "ab" + DotlessI + "AB", "ab", "-", AllNoCase, DotlessI + "-" + DotlessI + "-"},
    {Euro + "x" + Euro, Euro, "E", All, "ExE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.S + " / " + c.Old);
    EXPECT_EQ(SuperFastStringReplace(c.S, c.Old, c.New, c.Flags), c.Expected);
  }
  // The last argument true minds case, so the middle "A" stays; false replaces it as well.
  EXPECT_EQ(FastReplace("aAa", "a", "b", true), "bAb");
  EXPECT_EQ(FastReplace("aAa", "a", "b", false), "bbb");
  // FastReplaceChar edits its argument in place and takes code points. The second call puts the
  // one-byte e where the three-byte € stood, so the string must shrink.
  std::string text = "a/b/" + Euro;
  FastReplaceChar(text, U'/', U'\\');
  EXPECT_EQ(text, "a\\b\\" + Euro);
  FastReplaceChar(text, U'\u20AC', U'e');
  EXPECT_EQ(text, "a\\b\\e");
}

TEST(Strings, SearchingCountsCodePoints)
{
  // Six code points in ten bytes: the last b is at position 6, though a byte count would put it at
  // 10. Positions start at 1, and 0 means not found.
  const std::string S = AUmlautUpper + "b" + AUmlautLower + "B" + Euro + "b"; // ÄbäB€b
  EXPECT_EQ(FastPos(S, "b"), 2);
  // The third argument is where the search begins, but the result still counts from the start of
  // S. From 3 on, the exact-case b is at 6, while the search that ignores case stops at the B at
  // 4.
  EXPECT_EQ(FastPos(S, "b", 3), 6);
  EXPECT_EQ(FastPos(S, "x"), 0);
  EXPECT_EQ(FastPos(S, ""), 0);
  EXPECT_EQ(FastPosNoCase(S, "b", 3), 4);
  EXPECT_EQ(FastPosNoCase(S, AUmlautLower + "b"), 1);
  EXPECT_EQ(FastPosBack(S, "b"), 6);
  // A negative start does not narrow the backward search, so the last b is still found.
  EXPECT_EQ(FastPosBack(S, "b", -5), 6);
  EXPECT_EQ(FastPosBack(S, AUmlautUpper, 2), 0); // the only one lies before the start
  // Here the pattern comes before the text. The flags are case-sensitive, then the start, then
  // forward: the last two calls search backward, where minding case gives the B at 4 and ignoring
  // it the b at 6.
  EXPECT_EQ(SmartPos("b", S, true, 1, true), 2);
  EXPECT_EQ(SmartPos("B", S, false, 3, true), 4);
  EXPECT_EQ(SmartPos("B", S, true, 1, false), 4);
  EXPECT_EQ(SmartPos("B", S, false, 1, false), 6);
  // The nearest of the three characters wins, whatever their order in the call: B at 4 comes
  // before € at 5. Starting at 5 finds the € on the start position itself.
  EXPECT_EQ(FastCharPos3(S, U'x', U'\u20AC', U'B', 1), 4);
  EXPECT_EQ(FastCharPos3(S, U'x', U'\u20AC', U'B', 5), 5);
  EXPECT_EQ(FastCharPos3(S, U'x', U'y', U'z', 1), 0);
}

TEST(Strings, Counting)
{
  // Matches do not overlap: "aba" is counted at 1 and at 5, and the one at 3 is skipped because it
  // shares a letter with the first.
  EXPECT_EQ(StrCountSubStr("abababa", "aba"), 2);
  EXPECT_EQ(StrCountSubStr("", "a"), 0);
  EXPECT_EQ(StrCountSubStr("abc", ""), 0);
  EXPECT_EQ(StrOccurencesChar(Euro + "a" + Euro, U'\u20AC'), 2);
  // The number picks the occurrence, and the result is the position just behind it: the second b
  // of "abcb" is the fourth character, which gives 5. Too few occurrences give -1, not the 0 of
  // the FastPos functions.
  EXPECT_EQ(StrPosChar("abcb", U'b', 2), 5);
  EXPECT_EQ(StrPosChar(Euro + "b", U'b', 1), 3);
  EXPECT_EQ(StrPosChar("abcb", U'b', 3), -1);
}

TEST(Strings, Extraction)
{
  EXPECT_EQ(StrBeforeChar("a/b", U'/', 1), "a");
  EXPECT_EQ(StrBeforeChar("ab/", U'/', 1), ""); // on the last character: does not count
  EXPECT_EQ(StrBeforeChar("a/b/c", U'/', 2), "a/b");
  EXPECT_EQ(StrBeforeChar("abc", U'/', 1), "");
  EXPECT_EQ(StrAfterChar("a/b/c", U'/', 1), "b/c");
  EXPECT_EQ(StrAfterChar("a/b/", U'/', 2), "");
  EXPECT_EQ(StrAfterChar(Euro + "/" + Euro, U'/', 1), Euro);
  // A slash on the last character is passed over, so the cut falls at the slash before c and the
  // final slash stays in the part behind it.
  EXPECT_EQ(StrBeforeLastChar("a/b/c/", U'/'), "a/b");
  EXPECT_EQ(StrAfterLastChar("a/b/c/", U'/'), "c/");
  EXPECT_EQ(StrAfterLastChar("abc", U'/'), "");
  EXPECT_EQ(StrBeforeLastChar("/", U'/'), "");

  EXPECT_EQ(StrBetween("x[a]y[b]", "[", "]"), "a");
  EXPECT_EQ(StrBetween("x<A>y</a>", "<a>", "</A>", true), "y");
  EXPECT_EQ(StrBetween("x<A>y</a>", "<a>", "</A>", false), "");
  EXPECT_EQ(StrBetween("x[a", "[", "]"), "");
  // The two numbers choose the occurrence of Before and then of After, and After is counted from
  // behind the chosen Before. With 2 and 1 the search for "]" begins at "b]z]"; with 1 and 2 it
  // begins at "a]y[b]z]" and runs past the first "]".
  EXPECT_EQ(StrBetween("x[a]y[b]z]", "[", "]", 2, 1), "b");
  EXPECT_EQ(StrBetween("x[a]y[b]z]", "[", "]", 1, 2), "a]y[b");
  EXPECT_EQ(StrBetween("a]b", "[", "]", 0, 1), "a");  // 0: from the beginning
  EXPECT_EQ(StrBetween("[a]b", "[", "]", 0, 1), "a"); // ... behind a leading Before
  // Zero is special for Before only: for After it gives an empty result, as does an occurrence of
  // Before that the text does not have.
  EXPECT_EQ(StrBetween("x[a]", "[", "]", 1, 0), "");
  EXPECT_EQ(StrBetween("x[a]", "[", "]", 3, 1), "");
  EXPECT_EQ(StrBetween("x<<a>>", "<<", ">>", 1, 1), "a");
  EXPECT_EQ(StrBetweenChar("k=v;w", U'=', 1, U';', 1), "v");

  // SplitLongString returns the first piece and leaves the rest in its argument. The first nine
  // characters are "one two t", so the cut falls behind their last space, which stays with the
  // piece.
  std::string text = "one two three";
  EXPECT_EQ(SplitLongString(text, U' ', 9), "one two ");
  EXPECT_EQ(text, "three");
  text = "abcdef";
  // With no separator within the limit the text is cut at the limit itself.
  EXPECT_EQ(SplitLongString(text, U' ', 4), "abcd");
  EXPECT_EQ(text, "ef");
  text = Euro + Euro + " " + Euro;
  // The limit of 2 counts characters and not bytes; the space is the third, so it begins the rest.
  EXPECT_EQ(SplitLongString(text, U' ', 2), Euro + Euro);
  EXPECT_EQ(text, " " + Euro);
}

TEST(Strings, ExtractionErrors)
{
  struct TCase
  {
    std::function<void()> Call;
    std::string Message;
  };
  // Each case spoils one argument and leaves the others valid, so the message shows which check
  // fired. StrBetween and StrBetweenChar refuse only negative occurrences, while the other
  // functions refuse 0 too. Messages are compared in full, spelling included.
  const TCase cases[] = {
    {[] { StrBeforeChar("a", U'a', 0); }, "Occurance for StrBefore can not be less than 1"},
    {[] { StrBeforeChar("a", 0, 1); }, "Before for StrBefore can not be blank"},
    {[] { StrAfterChar("a", U'a', 0); }, "Occurance for StrAfter can not be less than 1"},
    {[] { StrAfterChar("a", 0, 1); }, "After for StrAfter can not be blank"},
    {[] { StrPosChar("a", U'a', 0); }, "Occurance for StrOccurancePos can not be less than 1"},
    {[] { StrPosChar("a", 0, 1); }, "Char for StrOccurance can not be blank"},
    {[] { StrBetweenChar("a", U'a', -1, U'b', 1); }, "BeforeOccurance for StrBetweenChar can not be less than 0"},
    {[] { StrBetweenChar("a", 0, 1, U'b', 1); }, "Before for StrBetweenChar can not be blank"},
    {[] { StrBetweenChar("a", U'a', 1, U'b', -1); }, "AfterOccurance for StrBetweenChar can not be less than 0"},
    {[] { StrBetweenChar("a", U'a', 1, 0, 1); }, "After for StrBetweenChar can not be blank"},
    {[] { StrBetween("a", "a", "b", -1, 1); }, "BeforeOccurance for StrBetween can not be less than 0"},
    {[] { StrBetween("a", "", "b", 1, 1); }, "Before for StrBetween can not be blank"},
    {[] { StrBetween("a", "a", "b", 1, -1); }, "AfterOccurance for StrBetween can not be less than 0"},
    {[] { StrBetween("a", "a", "", 1, 1); }, "After for StrBetween can not be blank"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ErrorOf(c.Call), c.Message);
}

TEST(Strings, FastTagReplace)
{
  int calls = 0;
  // The callback gets the text between the delimiters and changes it in place; what it leaves
  // there replaces the tag together with its delimiters.
  const TTagReplaceProc upper = [&calls](std::string& text) {
    ++calls;
    text = "<" + text + ">";
  };
  // An empty tag still reaches the callback and becomes "<>", while the unclosed "{{y" is copied
  // as it stands without a call, hence two calls.
  EXPECT_EQ(FastTagReplace("a{{x}}b{{}}c{{y", "{{", "}}", upper), "a<x>b<>c{{y");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(FastTagReplace("a{{x}}", "", "}}", upper), "a{{x}}");
  EXPECT_EQ(FastTagReplace("{{}", "{{", "}}", upper), "{{}");
  // A missing callback raises even though the text has no tag that would need it.
  EXPECT_NE(ErrorOf([] { FastTagReplace("a", "{", "}", nullptr); }), "no error");
}

TEST(Strings, SplitStr)
{
  struct TCase
  {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // A lone \r, a lone \n and the pair \r\n each end one line. At the end of the text only the pair
  // leaves an empty last line: "a\r\n\r\nb" has three lines, "\r\n" two, but "a\n" one. Empty text
  // is one empty line, and a zero byte ends the splitting, so "c" and "d" are not reported.
  const TCase cases[] = {
    {"a\rb\n\nc\r\n", {"a", "b", "", "c", ""}},
    {"", {""}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\r", {"a"}},
    {"\r\n", {"", ""}},
    {"a\r\n\r\nb", {"a", "", "b"}},
    {std::string("a\nb\0c\nd", 7), {"a", "b"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<std::string> plain;
    // The explicit callback type selects the overload. The line arrives as a view, so it is copied
    // into a string to outlive the call.
    SplitStr(c.Text, TSplitStrProc([&plain](std::string_view line) { plain.emplace_back(line); }));
    EXPECT_EQ(plain, c.Lines);

    std::vector<bool> lastFlags;
    SplitStr(c.Text, TSplitStrLastProc([&lastFlags](std::string_view, bool isLast) { lastFlags.push_back(isLast); }));
    std::vector<bool> expectedFlags(c.Lines.size(), false);
    // Every case has at least one line, even the empty text, so back() is valid.
    expectedFlags.back() = true;
    EXPECT_EQ(lastFlags, expectedFlags);

    std::vector<std::pair<int, int>> numbers;
    // Numbers start at 1, and the full count comes with the first line already, so the number of
    // lines must be known before the first call.
    SplitStr(c.Text, TSplitStrCountProc([&numbers](std::string_view, int number, int count) {
               numbers.emplace_back(number, count);
             }));
    ASSERT_EQ(numbers.size(), c.Lines.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
      EXPECT_EQ(numbers[i], std::make_pair(static_cast<int>(i) + 1, static_cast<int>(c.Lines.size())));
  }
}

TEST(Strings, Quoting)
{
  struct TCase
  {
    std::string S, Stripped, Quoted, QuotedIfSpaces, DoubleQuoted;
  };
  // Only a matching pair of quotes is stripped, single or double, and stripping comes before
  // quoting, so 'a b' is not quoted twice. Quotes inside the text are not escaped: the unmatched
  // 'a" just gets another pair around it.
  const TCase cases[] = {
    {"abc", "abc", "'abc'", "abc", "\"abc\""},
    {"'a b'", "a b", "'a b'", "'a b'", "\"a b\""},
    {"\"a\"", "a", "'a'", "a", "\"a\""},
    {"''", "''", "''''", "''", "\"''\""}, // two quotes stay as they are
    {"'a\"", "'a\"", "''a\"'", "'a\"", "\"'a\"\""},
    {"", "", "''", "", "\"\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.S);
    EXPECT_EQ(StripQuotes(c.S), c.Stripped);
    EXPECT_EQ(QuoteString(c.S), c.Quoted);
    // With true, quotes are added only if the stripped text has a space, so a quoted word without
    // one loses its quotes.
    EXPECT_EQ(QuoteString(c.S, true), c.QuotedIfSpaces);
    EXPECT_EQ(DoubleQuoteString(c.S), c.DoubleQuoted);
  }
}

TEST(Strings, PaddingAndEnsuring)
{
  // True pads on the left and false on the right. The width counts characters, and text already
  // longer than the width is not cut.
  EXPECT_EQ(PadString("ab", 4, true, U'0'), "00ab");
  EXPECT_EQ(PadString(Euro, 3, false, U'\u20AC'), Euro + Euro + Euro);
  EXPECT_EQ(PadString("abc", 2, true), "abc");
  EXPECT_EQ(SpaceString(3), "   ");
  EXPECT_EQ(SpaceString(-1), "");

  // The ending is compared without regard to case, also for letters outside ASCII, and a match
  // keeps its own spelling.
  EXPECT_EQ(StrEnsureLast("dir/FILE.TXT", ".txt"), "dir/FILE.TXT");
  EXPECT_EQ(StrEnsureLast("dir/file", ".txt"), "dir/file.txt");
  EXPECT_EQ(StrEnsureLast("x" + AUmlautUpper, AUmlautLower), "x" + AUmlautUpper);
  // Only one ending is removed, even though the ".TXT" left behind would match too.
  EXPECT_EQ(StrEnsureLastIsnt("file.TXT.txt", ".txt"), "file.TXT");
  EXPECT_EQ(StrEnsureLastIsnt("file", ".txt"), "file");
  EXPECT_EQ(StrEnsureFirst("HTTP://x", "http://"), "HTTP://x");
  EXPECT_EQ(StrEnsureFirst("x", "http://"), "http://x");

  struct TCase
  {
    std::string S;
    std::string Last, First, LastNot, FirstNot;
  };
  // The two removing functions differ on text made only of slashes: EnsureLastCharNot empties
  // "///", while EnsureFirstCharNot leaves one slash. Empty text stays empty, even for the
  // functions that add a character.
  const TCase cases[] = {
    {"///", "///", "///", "", "/"},
    {"a", "a/", "/a", "a", "a"},
    {"", "", "", "", ""},
    {"//a//", "//a//", "//a//", "//a", "a//"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.S);
    std::string last = c.S, first = c.S, lastNot = c.S, firstNot = c.S;
    EnsureLastChar(last, U'/');
    EnsureFirstChar(first, U'/');
    EnsureLastCharNot(lastNot, U'/');
    EnsureFirstCharNot(firstNot, U'/');
    EXPECT_EQ(last, c.Last);
    EXPECT_EQ(first, c.First);
    EXPECT_EQ(lastNot, c.LastNot);
    EXPECT_EQ(firstNot, c.FirstNot);
  }
}

TEST(Strings, Tests)
{
  EXPECT_TRUE(DoesStringHaveWhitespace("a\tb"));
  EXPECT_FALSE(DoesStringHaveWhitespace("a_b"));
  EXPECT_TRUE(IsStringMultiline("a\nb"));
  // A single break at the very end does not make a text multiline.
  EXPECT_FALSE(IsStringMultiline("ab\n"));
  EXPECT_TRUE(StrIsChr(Euro));
  EXPECT_FALSE(StrIsChr("ab"));
  EXPECT_FALSE(StrIsChr(""));
}

// The checks accept exactly what the runtime's conversions accept.
TEST(Strings, ConversionTests)
{
  struct TCase
  {
    const char* Text;
    bool IsBool, IsFloat, IsInt;
  };
  // "2147483648" is one past the largest signed 32-bit integer. A leading space passes all three
  // checks, but a trailing one fails the integer check. Hexadecimal with $ counts as an integer
  // only, and any number also counts as a boolean.
  const TCase cases[] = {
    {"12", true, true, true},          {" -7", true, true, true},     {"$1F", false, false, true},
    {"2147483648", true, true, false}, {"1.5", true, true, false},    {"1e3", true, true, false},
    {"true", true, false, false},      {"FALSE", true, false, false}, {"yes", false, false, false},
    {"12 ", true, true, false},        {"", false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(StrIsBool(c.Text), c.IsBool);
    EXPECT_EQ(StrIsFloat(c.Text), c.IsFloat);
    EXPECT_EQ(StrIsInt(c.Text), c.IsInt);
  }
}

TEST(Strings, StringListExtensions)
{
  Platform::TStringList list;
  list.Add("Name=value");
  // Contains compares the whole line and minds case, while ContainsName looks only at the part
  // before "=" and ignores case.
  EXPECT_TRUE(Contains(list, "Name=value"));
  EXPECT_FALSE(Contains(list, "name=value"));
  EXPECT_TRUE(ContainsName(list, "NAME"));
  // The second call finds "x" already there and adds nothing, so the count is 2.
  EnsureInList(list, "x");
  EnsureInList(list, "x");
  EXPECT_EQ(list.Count(), 2);

  auto sorted = CreateSorted();
  sorted->Add("b");
  sorted->Add("a");
  EXPECT_EQ(sorted->Strings(0), "a");
  FreeObjectsAndNil(sorted);
  EXPECT_EQ(sorted, nullptr);
}
