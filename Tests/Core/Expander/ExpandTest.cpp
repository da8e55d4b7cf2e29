#include "ExpanderFixture.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Integer.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Resolver.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Support/Concurrently.h"
#include "Support/ScopedEnvironment.h"

#include <atomic>
#include <functional>
#include <future>
#include <vector>

using namespace Kavlo;
using ExpanderTest::TExpanderFixture;
using Testing::Add;
using Testing::NewNamespace;

namespace {

struct TExpandCase
{
  std::string Text;
  std::string Expected;
};

void PrintTo(const TExpandCase& c, std::ostream* os)
{
  *os << c.Text;
}

class ExpandTest : public TExpanderFixture, public testing::WithParamInterface<TExpandCase>
{};

TEST_P(ExpandTest, ExpandsTheReferences)
{
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, GetParam().Text, true), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
  References, ExpandTest,
  testing::Values(
    // Plain text, escapes and lone dollars.
    TExpandCase{"", ""}, TExpandCase{"no references", "no references"}, TExpandCase{"cost $5 (net)", "cost $5 (net)"},
    TExpandCase{"100%%", "100%"}, TExpandCase{"a%%b", "a%b"}, TExpandCase{"%%%%", "%%"},
    TExpandCase{"$$(NAME)", "$(NAME)"}, TExpandCase{"$$X", "$$X"},
    // Both forms, side by side, in text of any characters.
    TExpandCase{"Hello %NAME%!", "Hello World!"}, TExpandCase{"$(NAME)", "World"},
    TExpandCase{"%NAME%%N%$(NAME)", "World5World"}, TExpandCase{"äö %NAME% ü $(N)€", "äö World ü 5€"},
    TExpandCase{"'%NAME%' \"x\"", "'World' \"x\""}, TExpandCase{"line1\r\n%NAME%\nline3", "line1\r\nWorld\nline3"},
    TExpandCase{"%Project.NAME%", "World"}, TExpandCase{"%project.name%", "World"},
    // "!" takes the value as it is; text values are expanded again otherwise.
    TExpandCase{"%!B%", "x%N%"}, TExpandCase{"%B%", "x5"}, TExpandCase{"<%A%>", "<x5>"}, TExpandCase{"%!REC%", "%REC%"},
    TExpandCase{"%PCT%", "50%"},
    // Member functions, with plain, quoted and referenced parameters.
    TExpandCase{"$(S.ToUpper)", "ABCDEF"}, TExpandCase{"%S.ToUpper%", "ABCDEF"},
    TExpandCase{"$(S.SubString(2,3))", "bcd"}, TExpandCase{"$(S.SubString( 2 , 3 ))", "bcd"},
    TExpandCase{"$(S.SubString('2', \"3\"))", "bcd"}, TExpandCase{"$(S.SubString(2,3).ToUpper)", "BCD"},
    TExpandCase{"$(S.SubString(2,3).Length)", "3"}, TExpandCase{"$(S.SubString(1,%N%))", "abcde"},
    TExpandCase{"$(S.SubString(2,2))-$(S.SubString(5,2))", "bc-ef"}, TExpandCase{"$(S.Contains('c,d'))", "False"},
    TExpandCase{"$(S.Contains('cd'))", "True"}, TExpandCase{"$(S.Contains(c%DE%))", "True"},
    TExpandCase{"$(S.Contains(x%DE%))", "False"}, TExpandCase{"$(PCT.Contains(0%%))", "True"},
    TExpandCase{"$(S.Contains('it''s'))", "False"}, TExpandCase{"$(NAME.Contains('a\\'b'))", "False"},
    TExpandCase{"$(S.Contains(\"\\\"\"))", "False"}, TExpandCase{"$(S.SubString[2,2])", "bc"},
    TExpandCase{"$(S.SubString((2,2))", "bc"}, TExpandCase{"$(S.SubString(2,3,))", "bcd"},
    TExpandCase{"$(S.TrimLeft)", "abcdef"},
    // Numbers: 64-bit integers stay exact, halves round to even.
    TExpandCase{"$(D.Round)", "2"}, TExpandCase{"$(D.Floor)/$(D.Ceil)", "2/3"},
    TExpandCase{"$(BIG.Floor)", "9007199254740993"}, TExpandCase{"%BIG%", "9007199254740993"},
    TExpandCase{"$(N.Round)", "5"}));

