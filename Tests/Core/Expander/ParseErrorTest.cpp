#include "ExpanderFixture.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"

using namespace Kavlo;
using ExpanderTest::TExpanderFixture;

namespace {

struct TErrorCase
{
  std::string Text;
  // Every recorded error, joined by "|"; each names what is wrong and shows
  // the previous and current token around a caret in their context.
  std::string Message;
  // The result without raising: what could be parsed, the rest as written.
  std::string Partial;
};

void PrintTo(const TErrorCase& c, std::ostream* os)
{
  *os << c.Text;
}

class ParseErrorTest : public TExpanderFixture, public testing::WithParamInterface<TErrorCase>
{};

TEST_P(ParseErrorTest, RaisesTheErrorsOrGivesWhatWasParsed)
{
  const TErrorCase& c = GetParam();
  try {
    TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidExpressionException& e) {
    EXPECT_EQ(e.Message(), c.Message);
  }
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, false), c.Partial);
}

const std::string E = "[Expression Error]: ";

INSTANTIATE_TEST_SUITE_P(
  Errors, ParseErrorTest,
  testing::Values(
    TErrorCase{"100%", E + "Empty Variable Reference. [100‸%]", "100%"},
    TErrorCase{"a b\r\nc 100%", E + "Empty Variable Reference. [a b\r\nc 100‸%]", "a b\r\nc 100%"},
    TErrorCase{"a b c%UNKNOWN%", E + "Variable\\Object \"UNKNOWN\" does not exist! [a b c%UNKNOWN‸%]", "a b cUNKNOWN"},
    TErrorCase{"50% off", E + "Variable\\Object \" \" does not exist! [50%‸ off]", "50% off"},
    TErrorCase{"%UNKNOWN%", E + "Variable\\Object \"UNKNOWN\" does not exist! [%UNKNOWN‸%]", "UNKNOWN"},
    TErrorCase{"a %UNKNOWN% b", E + "Variable\\Object \"UNKNOWN\" does not exist! [a %UNKNOWN‸% b]", "a UNKNOWN b"},
    // The end of the text has no width: each thing the reference lacks there
    // is reported.
    TErrorCase{"%NAME",
               E + "Expected . or % but got \"EOF\". [%NAME‸]|" + E + "Expected % or . or ( but got \"EOF\". [%NAME‸]",
               "World"},
    TErrorCase{"$(NAME",
               E + "Expected . or ) but got \"EOF\". [$(NAME‸]|" + E + "Expected ) but got \"EOF\". [$(NAME‸]",
               "World"},
    TErrorCase{"Hi %WHO",
               E + "Expected . or % but got \"EOF\". [Hi %WHO‸]|" + E +
                 "Expected % or . or ( but got \"EOF\". [Hi %WHO‸]",
               "Hi WHO"},
    TErrorCase{"$(NAME%", E + "Expected . or ) but got \"%\". [$(NAME‸%]", "NAME"},
    TErrorCase{"%NAME)%", E + "Expected . or % but got \")\". [%NAME‸)%]", "NAME"},
    TErrorCase{"%A B%", E + "Expected . or % but got \" \". [%A‸ B%]", "A"},
    TErrorCase{"%Project%", E + "Expected . but got \"%\". [%Project‸%]", "%Project%"},
    // The parse stops inside the reference: the text after it is kept.
    TErrorCase{"a %Project.NAME x% b", E + "Expected . or % but got \" \". [a %Project.NAME‸ x% b]", "a World b"},
    TErrorCase{"<%S.Length%>", E + "Variable\\Object \"S.Length\" does not exist! [<%S.Length‸%>]", "<S>"},
    TErrorCase{"%S.ToUpper.,%", E + "Expected text but got [,] [%S.ToUpper.‸,%]", "ABCDEF"},
    TErrorCase{"$(S.)", E + "Property \")\" does not exist! [$(S.‸)]", "abcdef"},
    TErrorCase{"$(S.SubString(1 2))", E + "Expected , or ) but got \"2\". [$(S.SubString(1 ‸2))]", "abcdef"},
    TErrorCase{"$(S.SubString(1,",
               E + "Expected ) but got \"EOF\". [$(S.SubString(1,‸]|" + E +
                 "Expected . or ) but got \"EOF\". [$(S.SubString(1,‸]",
               "abcdef"},
    TErrorCase{"$(S.SubString(1,2,",
               E + "Expected ) but got \"EOF\". [$(S.SubString(1,2,‸]|" + E +
                 "Expected . or ) but got \"EOF\". [$(S.SubString(1,2,‸]",
               "ab"},
    TErrorCase{"$(S.SubString[2,",
               E + "Expected ] but got \"EOF\". [$(S.SubString[2,‸]|" + E +
                 "Expected . or ) but got \"EOF\". [$(S.SubString[2,‸]",
               "abcdef"},
    TErrorCase{"$(S.SubString(1.5,2))", E + "Variable\\Object \".\" does not exist! [$(S.SubString(1‸.5,2))]",
               "abcdef"},
    TErrorCase{"$(S.SubString('a\\b', 1))", E + "Unexpected escape character [\\] [$(S.SubString('a‸\\b', 1))]",
               "abcdef"},
    TErrorCase{"$(S.Contains(\"a\\'\"))", E + "Unexpected escape character [\\] [$(S.Contains(\"a‸\\'\"))]", "False"},
    TErrorCase{"$(S.SubString('a\nb', 1))", E + "Unexpected line ending. [$(S.SubString('a‸\nb', 1))]", "abcdef"},
    TErrorCase{"äöü %UNKNOWN% ß", E + "Variable\\Object \"UNKNOWN\" does not exist! [äöü %UNKNOWN‸% ß]",
               "äöü UNKNOWN ß"},
    // The parse ends at the first failed reference: nothing after it is
    // parsed, so nothing after it is reported.
    TErrorCase{"%%%", E + "Empty Variable Reference. [%%‸%]", "%%"},
    TErrorCase{"%A\r\nB%", E + "Expected . or % but got \"CRLF\". [%A‸\r\nB%]", "A\r\nB%"},
    TErrorCase{"%A B% 100%", E + "Expected . or % but got \" \". [%A‸ B% 100%]", "A 100%"},
    TErrorCase{"%UNKNOWN% %A B%", E + "Variable\\Object \"UNKNOWN\" does not exist! [%UNKNOWN‸% %A B%]",
               "UNKNOWN %A B%"},
    TErrorCase{"50% off %UNKNOWN%", E + "Variable\\Object \" \" does not exist! [50%‸ off %UNKNOWN%]",
               "50% off %UNKNOWN%"}));

