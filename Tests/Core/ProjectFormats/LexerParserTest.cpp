/*
 * Exercises the text format in two layers: first the lexer alone, for its tokens and positions,
 * then whole projects through the reader. Lexer tests pull tokens with Next and compare kind,
 * text, line and character. Reader tests build project text by hand and check either the objects
 * loaded or the exact error message, which LoadError takes from the exception. Expected line
 * numbers are derived from the layout of the built text, so a change to that text shifts them. The
 * class-not-found hook is shared by all loads, so the test that sets it also clears it.
 */
#include "ProjectFormatsSupport.h"

#include "Core/Project/Kavlo.Core.Project.DSL.Lexer.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <vector>

using namespace ProjectFormats;

namespace {

using K = TDSLTokenKind;

struct TLexed
{
  K Kind;
  std::string Text;
  // Lets EXPECT_EQ compare whole vectors of tokens by kind and text; positions take no part.
  bool operator==(const TLexed&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TLexed. Without it a mismatch would be printed as raw bytes.
void PrintTo(const TLexed& token, std::ostream* out)
{
  *out << static_cast<int>(token.Kind) << ":'" << token.Text << "'";
}

// Collects tokens up to the tkEOF one, which is left out, so expected lists end with the last real
// token. The loop relies on the lexer reaching tkEOF for any input.
std::vector<TLexed> Lex(const std::string& text)
{
  TDSLLexer lexer(text);
  std::vector<TLexed> tokens;
  for (auto token = lexer.Next(); !token->IsKind(K::tkEOF); token = lexer.Next())
    tokens.push_back({token->GetTokenKind(), token->GetTokenText()});
  return tokens;
}

TEST(TextLexer, TokensOfTheFormat)
{
  struct TCase
  {
    // A std::string rather than a char pointer, since one case holds a zero byte and passes its
    // length of 7; the tokens expected there stop at that byte.
    std::string Text;
    std::vector<TLexed> Tokens;
  };
  // Kinds depend on context. "project" is a keyword at the very start of the text, but plain text
  // after a blank or a line end. "begin=" and "a=b" are single texts, while an equals sign that
  // starts a token is tkEquals. Quoted tokens lose their outer quotes but keep their backslashes,
  // and an unclosed quote runs to the end of the input, line ends included. Between beginscript
  // and endscript quotes have no meaning, so "y z" there falls apart at the blank; after ENDSCRIPT
  // they count again.
  const TCase cases[] = {
    {"PROJECT", {{K::tkProject, "PROJECT"}}},
    {" project", {{K::tkWhiteSpace, " "}, {K::tkText, "project"}}},
    {"x\nproject", {{K::tkText, "x"}, {K::tkLineEnd, "\n"}, {K::tkText, "project"}}},
    {"Begin END EndScript",
     {{K::tkBegin, "Begin"},
      {K::tkWhiteSpace, " "},
      {K::tkEnd, "END"},
      {K::tkWhiteSpace, " "},
      {K::tkEndScript, "EndScript"}}},
    {"begin= a=b", {{K::tkText, "begin="}, {K::tkWhiteSpace, " "}, {K::tkText, "a=b"}}},
    {"n = \"a\\\"b\"",
     {{K::tkText, "n"},
      {K::tkWhiteSpace, " "},
      {K::tkEquals, "="},
      {K::tkWhiteSpace, " "},
      {K::tkQuotedText, "a\\\"b"}}},
    {"\"a\\\\\"b", {{K::tkQuotedText, "a\\\\"}, {K::tkText, "b"}}},
    {"\"a\\\\\\\"b\"", {{K::tkQuotedText, "a\\\\\\\"b"}}},
    {"\"a\r\nb", {{K::tkQuotedText, "a\r\nb"}}},
    {"+>=", {{K::tkPlus, "+"}, {K::tkGreaterThan, ">"}, {K::tkEquals, "="}}},
    {"a\r\nb\rc\nd\r\re",
     {{K::tkText, "a"},
      {K::tkLineEnd, "\r\n"},
      {K::tkText, "b"},
      {K::tkLineEnd, "\r"},
      {K::tkText, "c"},
      {K::tkLineEnd, "\n"},
      {K::tkText, "d"},
      {K::tkLineEnd, "\r"},
      {K::tkLineEnd, "\r"},
      {K::tkText, "e"}}},
    {std::string("a b\0c d", 7), {{K::tkText, "a"}, {K::tkWhiteSpace, " "}, {K::tkText, "b"}}},
    {"beginscript\nx = \"y z\"\nENDSCRIPT \"q\"",
     {{K::tkBeginScript, "beginscript"},
      {K::tkLineEnd, "\n"},
      {K::tkText, "x"},
      {K::tkWhiteSpace, " "},
      {K::tkEquals, "="},
      {K::tkWhiteSpace, " "},
      {K::tkText, "\"y"},
      {K::tkWhiteSpace, " "},
      {K::tkText, "z\""},
      {K::tkLineEnd, "\n"},
      {K::tkEndScript, "ENDSCRIPT"},
      {K::tkWhiteSpace, " "},
      {K::tkQuotedText, "q"}}},
  };
  for (const TCase& testCase : cases) {
    SCOPED_TRACE(testCase.Text);
    EXPECT_EQ(Lex(testCase.Text), testCase.Tokens);
  }
}

TEST(TextLexer, PositionsCountCodePointsAndLinesInsideQuotes)
{
  TDSLLexer lexer("\"\xC3\xA4\r\n\xC3\xA4\" \xE2\x82\xAC x");
  lexer.Next();
  const auto blank = lexer.Next();
  EXPECT_EQ(blank->GetLine(), 2);
  EXPECT_EQ(blank->GetCharacter(), 3);
  // Skips the euro sign and the blank after it.
  lexer.Next();
  lexer.Next();
  const auto x = lexer.Next();
  EXPECT_EQ(x->GetTokenText(), "x");
  EXPECT_EQ(x->GetCharacter(), 6);
}

// Runs are scanned eight bytes at a time: what ends them, escapes them or
// counts in their positions may fall anywhere in a word or across two.
TEST(TextLexer, RunsEndWhereverTheirEndFallsInAWord)
{
  struct TCase
  {
    std::string Text;
    TLexed Run;
    // Where the token after the run starts: line and character.
    int NextLine;
    // Counted from 1, in code points since the last line end.
    int NextCharacter;
  };
  // Lengths are picked around multiples of eight. In the row with an escaped quote after
  // "abcdefgh", the opening quote, 8 letters, 2 escape characters, 8 letters and the closing quote
  // take 20 characters, so the next token starts at 21. Where the input ends with the run, the
  // position is that of the end token, one past the last character: 9 for "abcdefgh". One literal
  // is split after \xA4 because a C++ hex escape takes in all hex digits that follow, and "def"
  // are such digits.
  const TCase cases[] = {
    {"          \t x", {K::tkWhiteSpace, "          \t "}, 1, 13},
    {"abcdefgh", {K::tkText, "abcdefgh"}, 1, 9},
    {"abcdefghijklmnop", {K::tkText, "abcdefghijklmnop"}, 1, 17},
    {"abcdefgh\x01ijk l", {K::tkText, "abcdefgh\x01ijk"}, 1, 13},
    {"abcdefghijklmno\tx", {K::tkText, "abcdefghijklmno"}, 1, 16},
    {"abcdefgh\xC3\xA4ijklmnop x", {K::tkText, "abcdefgh\xC3\xA4ijklmnop"}, 1, 18},
    {"\"abcdefgh\\\"ijklmnop\" x", {K::tkQuotedText, "abcdefgh\\\"ijklmnop"}, 1, 21},
    {"\"abcdefg\\\"hijk\" x", {K::tkQuotedText, "abcdefg\\\"hijk"}, 1, 16},
    {"\"abcdefg\\hijklmno\" x", {K::tkQuotedText, "abcdefg\\hijklmno"}, 1, 19},
    {"\"abcdefgh\" x", {K::tkQuotedText, "abcdefgh"}, 1, 11},
    {"\"abcdefg\\\\\"x", {K::tkQuotedText, "abcdefg\\\\"}, 1, 12},
    {"\"abcdefghijklmno\"", {K::tkQuotedText, "abcdefghijklmno"}, 1, 18},
    {"\"ab\xC3\xA4"
     "defghij\nklmnopqrs\" x",
     {K::tkQuotedText,
      "ab\xC3\xA4"
      "defghij\nklmnopqrs"},
     2,
     11},
    {"\"abcdefg\r\nhijklmnopqrstu\xE2\x82\xAC\" x", {K::tkQuotedText, "abcdefg\r\nhijklmnopqrstu\xE2\x82\xAC"}, 2, 17},
    {"\"abcdefghijklmnop", {K::tkQuotedText, "abcdefghijklmnop"}, 1, 18},
  };
  for (const TCase& testCase : cases) {
    SCOPED_TRACE(testCase.Text);
    TDSLLexer lexer(testCase.Text);
    const auto run = lexer.Next();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((TLexed{run->GetTokenKind(), run->GetTokenText()}), testCase.Run);
    const auto next = lexer.Next();
    EXPECT_EQ(next->GetLine(), testCase.NextLine);
    EXPECT_EQ(next->GetCharacter(), testCase.NextCharacter);
  }
}

TEST(TextLexer, ReadScriptStopsBeforeTheEndscriptLine)
{
  // With the argument 5, four leading blanks come off each line: "a" loses its whole indent, "b"
  // keeps two of its six blanks. The line end before the script and the one before EndScript are
  // not in the result, and the indent of EndScript is left for Next to return as white space.
  TDSLLexer lexer("\r\n    a\r\n      b\r\n    EndScript\r\nnext");
  EXPECT_EQ(lexer.ReadScript(5), "a\r\n  b");
  EXPECT_TRUE(lexer.Next()->IsKind(K::tkWhiteSpace));
  EXPECT_TRUE(lexer.Next()->IsKind(K::tkEndScript));
}

// Returns the message of a failed load, or "loaded" when none was thrown; the loaded project
// itself is dropped. Exceptions of types not derived from Exception pass through to the test.
std::string LoadError(const std::string& text)
{
  try {
    Load(text);
  } catch (const Exception& error) {
    return error.what();
  }
  return "loaded";
}

// Each error names its line and character, says what was expected and what
// came, and shows the text around the token met, the caret before it.
TEST(TextReader, SyntaxErrorsAreNumberedWithLineAndCharacter)
{
  struct TCase
  {
    std::string Text;
    int Line, Char;
    std::string Message, Window;
  };
  const std::string fileEnds = "The file ends at line ";
  // Positions count from 1 and point at the token met: in "  name x" the name takes characters 3
  // to 6 and the blank 7, so x is at 8. A line end met is shown as CRLF, the end of the input as
  // an empty string. Not every cut text gives the "file ends" message: inside a script block
  // endscript is expected, and after the half word "en" whatever may follow a name. The text
  // before the caret is shortened at its front, so a window may begin in the middle of a word.
  const TCase cases[] = {
    {"", 1, 1, "Expected project but got \"\".", "\u2038"},
    {" project\r\nbegin\r\nend", 3, 4, "Expected project but got \"\".", " project\r\nbegin\r\nend\u2038"},
    {"project\r\n  name = x\r\nend", 2, 3, "Expected begin but got \"name\".", "project\r\n  \u2038name = x\r\nend"},
    {"project\r\nbegin\r\n  name x\r\nend", 3, 8, "Expected = or > or CRLF but got \"x\".",
     "project\r\nbegin\r\n  name \u2038x\r\nend"},
    {"project\r\nbegin\r\n  name =\r\nend", 3, 9, "Expected Text but got \"CRLF\".",
     "project\r\nbegin\r\n  name =\u2038\r\nend"},
    {"project\r\nbegin\r\n  = x\r\nend", 3, 3, "Expected end but got \"=\".", "project\r\nbegin\r\n  \u2038= x\r\nend"},
    {"project\r\nbegin\r\nend x", 3, 5, "Expected CRLF but got \"x\".", "project\r\nbegin\r\nend \u2038x"},
    {"project\r\nbegin\r\n  name >\r\n  x\r\nend", 4, 3, "Expected beginscript but got \"x\".",
     "ject\r\nbegin\r\n  name >\r\n  \u2038x\r\nend"},
    {"project\r\nbegin\r\n  name >\r\n  beginscript\r\n  x", 5, 4, "Expected endscript but got \"\".",
     "ame >\r\n  beginscript\r\n  x\u2038"},
    // The value is "a"; "b" opens an object, which needs its "begin".
    {"project\r\nbegin\r\n  name = a b\r\nend", 4, 1, "Expected begin but got \"end\".",
     "t\r\nbegin\r\n  name = a b\r\n\u2038end"},
    {"project\r\nbegin\r\n  name = x\r\nen", 4, 3, "Expected = or > or CRLF but got \"\".",
     "ect\r\nbegin\r\n  name = x\r\nen\u2038"},
    // A cut file: the innermost object left open is named, wherever the cut falls.
    {"project\r\nbegin\r\n  name = a\r\n  ", 4, 3,
     fileEnds + "4 before the end of the object \"project\" begun at line 2.",
     "ect\r\nbegin\r\n  name = a\r\n  \u2038"},
    {"project\r\nbegin\r\n  target\r\n  begin\r\n    name = Main\r\n", 6, 1,
     fileEnds + "6 before the end of the object \"target\" begun at line 4.", "  begin\r\n    name = Main\r\n\u2038"},
    {"project\r\nbegin\r\n  name = \"step one\"\r\n  notes = \"step two", 4, 20,
     fileEnds + "4 before the end of the object \"project\" begun at line 2.",
     "tep one\"\r\n  notes = \"step two\u2038"},
    {"project\r\nbegin\r\n  name = \"a\" +\r\n    \"b\r\n", 5, 1,
     fileEnds + "5 before the end of the object \"project\" begun at line 2.",
     "\r\n  name = \"a\" +\r\n    \"b\r\n\u2038"},
    {"project\r\nbegin\r\n  name = x", 3, 11, fileEnds + "3 before the end of the object \"project\" begun at line 2.",
     "roject\r\nbegin\r\n  name = x\u2038"},
    {"project\r\nbegin\r\n  target\r\n  begin\r\n  end\r\n", 6, 1,
     fileEnds + "6 before the end of the object \"project\" begun at line 2.",
     "  target\r\n  begin\r\n  end\r\n\u2038"},
  };
  for (const TCase& testCase : cases) {
    SCOPED_TRACE(testCase.Text);
    // The whole message is compared, so a second reported error would fail the case as well.
    EXPECT_EQ(LoadError(testCase.Text),
              "Error parsing project. Errors Reported: Error 1 [" + std::to_string(testCase.Line) + "],[" +
                std::to_string(testCase.Char) + "] [Expression Error]: " + testCase.Message + " [" + testCase.Window +
                "]\r\n");
  }
}

// Every cut of a project's file is refused, but for cuts after the project's
// last "end", which read the objects of the whole file: a cut file never
// loads the objects before the cut alone.
TEST(TextReader, EveryCutOfAFileIsRefusedOrReadWhole)
{
  const std::string bytes = Save(ProjectWithEveryKind());
  const TTreeRecord whole = RecordProject(Load(bytes));
  // Finds the start of the last "end"; from three bytes further on, a cut keeps the whole word and
  // loses just what follows it.
  const std::size_t lastEnd = bytes.rfind("end");
  // Each cut is parsed from the start, so the time grows with the square of the file's length;
  // keep the saved project small.
  for (std::size_t cut = 3; cut < bytes.size(); ++cut) {
    const std::string message = LoadError(bytes.substr(0, cut));
    if (cut >= lastEnd + 3) {
      EXPECT_EQ(message, "loaded") << "cut at " << cut;
      // Loads the text a second time, because LoadError keeps no project. If the first load
      // failed, this one throws too and ends the test.
      EXPECT_EQ(RecordProject(Load(bytes.substr(0, cut))), whole) << "cut at " << cut;
    } else {
      EXPECT_TRUE(message.starts_with("Error parsing project. Errors Reported: Error 1 ["))
        << "cut at " << cut << ": " << message;
    }
  }
}

namespace {

// What makes each action's text long.
const std::string Filler(200, '.');

// A project of many actions, every one with text beyond ASCII and a script
// block, and what comes after them: text ends the action list.
std::string ManyActionsProject(int count, const std::string& tail)
{
  // Opens seven lines, which LinesBeforeActions has to match.
  std::string text = "project\r\nbegin\r\n  target\r\n  begin\r\n    name = Main\r\n    rootaction\r\n    begin\r\n";
  for (int index = 0; index < count; ++index) {
    const std::string number = std::to_string(index);
    // Each action adds eight lines, from its class name to its "end", as LinesPerAction says. The
    // index in both values makes every action distinct, so a mixed-up or repeated one is noticed.
    text += "      test.kinds\r\n      begin\r\n        text = \"Zählung € " + number + Filler +
      "\"\r\n        code >\r\n          beginscript\r\n            línea " + number +
      "\r\n          endscript\r\n      end\r\n";
  }
  return text + tail;
}

// Both counts describe the text ManyActionsProject builds and must change with it, since the
// expected error line is computed from them.
constexpr int LinesBeforeActions = 7;
constexpr int LinesPerAction = 8;

// Puts the byte order mark FF FE first and then each unit with its low byte before its high byte.
// Shifting instead of copying memory gives little-endian output on any host.
std::string Utf16File(const std::string& text)
{
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : Platform::Utf8ToUtf16(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

} // namespace

// A project of megabytes, which the reader lets go of behind the parse,
// reads into the same objects and reports the same error texts and lines
// as a short one, from UTF-8 and UTF-16 files alike.
TEST(TextReader, AProjectOfMegabytesReadsAsAShortOne)
{
  constexpr int Count = 12000; // about 4.4 MB
  const std::string goodTail = "    end\r\n  end\r\nend\r\n";
  // The third line of this extra action lacks its equals sign. It has 8 blanks, "text" in
  // characters 9 to 12 and a blank at 13, so the error is at x, character 14.
  const std::string badTail = "      test.kinds\r\n      begin\r\n        text x\r\n      end\r\n" + goodTail;
  // For 1 action this gives 7 + 8 + 3 = 18, for 12000 actions 7 + 96000 + 3 = 96010.
  const auto errorLine = [](int count) { return LinesBeforeActions + LinesPerAction * count + 3; };
  std::string shortError = LoadError(ManyActionsProject(1, badTail));
  const std::string shortLine = "[" + std::to_string(errorLine(1)) + "],[14]";
  ASSERT_NE(shortError.find(shortLine), std::string::npos) << shortError;
  // The long project's error must equal the short one's but for the line number, the window of
  // text included, as both share the same tail. The replacement is made in shortError itself, so
  // it no longer holds the short message afterwards.
  const std::string longError =
    shortError.replace(shortError.find(shortLine), shortLine.size(), "[" + std::to_string(errorLine(Count)) + "],[14]");

  for (const bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
    const auto file = [utf16](const std::string& text) { return utf16 ? Utf16File(text) : text; };
    const IZBProjectPtr project = Load(file(ManyActionsProject(Count, goodTail)));
    const IZBActionPtr root = project->GetActionLists()->GetListByName("Main")->GetRootAction();
    ASSERT_EQ(root->GetChildActionCount(), Count);
    // Mismatches are counted and checked once, so a general failure gives one message instead of
    // thousands.
    int wrong = 0;
    for (int index = 0; index < Count; ++index) {
      const auto kinds = std::dynamic_pointer_cast<TKindsAction>(root->GetChildAction(index));
      const std::string number = std::to_string(index);
      // The indent of the script block is gone from Code, while the line end after its last line
      // stays.
      if (!kinds || kinds->Text != "Zählung € " + number + Filler || kinds->Code != "línea " + number + "\r\n")
        ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(LoadError(file(ManyActionsProject(Count, badTail))), longError);
  }
}

TEST(TextReader, AcceptsWhatTheFormatAllowsBeyondTheWritersOwnLayout)
{
  // Departs from the other texts in several ways at once: LF line ends, keywords and property
  // names in mixed case, joined strings with no blank before the plus or an empty line after it,
  // an unknown property, blanks after an "end", a property after the script block, and no line end
  // at the close.
  const std::string text = "PROJECT\n"
                           "Begin\n"
                           "  NAME = \"one\"+\n"
                           "     \"two\" +\n"
                           "\n"
                           "     \"three\"\n"
                           "  unknownproperty = ignored\n"
                           "  TARGET\n"
                           "  begin\n"
                           "    name = Main\n"
                           "    rootaction\n"
                           "    begin\n"
                           "      test.kinds\n"
                           "      begin\n"
                           "        shade = shNone\n"
                           "        ratio = -INF\n"
                           "        code >\n"
                           "          beginscript\n"
                           "            a\n"
                           "               b\n"
                           "          endscript\n"
                           "        text = last\n"
                           "      END\n"
                           "    end  \n"
                           "  end\n"
                           "end";
  const IZBProjectPtr project = Load(text);
  // Strings joined by a plus become lines of one value, with CRLF between them whatever line ends
  // the file uses.
  EXPECT_EQ(project->GetName(), "one\r\ntwo\r\nthree");
  const auto list = project->GetActionLists()->GetListByName("Main");
  ASSERT_TRUE(list);
  const auto kinds = std::dynamic_pointer_cast<TKindsAction>(list->GetRootAction()->GetChildAction(0));
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->Shade, TShade::shNone);
  EXPECT_EQ(kinds->Ratio, -std::numeric_limits<double>::infinity());
  // The first script line has 12 blanks and the second 15; 12 come off both, which leaves three
  // before b. The LF line ends come back as CRLF.
  EXPECT_EQ(kinds->Code, "a\r\n   b\r\n");
  EXPECT_EQ(kinds->Text, "last");
}

// Property names match whatever their case, a capital anywhere in a long
// name included (names are checked eight bytes at a time).
TEST(TextReader, PropertyNamesMatchInAnyCase)
{
  struct Case
  {
    std::string Name;
    // Tells which property to look at: Text when true, the description when false.
    bool IsText;
  };
  // "description" has 11 letters, more than one step of eight: "descRiption" has its capital among
  // the first eight, "descriptioN" in the three left over. "tExt" is shorter than a single step.
  const std::vector<Case> cases = {{"description", false}, {"DESCRIPTION", false}, {"Description", false},
                                   {"descriptioN", false}, {"descRiption", false}, {"tExt", true}};
  for (const auto& [name, isText] : cases) {
    SCOPED_TRACE(name);
    const std::string text = "project\r\nbegin\r\n  target\r\n  begin\r\n    name = Main\r\n    rootaction\r\n"
                             "    begin\r\n      test.kinds\r\n      begin\r\n        " +
      name + " = \"set by name\"\r\n      end\r\n    end\r\n  end\r\nend";
    const IZBProjectPtr project = Load(text);
    const auto list = project->GetActionLists()->GetListByName("Main");
    ASSERT_TRUE(list);
    const auto kinds = std::dynamic_pointer_cast<TKindsAction>(list->GetRootAction()->GetChildAction(0));
    ASSERT_TRUE(kinds);
    EXPECT_EQ(isText ? kinds->Text : kinds->GetDescription(), "set by name");
  }
}

// The parse remembers each spelling of a class name it meets: every object
// keeps the spelling it was read under, each spelling finds the class, and
// each object of an unregistered class is skipped with a warning of its own.
TEST(TextReader, EachObjectKeepsTheClassNameAsSpelled)
{
  // The first spelling returns at the third place, so a repeated spelling is covered as well as
  // new ones.
  const std::vector<std::string> spellings = {"test.kinds", "TEST.Kinds", "test.kinds", "Test.KINDS"};
  std::string text = "project\r\nbegin\r\n  target\r\n  begin\r\n    name = Main\r\n    rootaction\r\n    begin\r\n";
  for (const std::string& spelling : spellings)
    text += "      " + spelling + "\r\n      begin\r\n        text = " + spelling + "\r\n      end\r\n";
  text += "      no.such\r\n      begin\r\n      end\r\n      NO.Such\r\n      begin\r\n      end\r\n"
          "    end\r\n  end\r\nend";
  RegisterTypes();
  // The test makes its own reader because the warnings are asked of the reader, not of the
  // project.
  const auto reader = TDSLReaderFactory::CreateReader();
  const IZBProjectPtr project = reader->LoadFromStream(*Testing::MemoryStreamOf(text));
  const IZBActionPtr root = project->GetActionLists()->GetListByName("Main")->GetRootAction();
  // Skipped objects leave no child behind, so the count is that of the known spellings.
  ASSERT_EQ(root->GetChildActionCount(), static_cast<int>(spellings.size()));
  for (int index = 0; index < root->GetChildActionCount(); ++index) {
    const auto kinds = std::dynamic_pointer_cast<TKindsAction>(root->GetChildAction(index));
    ASSERT_TRUE(kinds) << index;
    EXPECT_EQ(kinds->Text, spellings[static_cast<std::size_t>(index)]);
    EXPECT_EQ(kinds->OriginalClass(), spellings[static_cast<std::size_t>(index)]);
  }
  const std::vector<std::string> warnings = reader->GetWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  // Both warnings name the class as "no.such", although the second object was spelled "NO.Such".
  for (const auto& [warning, line] : {std::pair(warnings[0], 24), std::pair(warnings[1], 27)})
    EXPECT_EQ(warning,
              "line " + std::to_string(line) +
                ": rootaction: An object of the unregistered class \"no.such\" was skipped with its contents.");
}

TEST(TextReader, AnUnregisteredClassFailsTheLoadWhenTheHookAsks)
{
  // By setting raise, the hook turns the skipping of an unknown class into an exception.
  TSerializationRegistry::SetClassNotFoundProc([](const std::string&, bool& raise) { raise = true; });
  try {
    Load("project\r\nbegin\r\n  no.such.class\r\n  begin\r\n  end\r\nend");
    ADD_FAILURE() << "loaded";
  } catch (const ESerializableClassNotFound& error) {
    EXPECT_STREQ(error.what(), "class : no.such.class not registered");
  }
  // The registry keeps the hook between loads; left in place, it would make the skipping of
  // unregistered classes in other tests throw.
  TSerializationRegistry::SetClassNotFoundProc(nullptr);
}

} // namespace