TEST_F(TExpanderFixture, KeepsTheTypeOfASingleReference)
{
  Add(FProject, "NI", TVariableType::btString, "%N%");
  const IVariableAntiRecursionPtr guard = TVariableAntiRecursion::Create();
  const auto resolver = std::make_shared<TOstrelResolver>(FLocal, nullptr, false);
  TExpressionEngine engine(nullptr, resolver, FLocal, nullptr, guard, false);
  std::int64_t integer = 0;
  EXPECT_TRUE(TIntegerDescriptor::TryGetValue(engine.ExpandExpression("%N%", guard, true), integer));
  EXPECT_EQ(integer, 5);
  EXPECT_TRUE(TIntegerDescriptor::TryGetValue(engine.ExpandExpression("%NI%", guard, true), integer));
  std::string text;
  EXPECT_TRUE(TTextDescriptor::TryGetValue(engine.ExpandExpression("N=%N%", guard, true), text));
  EXPECT_EQ(text, "N=5");
  EXPECT_TRUE(TTextDescriptor::TryGetValue(engine.ExpandExpression("", guard, true), text));
  EXPECT_EQ(text, "");
  // Members work on the value as the variable holds it, before expansion.
  EXPECT_EQ(engine.ExpandExpression("$(B.SubString(2,1))", guard, true)->ToString(), "%");
}

// The text of an expansion is made without a descriptor for the whole: it
// must be the text of the descriptor an engine gives, current or default.
TEST_F(TExpanderFixture, GivesTheTextOfTheDescriptorOfItsExpansion)
{
  Add(FProject, "NI", TVariableType::btString, "%N%");
  Add(FProject, "DV", TVariableType::btString, "now")->SetDefaultValue("then %NAME%");
  const IVariableAntiRecursionPtr guard = TVariableAntiRecursion::Create();
  const auto resolver = std::make_shared<TOstrelResolver>(FLocal, nullptr, false);
  TExpressionEngine engine(nullptr, resolver, FLocal, nullptr, guard, false);
  for (const std::string text :
       {"100%%", "%%", "$$(", "%NAME%", "%N%", "%NI%", "%A%", "<%A%|%N%>", "%!B%", "$(S.ToUpper)", "%DV%",
        "%DV%-$(S.SubString(2,2))%%", "%NOSUCH%", "$(S.SubString(", "a %NAME% b %%"}) {
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, text, false),
              engine.ExpandExpression(text, guard, false)->ToString())
      << text;
    EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, FLocal, text, false),
              engine.ExpandExpressionDefaults(text, guard, false)->ToString())
      << text;
  }
}

// Plain references take a short way past the parser: names that are also
// members, namespaces or other spellings must still resolve as parsed.
TEST_F(TExpanderFixture, ResolvesPlainNamesAsTheParserDoes)
{
  using enum TVariableType;
  Add(FLocal, "Length", btString, "len");
  Add(FLocal, "Local", btString, "loc");
  Add(FLocal, "ToUpper", btString, "tu");
  Add(FLocal, "Grüße", btString, "hi");
  const std::vector<TExpandCase> cases = {
    {"%Length%", "len"},
    {"$(Length)", "Length"},
    {"$(Length.ToUpper)", "LEN"},
    {"%Local%", "loc"},
    {"$(Local)", "Local"},
    {"%Local.ToUpper%", "tu"},
    {"%s%|$(s)|%S.ToUpper()%|%S.SubString(2,3)%", "abcdef|abcdef|ABCDEF|bcd"},
    // A value member is no member of a variable: the reference fails, and
    // the text after it is not read.
    {"%s%|%S.length%|%S.ToUpper()%", "abcdef|S|%S.ToUpper()%"},
    {"x%!A%y$$$(S)$$(S)%%", "x%B%y$$abcdef$(S)%"},
    {"%S.SubString(2,)%|%S.SubString(,3)%", "abcdef|abcdef"},
    {"%NOPE%-%S%", "NOPE-%S%"},
    {"$(S.NoSuch)-%S%", "S-%S%"},
    {"%Grüße% %S%", "hi abcdef"},
    {"\xff%S%",
     "\xff"
     "abcdef"},
    {std::string("%S%\0%S%", 7), std::string("abcdef\0%S%", 10)},
  };
  for (const TExpandCase& c : cases)
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, false), c.Expected) << c.Text;
}

TEST_F(TExpanderFixture, MasksPasswordsOnlyInSafeExpansion)
{
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "pw=%PW%", true), "pw=secret");
  EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, FLocal, "pw=%PW%", true), "pw=*****");
  EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, FLocal, "$(PW)", true), "*****");
  // A member works on the mask the variable's descriptor holds.
  EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, FLocal, "$(PW.ToUpper)", true), "****");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "$(PW.ToUpper)", true), "SECRET");
}