// Without raising, a reference that fails gives what it can and the text
// after it is kept as written: it is not parsed, so its references stay.
TEST_F(TExpanderFixture, KeepsTheTextAfterAFailedReference)
{
  const struct
  {
    const char* Text;
    const char* Expected;
  } cases[] = {
    {"$(UNKNOWN) and $(S) end", "UNKNOWN and $(S) end"},
    {"%UNKNOWN% and %S% end", "UNKNOWN and %S% end"},
    {"$(UNKNOWN.Length) z %S%", "UNKNOWN z %S%"},
    {"%UNKNOWN% %UNKNOWN2% %N%", "UNKNOWN %UNKNOWN2% %N%"},
    {"$(S.SubString(1.5,2)) x $(S)", "abcdef x $(S)"},
    {"$(S.Contains('a)b' 1)) $(N)", "False $(N)"}, // a ")" inside quotes does not end it
    {"%Project% %S%", "%Project% %S%"},
    {"%S% 50% off %S%", "abcdef 50% off %S%"}, // a reference that does not parse stays as written
    {"%A B%\r\n%S%", "A\r\n%S%"},
    // A reference whose error the parse recovers from is no failed one.
    {"%UNKNOWN%%N% x", "UNKNOWN5 x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, false), c.Expected) << c.Text;
    EXPECT_THROW(TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, true), EInvalidExpressionException)
      << c.Text;
  }

  // However many failed references follow the first, one is reported.
  std::string text;
  for (int i = 0; i < 150; ++i)
    text += "%A B% ";
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, text + "%S%", false), "A " + text.substr(6) + "%S%");
  try {
    TExpressionExpander::ExpandExpression(nullptr, FLocal, text, true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidExpressionException& e) {
    EXPECT_EQ(e.Message().find('|'), std::string::npos) << e.Message();
  }
}

TEST_F(TExpanderFixture, ShowsAWindowOfTheTextAroundTheCaret)
{
  const std::string before(40, 'a');
  const std::string after(40, 'z');
  try {
    TExpressionExpander::ExpandExpression(nullptr, FLocal, before + "%UNKNOWN%" + after, true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidExpressionException& e) {
    // (50 - 7 - 1) / 2 = 21 characters on each side of the two tokens.
    EXPECT_EQ(e.Message(),
              E + "Variable\\Object \"UNKNOWN\" does not exist! [" + std::string(20, 'a') + "%UNKNOWN‸%" +
                std::string(21, 'z') + "]");
  }
}

TEST_F(TExpanderFixture, RefusesReferencesNestedTooDeeply)
{
  const auto nested = [](const std::string& open, const std::string& close, int depth) {
    return ExpanderTest::Nested(open, "x", close, depth);
  };
  for (const auto& [open, close] : {std::pair<std::string, std::string>{"$(S.Contains(", "))"},
                                    std::pair<std::string, std::string>{"%S.Contains(", ")%"}}) {
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, nested(open, close, 100), true), "False");
    const std::string deep = nested(open, close, 20000);
    try {
      TExpressionExpander::ExpandExpression(nullptr, FLocal, deep, true);
      ADD_FAILURE() << "no exception for " << open;
    } catch (const EInvalidExpressionException& e) {
      EXPECT_NE(e.Message().find("References nested too deeply."), std::string::npos) << e.Message();
    }
    // Without raising, what the failed reference gives; it takes the whole text.
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, deep, false), "False");
  }
}

} // namespace