TEST_F(TExpanderFixture, SafeExpansionHidesTextThatShowsAPassword)
{
  Add(FProject, "HOLDER", TVariableType::btString, "key=%PW%");
  Add(FProject, "CHAIN", TVariableType::btString, "$(HOLDER)");
  Add(FProject, "PLAIN", TVariableType::btString, "visible");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%HOLDER%", true), "key=secret");
  EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, FLocal, "[%HOLDER%|%CHAIN%|%PLAIN%]", true),
            "[*****|*****|visible]");
}

TEST_F(TExpanderFixture, UsesAPasswordAsWritten)
{
  // Expanding it as a text would fail on its "%" and show it in the error.
  Add(FProject, "PIN", TVariableType::btPassword, "50%off$(x");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "[%PIN%]", true), "[50%off$(x]");
  EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, FLocal, "%PIN%", true), "50%off$(x");
  EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, FLocal, "[%PIN%]", true), "[*****]");
}

TEST_F(TExpanderFixture, TakesALiteralValueAsItIsUntilItChanges)
{
  const std::string given = "50% of %NAME% $(N) %%";
  const IVariablePtr text = Add(FProject, "GIVEN", TVariableType::btString, "default %NAME%");
  const IVariablePtr variant = Add(FProject, "ANY", TVariableType::btVariant, "");
  for (const IVariablePtr& variable : {text, variant})
    ValueKeeperOf(*variable)->SetAsLiteralString(given);
  // Through a proxy, as an inner namespace sees an outer variable.
  FLocal->InsertProxyOf(text, TVariableScope::vtLocal);
  const IVariablePtr copy = text->Clone();
  ASSERT_TRUE(ValueKeeperOf(*copy)->GetIsLiteralValue());

  for (const char* reference : {"%GIVEN%", "$(GIVEN)", "%ANY%", "%!GIVEN%"})
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, std::string("[") + reference + "]", true),
              "[" + given + "]")
      << reference;
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "$(GIVEN.ToUpper)", true), "50% OF %NAME% $(N) %%");
  // Defaults are not the value given.
  EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, FLocal, "%GIVEN%", true), "default World");

  // Any other write makes it an ordinary value, expanded again.
  text->SetAsString("%NAME%");
  variant->SetAsVariant(Platform::Variant("%NAME%"));
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%GIVEN% %ANY%", true), "World World");
  ValueKeeperOf(*text)->SetAsLiteralString("%NAME%");
  ValueKeeperOf(*text)->Reset();
  EXPECT_FALSE(ValueKeeperOf(*text)->GetIsLiteralValue());
}

TEST_F(TExpanderFixture, ExpandsDefaultValues)
{
  FProject->GetVariable("NAME")->SetAsString("Changed");
  FProject->GetVariable("N")->SetAsString("7");
  const IVariablePtr greeting = Add(FProject, "GREETING", TVariableType::btString, "Hello %NAME%");
  greeting->SetAsString("Bye");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%NAME% %N% %GREETING%", true), "Changed 7 Bye");
  // Text variables give their expanded default, other kinds their current value.
  EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, FLocal, "%NAME% %N% %GREETING%", true),
            "World 7 Hello World");
  EXPECT_EQ(TExpressionExpander::ExpandExpressionDefault(nullptr, nullptr, "", true), "");
}

TEST_F(TExpanderFixture, IgnoresTheKindOfReferenceTheOptionsName)
{
  const IExpressionExpanderOptionsPtr options = TExpressionExpander::CreateOptions();
  EXPECT_FALSE(options->GetIgnoreDollarExpressions());
  EXPECT_FALSE(options->GetIgnorePercentExpressions());
  options->SetIgnorePercentExpressions(true);
  EXPECT_EQ(TExpressionExpander::ExpandExpressionWithOptions(options, nullptr, FLocal, "%NAME% $(NAME) %%", true),
            "%NAME% World %%");
  options->SetIgnorePercentExpressions(false);
  options->SetIgnoreDollarExpressions(true);
  EXPECT_EQ(TExpressionExpander::ExpandExpressionWithOptions(options, nullptr, FLocal, "%NAME% $(NAME) $$(", true),
            "World $(NAME) $$(");
}

TEST_F(TExpanderFixture, NeedsANamespace)
{
  for (const auto& expand : {&TExpressionExpander::ExpandExpression, &TExpressionExpander::SafeExpandExpression}) {
    try {
      expand(nullptr, nullptr, "%X%", true, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Need a variable namespace");
    }
  }
}

TEST_F(TExpanderFixture, ReportsRecursionOrGivesNothing)
{
  for (const char* text : {"%REC%", "x %R1% y"}) {
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, text, false), "") << text;
    try {
      TExpressionExpander::ExpandExpression(nullptr, FLocal, text, true);
      ADD_FAILURE() << "no exception for " << text;
    } catch (const EInvalidExpressionException& e) {
      const std::string name = std::string(text) == "%REC%" ? "REC" : "R1";
      EXPECT_EQ(e.Message(), "Recursive Variable reference found : " + name);
    }
  }
}

TEST_F(TExpanderFixture, ReportsRecursionThroughMacros)
{
  Add(FProject, "M", TVariableType::btString, "<%M%>", true);
  Add(FProject, "T", TVariableType::btString, "%M2%");
  Add(FProject, "M2", TVariableType::btString, "%T%", true);
  const struct
  {
    const char* Text;
    const char* Message;
  } cases[] = {{"%M%", "Reset variable caught recursive variable reference M"},
               {"%T%", "Recursive Variable reference found : T"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, false), "") << c.Text;
    try {
      TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, true);
      ADD_FAILURE() << "no exception for " << c.Text;
    } catch (const EInvalidExpressionException& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST_F(TExpanderFixture, ReportsAMacroWhoseValueRefersToItself)
{
  // The reset gives "%M%" (and "%M"), which refers to the macro once more.
  Add(FProject, "M", TVariableType::btString, "%%M%%", true);
  Add(FProject, "P", TVariableType::btString, "%%P", true);
  for (const char* text : {"%M%", "a %M% b", "$(M)", "%P%"}) {
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, text, false), "") << text;
    EXPECT_THROW(TExpressionExpander::ExpandExpression(nullptr, FLocal, text, true), EInvalidExpressionException)
      << text;
  }
}

TEST_F(TExpanderFixture, RefusesVariableChainsTooDeepForTheStack)
{
  // V0 reads V1, V1 reads V2, ... : each link expands inside the one before.
  constexpr int count = 5000;
  for (int i = 0; i < count; ++i)
    Add(FProject, "V" + std::to_string(i), TVariableType::btString,
        i + 1 < count ? "%V" + std::to_string(i + 1) + "%" : std::string("end"));
  // 300 links fit the stack of every build, instrumented ones included.
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%V4700%", true), "end");
  EXPECT_THROW(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%V0%", true), Exception);
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%V0%", false), "");

  // A thread with a small stack ends a chain that would exhaust it with the
  // same error.
  const std::string outcome = ExpanderTest::ExpandOnThread(FLocal, "%V4700%", 512 * 1024);
  EXPECT_EQ(outcome.rfind("raised: Variable references are nested too deep for the stack : ", 0), 0u) << outcome;
}

TEST_F(TExpanderFixture, RefusesNestingInVariablesTooDeepForTheStack)
{
  // W0 nests 99 references deep down to W1, which does the same down to W2,
  // ...: the values expand inside each other, each nesting deeper.
  constexpr int count = 50;
  for (int i = 0; i < count; ++i)
    Add(FProject, "W" + std::to_string(i), TVariableType::btString,
        i + 1 < count ? ExpanderTest::Nested("$(S.Contains(", "%W" + std::to_string(i + 1) + "%", "))", 99)
                      : std::string("end"));
  const std::string outcome = ExpanderTest::ExpandOnThread(FLocal, "%W0%", 1024 * 1024);
  EXPECT_EQ(outcome.rfind("raised: ", 0), 0u) << outcome;
  EXPECT_NE(outcome.find("nested too deep"), std::string::npos) << outcome;
}

TEST_F(TExpanderFixture, EvaluatesLongMemberChains)
{
  // Each member works on the value of the one before: 30,000 of them are
  // far more than the stack holds frames for, and than quadratic time allows.
  constexpr int members = 30000;
  std::string chain;
  for (int i = 0; i < members; ++i)
    chain += i % 2 == 0 ? ".ToUpper" : ".Trim";
  Add(FProject, "CHAIN", TVariableType::btString, "$(S.SubString(2,3)" + chain + ")");
  const struct
  {
    std::string Text;
    std::string Expected;
  } cases[] = {
    {"$(S" + chain + ")", "ABCDEF"},
    {"%S" + chain + "%", "ABCDEF"},
    {"<$(S.SubString(2,3)" + chain + ".ToLower)>", "<bcd>"},
    {"$(S" + chain + ".Length)", "6"},
    {"%CHAIN%", "BCD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, true), c.Expected) << c.Text.substr(0, 40);
    EXPECT_EQ(TExpressionExpander::SafeExpandExpression(nullptr, FLocal, c.Text, true), c.Expected)
      << c.Text.substr(0, 40);
  }

  // A chain after a name that is no variable is tried, part by part, as a
  // variable's dotted name, and ends in the error about the whole name.
  const std::string unknown = "$(NOSUCH" + chain + ")";
  try {
    TExpressionExpander::ExpandExpression(nullptr, FLocal, unknown, true);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidExpressionException& e) {
    EXPECT_EQ(e.Message().rfind("[Expression Error]: Variable\\Object \"NOSUCH.ToUpper.Trim", 0), 0u)
      << e.Message().substr(0, 100);
  }
  // Without raising, the name as for any unknown variable.
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, unknown, false), "NOSUCH");
}

TEST_F(TExpanderFixture, KeepsAnInvalidReferenceAsWritten)
{
  // "%Project%" names a namespace without a variable of it; the text after
  // it is expanded on its own.
  const struct
  {
    const char* Text;
    const char* Expected;
  } cases[] = {{"%Project%", "%Project%"}, {"a %Project% b", "a %Project% b"}, {"%Project%%NAME%", "%Project%World"}};
  for (const auto& c : cases)
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, c.Text, false), c.Expected) << c.Text;
}

TEST_F(TExpanderFixture, PassesTheCallersGuardOn)
{
  const IVariableAntiRecursionPtr guard = TVariableAntiRecursion::Create();
  ASSERT_TRUE(guard->TryPushVariable("project.name"));
  try {
    TExpressionExpander::ExpandExpression(nullptr, FLocal, "%NAME%", true, guard);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidExpressionException& e) {
    EXPECT_EQ(e.Message(), "Recursive Variable reference found : NAME");
  }
  EXPECT_TRUE(guard->TryPopVariable("project.name"));
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%NAME%", true, guard), "World");
}

// What a text expands to follows every change between two expansions of it:
// values, variables that override, the namespace chain and the options.
TEST_F(TExpanderFixture, ExpandsTheSameTextAfreshAfterEveryChange)
{
  const std::string text = "%V%|$(V)|$(V.ToUpper)|$(V.SubString(1,2))";
  const IVariablePtr value = Add(FProject, "V", TVariableType::btString, "ab");
  const IVariableNameSpacePtr other = NewNamespace("Other", TVariableScope::vtProject);
  Add(other, "V", TVariableType::btString, "other");
  const IExpressionExpanderOptionsPtr noPercents = TExpressionExpander::CreateOptions();
  noPercents->SetIgnorePercentExpressions(true);
  const struct
  {
    std::function<void()> Change;
    std::string Expected;
  } steps[] = {
    {[] {}, "ab|ab|AB|ab"},
    {[&] { value->SetAsString("xyz"); }, "xyz|xyz|XYZ|xy"},
    {[&] { Add(FLocal, "V", TVariableType::btString, "local"); }, "local|local|LOCAL|lo"},
    {[&] { FLocal->RemoveVariable("V"); }, "xyz|xyz|XYZ|xy"},
    {[&] { FLocal->SetParentNamespace(other); }, "other|other|OTHER|ot"},
  };
  for (const auto& step : steps) {
    step.Change();
    EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, text, true), step.Expected);
  }
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%V%|$(V)", true), "other|other");
  EXPECT_EQ(TExpressionExpander::ExpandExpressionWithOptions(noPercents, nullptr, FLocal, "%V%|$(V)", true),
            "%V%|other");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, FLocal, "%V%|$(V)", true), "other|other");
}

// A thread reuses the parts of one expansion for the next: nothing of one
// expansion (a failure, its namespace, masking, options, the caller's guard)
// shows in the next, and nothing it named stays alive after it.
TEST_F(TExpanderFixture, StartsEveryExpansionAfresh)
{
  const IVariableNameSpacePtr other = NewNamespace("Other", TVariableScope::vtProject);
  Add(other, "NAME", TVariableType::btString, "Other");
  const IExpressionExpanderOptionsPtr noPercents = TExpressionExpander::CreateOptions();
  noPercents->SetIgnorePercentExpressions(true);
  const IVariableAntiRecursionPtr callersGuard = TVariableAntiRecursion::Create();
  ASSERT_TRUE(callersGuard->TryPushVariable("project.name"));
  const auto current = [&](const IVariableNameSpacePtr& nameSpace, const std::string& text) {
    return TExpressionExpander::ExpandExpression(nullptr, nameSpace, text, false);
  };
  const struct
  {
    std::function<std::string()> Expand;
    std::string Expected;
  } steps[] = {
    {[&] { return current(FLocal, "%REC% %NAME%"); }, ""},
    {[&] { return current(FLocal, "%NAME% $(PW)"); }, "World secret"},
    {[&] { return current(other, "%NAME%"); }, "Other"},
    {[&] { return TExpressionExpander::SafeExpandExpression(nullptr, FLocal, "%PW%", false); }, "*****"},
    {[&] { return current(FLocal, "%PW%"); }, "secret"},
    {[&] { return TExpressionExpander::ExpandExpressionWithOptions(noPercents, nullptr, FLocal, "%NAME%", false); },
     "%NAME%"},
    {[&] { return current(FLocal, "%NAME%"); }, "World"},
    {[&] { return TExpressionExpander::ExpandExpression(nullptr, FLocal, "%NAME%", false, callersGuard); }, ""},
    {[&] { return current(FLocal, "$(NAME)"); }, "World"},
    {[&] { return TExpressionExpander::ExpandExpressionDefault(nullptr, FLocal, "%NAME%", false); }, "World"},
  };
  for (std::size_t index = 0; index < std::size(steps); ++index)
    EXPECT_EQ(steps[index].Expand(), steps[index].Expected) << "step " << index;

  std::weak_ptr<IVariableNameSpace> ended;
  {
    const IVariableNameSpacePtr temporary = NewNamespace("Temporary", TVariableScope::vtProject);
    Add(temporary, "T", TVariableType::btString, "t");
    EXPECT_EQ(current(temporary, "%T%/$(T.ToUpper)"), "t/T");
    ended = temporary;
  }
  EXPECT_TRUE(ended.expired());
}

// A thread remembers what the names of a text resolved to: after every change
// to what a name stands for or how its value is read, the text expands as it
// does on a thread that never saw it.
TEST_F(TExpanderFixture, ExpandsAsAFreshThreadDoesAfterEveryDefinitionChange)
{
  using enum TVariableType;
  // Each text on its own: a text with a reference that needs the parser goes
  // to the parser as a whole.
  const std::vector<std::string> texts = {"%V%", "$(V)", "$(V.ToUpper)", "$(Round)", "%Round.ToUpper%"};
  const IVariablePtr value = Add(FProject, "V", btString, "ab");
  const IVariablePtr round = Add(FProject, "Round", btString, "r");
  IVariableNameSpacePtr other = NewNamespace("Other", TVariableScope::vtProject);
  // Kept, so that a variable taken out of its namespace still exists.
  const IVariablePtr otherValue = Add(other, "V", btString, "other");
  IVariablePtr localRound;
  Testing::TScopedEnvironment environment;
  environment.Set("V", "env");
  const auto expand = [&] {
    std::string expanded;
    for (const std::string& text : texts)
      expanded += (expanded.empty() ? "" : "|") + TExpressionExpander::ExpandExpression(nullptr, FLocal, text, false);
    return expanded;
  };
  const struct
  {
    const char* Change;
    std::function<void()> Make;
    std::string Expected;
  } steps[] = {
    {"none", [] {}, "ab|ab|AB|r|R"},
    {"a variable's type", [&] { round->SetVariableType(btDouble); }, "ab|ab|AB|Round|0"},
    {"a variable's format", [&] { value->SetFormatString("[%s]"); }, "[ab]|[ab]|[AB]|Round|0"},
    {"a variable's environment flag", [&] { value->SetMakeEnv(true); }, "env|env|ENV|Round|0"},
    {"a variable's macro flag",
     [&] {
       value->SetMakeEnv(false);
       value->SetDefaultValue("m%N%");
       value->SetIsMacro(true);
     },
     "m5|m5|M5|Round|0"},
    {"a namespace's name", [&] { FLocal->SetName("V"); }, "m5|V|ToUpper|Round|0"},
    {"a variable added", [&] { localRound = Add(FLocal, "Round", btString, "local"); }, "m5|V|ToUpper|local|LOCAL"},
    {"a variable removed", [&] { FLocal->RemoveVariable("Round"); }, "m5|V|ToUpper|Round|0"},
    {"a variable added back", [&] { FLocal->AddVariable(localRound); }, "m5|V|ToUpper|local|LOCAL"},
    {"the outer namespace", [&] { FLocal->SetParentNamespace(other); }, "other|V|ToUpper|local|LOCAL"},
    {"a namespace cleared", [&] { other->Clear(); }, "%V%|$(V)|ToUpper|local|LOCAL"},
    {"a namespace ended and another made",
     [&] {
       other.reset();
       other = NewNamespace("Other", TVariableScope::vtProject);
       Add(other, "V", btString, "new");
       FLocal->SetParentNamespace(other);
     },
     "new|V|ToUpper|local|LOCAL"},
  };
  for (const auto& step : steps) {
    step.Make();
    const std::string fresh = std::async(std::launch::async, expand).get();
    EXPECT_EQ(expand(), fresh) << step.Change;
    EXPECT_EQ(fresh, step.Expected) << step.Change;
  }
}

// A namespace made where one ended (as the allocator likes to) has variables
// of its own, whatever a thread remembered for the one that ended.
TEST_F(TExpanderFixture, ResolvesAfreshInANamespaceMadeWhereOneEnded)
{
  // Made apart from their control blocks, so that their memory is free again
  // as soon as they end.
  std::shared_ptr<TVariableNamespace> ended(new TVariableNamespace);
  const IVariablePtr kept = Add(ended, "V", TVariableType::btString, "ended");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, ended, "<%V%>", false), "<ended>");
  ended.reset();
  const std::shared_ptr<TVariableNamespace> made(new TVariableNamespace);
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, made, "<%V%>", false), "<V>");
}

TEST_F(TExpanderFixture, ExpandsOnSeveralThreadsAtOnce)
{
  std::vector<std::future<bool>> results;
  for (int thread = 0; thread < 4; ++thread)
    results.push_back(std::async(std::launch::async, [this] {
      for (int round = 0; round < 200; ++round)
        if (TExpressionExpander::ExpandExpression(nullptr, FLocal, "%NAME%-$(S.SubString(2,2))-%A%", true) !=
            "World-bc-x5")
          return false;
      return true;
    }));
  for (std::future<bool>& result : results)
    EXPECT_TRUE(result.get());
}

// Threads that expand while another adds and removes a variable that
// overrides: each sees the last change once it is made.
TEST_F(TExpanderFixture, FollowsChangesMadeOnOtherThreads)
{
  const IVariablePtr local = TVariableFactory::Create();
  local->SetName("NAME");
  local->SetVariableType(TVariableType::btString);
  local->SetAsString("Local");
  std::atomic<bool> done = false;
  std::vector<std::string> last(3);
  std::vector<std::function<void()>> tasks;
  for (std::string& seen : last)
    tasks.push_back([&] {
      while (!done.load()) {
        const std::string expanded = TExpressionExpander::ExpandExpression(nullptr, FLocal, "%NAME%-$(NAME)", true);
        if (expanded != "World-World" && expanded != "Local-Local" && expanded != "World-Local" &&
            expanded != "Local-World")
          throw Exception("unexpected: " + expanded);
      }
      seen = TExpressionExpander::ExpandExpression(nullptr, FLocal, "%NAME%-$(NAME)", true);
    });
  tasks.push_back([&] {
    for (int round = 0; round < 2000; ++round) {
      FLocal->AddVariable(local);
      FLocal->RemoveVariable("NAME");
    }
    FLocal->AddVariable(local);
    done = true;
  });
  Testing::RunConcurrently(tasks);
  for (const std::string& seen : last)
    EXPECT_EQ(seen, "Local-Local");
}

TEST(AntiRecursionTest, RefusesAKeyTwiceAndPopsOnlyTheTop)
{
  const IVariableAntiRecursionPtr guard = TVariableAntiRecursion::Create();
  EXPECT_TRUE(guard->TryPushVariable("a"));
  EXPECT_FALSE(guard->TryPushVariable("a"));
  EXPECT_TRUE(guard->TryPushVariable("A"));
  EXPECT_TRUE(guard->TryPushVariable("b"));
  EXPECT_FALSE(guard->TryPopVariable("a"));
  EXPECT_TRUE(guard->TryPopVariable("b"));
  EXPECT_TRUE(guard->TryPopVariable("A"));
  EXPECT_TRUE(guard->TryPopVariable("a"));
  EXPECT_FALSE(guard->TryPopVariable("a"));
  // Keys popped are gone, whatever was pushed before.
  EXPECT_TRUE(guard->TryPushVariable("project.a_long_variable_name"));
  EXPECT_FALSE(guard->TryPopVariable("b"));
  EXPECT_TRUE(guard->TryPushVariable("b"));
  EXPECT_TRUE(guard->TryPopVariable("b"));
  EXPECT_TRUE(guard->TryPopVariable("project.a_long_variable_name"));
  EXPECT_FALSE(guard->TryPopVariable("A"));
}

TEST_F(TExpanderFixture, VariablesExpandTheirDefaultsThroughTheExpander)
{
  const IVariableNameSpacePtr build = NewNamespace("Build", TVariableScope::vtLocal, FProject);
  const IVariablePtr path = Add(build, "OUT", TVariableType::btString, "$(NAME)/%N%/$(S.SubString(1,2))");
  const IVariablePtr macro = Add(build, "NOW", TVariableType::btString, "%NAME%-%N%", true);
  build->ResetVariables(dynamic_cast<TVariableNamespace&>(*build).ExpandExpressionFunc(), nullptr, true, {}, true);
  EXPECT_EQ(path->GetAsString(), "World/5/ab");
  EXPECT_EQ(macro->GetAsString(), "World-5");
  FProject->GetVariable("N")->SetAsString("6");
  EXPECT_EQ(macro->GetAsString(), "World-6");
}

void ResetAll(const IVariableNameSpacePtr& nameSpace)
{
  nameSpace->ResetVariables(dynamic_cast<TVariableNamespace&>(*nameSpace).ExpandExpressionFunc(), nullptr, true, {},
                            false);
}

TEST_F(TExpanderFixture, ADefaultIsResetAfterWhatItReadsThroughAMemberOrANamespace)
{
  // Each default is read by a variable whose name sorts before S.
  const struct
  {
    const char* Default;
    const char* Expected;
  } cases[] = {
    {"$(S.ToUpper)", "SEE"},
    {"%S.ToUpper%", "SEE"},
    {"[%Project.S%]", "[see]"},
    {"$(Project.S.ToUpper)-$(T.ToLower)", "SEE-see!"},
  };
  for (const auto& row : cases) {
    const IVariableNameSpacePtr project = NewNamespace("Project", TVariableScope::vtProject, nullptr);
    Add(project, "A", TVariableType::btString, row.Default);
    Add(project, "S", TVariableType::btString, "see");
    Add(project, "T", TVariableType::btString, "$(S)!");
    // Values a run left, which the reset replaces.
    for (const char* name : {"S", "T"})
      project->GetVariable(name)->SetAsString("old");
    ResetAll(project);
    EXPECT_EQ(project->GetVariableValue("A").AsString(), row.Expected) << row.Default;
  }

  const IVariableNameSpacePtr circle = NewNamespace("Project", TVariableScope::vtProject, nullptr);
  Add(circle, "A", TVariableType::btString, "$(B.ToUpper)");
  Add(circle, "B", TVariableType::btString, "[%Project.A%]");
  EXPECT_THROW(ResetAll(circle), EZBVariableRecursionException);
}

// Macros that each read the next: a cost that grew with every link more
// than once over would never let a thousand links end.
TEST_F(TExpanderFixture, ALongMacroChainResetsAndReadsAndOnlyACircleFails)
{
  const IVariableNameSpacePtr project = NewNamespace("Project", TVariableScope::vtProject, nullptr);
  // Instrumented builds take several times the stack a link takes, so there
  // the stack guard would end a chain of 1,000 early; a cost that doubled
  // with each link would not end with either length.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr int count = 300;
#else
  constexpr int count = 1000;
#endif
  for (int i = 0; i < count; ++i)
    Add(project, "M" + std::to_string(i), TVariableType::btString,
        i + 1 < count ? (i % 2 ? "$(M" : "%M") + std::to_string(i + 1) + (i % 2 ? ")" : "%") : "end", true);
  ResetAll(project);
  EXPECT_EQ(project->GetVariableValue("M0").AsString(), "end");
  EXPECT_EQ(TExpressionExpander::ExpandExpression(nullptr, project, "[%M0%] [$(M1.ToUpper)]", true), "[end] [END]");

  const IVariableNameSpacePtr circle = NewNamespace("Project", TVariableScope::vtProject, nullptr);
  for (int i = 0; i < 16; ++i)
    Add(circle, "M" + std::to_string(i), TVariableType::btString, "%M" + std::to_string((i + 1) % 16) + "%", true);
  EXPECT_THROW(ResetAll(circle), EZBVariableRecursionException);
  EXPECT_THROW(TExpressionExpander::ExpandExpression(nullptr, circle, "%M0%", true), Exception);
}

} // namespace
