#include "ExpanderFixture.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.Factory.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

using namespace Kavlo;
using ExpanderTest::TExpanderFixture;
using Testing::Add;
using Testing::NewNamespace;

namespace {

// The text an engine gives for text, raising on a failure.
std::string EngineText(const IExpressionEnginePtr& engine, const std::string& text)
{
  const IDescriptorPtr value = engine->ExpandExpression(text, nullptr, true);
  return value ? value->ToString() : "(nothing)";
}

TEST_F(TExpanderFixture, FactoryNeedsANamespace)
{
  try {
    TExpressionEngineFactory::Create(nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Need a variable namespace");
  }
}

// Each engine expands with what it was made with: its namespace chain, its
// masking and its options; options changed later do not reach it.
TEST_F(TExpanderFixture, FactoryEnginesExpandAsTheyWereMade)
{
  const IExpressionEngineOptionsPtr ignorePercent = TExpressionEngineFactory::CreateOptions();
  EXPECT_FALSE(ignorePercent->GetIgnoreDollarExpressions());
  EXPECT_FALSE(ignorePercent->GetIgnorePercentExpressions());
  ignorePercent->SetIgnorePercentExpressions(true);
  const IExpressionEngineOptionsPtr ignoreDollar = TExpressionEngineFactory::CreateOptions();
  ignoreDollar->SetIgnoreDollarExpressions(true);
  const struct
  {
    IExpressionEngineOptionsPtr Options;
    bool Mask;
    const char* Text;
    const char* Expected;
  } cases[] = {
    {nullptr, false, "%NAME% %N% %PW% $(S.SubString(2,3))", "World 5 secret bcd"},
    {nullptr, true, "%NAME% %PW%", "World *****"},
    {ignorePercent, false, "%NAME% $(NAME) %%", "%NAME% World %%"},
    {ignoreDollar, false, "%NAME% $(NAME)", "World $(NAME)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EngineText(TExpressionEngineFactory::Create(nullptr, FLocal, c.Options, c.Mask), c.Text), c.Expected)
      << c.Text;

  const IExpressionEnginePtr engine = TExpressionEngineFactory::Create(nullptr, FLocal, ignorePercent);
  ignorePercent->SetIgnorePercentExpressions(false);
  EXPECT_EQ(EngineText(engine, "%NAME%"), "%NAME%");
  // A pushed state reads every kind of reference until it is popped.
  engine->PushState();
  EXPECT_EQ(EngineText(engine, "%NAME%"), "World");
  engine->PopState();
  EXPECT_EQ(EngineText(engine, "%NAME%"), "%NAME%");
}

// The namespace a host sets is where references resolve from then on.
TEST_F(TExpanderFixture, FactoryEngineResolvesInTheNamespaceItIsGiven)
{
  const IVariableNameSpacePtr other = NewNamespace("Other", TVariableScope::vtLocal);
  Add(other, "N", TVariableType::btInteger, "7");
  const IExpressionEnginePtr engine = TExpressionEngineFactory::Create(nullptr, FLocal);
  EXPECT_EQ(engine->GetVariableNameSpace(), FLocal);
  EXPECT_EQ(EngineText(engine, "%N%"), "5");
  engine->SetVariableNameSpace(other);
  EXPECT_EQ(engine->GetVariableNameSpace(), other);
  EXPECT_EQ(EngineText(engine, "%N%"), "7");
  EXPECT_EQ(EngineText(engine, "$(N)"), "7");
  IDescriptorPtr value;
  std::string error;
  EXPECT_FALSE(engine->TryExpand("%NAME%", nullptr, value, error));
  EXPECT_NE(error.find("Variable\\Object \"NAME\" does not exist!"), std::string::npos) << error;
}

// Failures: raised as EInvalidExpressionException when asked, otherwise
// the partial value (after a parse error) or none (after an error while
// evaluating); the engine's own guard stops recursion when the host gives
// none.
TEST_F(TExpanderFixture, FactoryEngineRaisesOrGivesWhatItCould)
{
  const IExpressionEnginePtr engine = TExpressionEngineFactory::Create(nullptr, FLocal);
  const struct
  {
    const char* Text;
    const char* Message;
    const char* Partial;
  } cases[] = {
    {"%NOSUCH%", "[Expression Error]: Variable\\Object \"NOSUCH\" does not exist!", "NOSUCH"},
    {"%REC%", "Recursive Variable reference found : REC", nullptr},
  };
  for (const auto& c : cases) {
    try {
      engine->ExpandExpression(c.Text, nullptr, true);
      ADD_FAILURE() << "no exception for " << c.Text;
    } catch (const EInvalidExpressionException& e) {
      EXPECT_TRUE(e.Message().starts_with(c.Message)) << e.Message();
    }
    IDescriptorPtr value;
    std::string error;
    EXPECT_FALSE(engine->TryExpand(c.Text, nullptr, value, error)) << c.Text;
    EXPECT_TRUE(error.starts_with(c.Message)) << error;
    const IDescriptorPtr quiet = engine->ExpandExpression(c.Text, nullptr, false);
    EXPECT_EQ(quiet ? quiet->ToString() : "(nothing)", c.Partial ? c.Partial : "(nothing)") << c.Text;
  }
  // The guard is empty again after a failure: the next expansion succeeds.
  EXPECT_EQ(EngineText(engine, "%A%"), "x5");
}

// A host asks for a variable's value as a reference to it gives it: text
// expanded, other types as themselves, a password masked when the engine
// masks; a value that does not expand raises with its message.
TEST_F(TExpanderFixture, FactoryEngineExpandsAVariableAsAReferenceDoes)
{
  Add(FLocal, "BROKEN", TVariableType::btString, "x %NOSUCH% y");
  const struct
  {
    const char* Name;
    bool Mask;
    const char* Value;
    const char* TypeName;
  } values[] = {
    {"A", false, "x5", "string"},      {"N", false, "5", "integer"},    {"D", false, "2.5", "float"},
    {"PW", false, "secret", "string"}, {"PW", true, "*****", "string"}, {"PCT", false, "50%", "string"},
  };
  for (const auto& c : values) {
    const IExpressionEnginePtr engine = TExpressionEngineFactory::Create(nullptr, FLocal, nullptr, c.Mask);
    const IDescriptorPtr value = engine->ExpandVariable(FLocal->ResolveVariable(c.Name), nullptr);
    ASSERT_TRUE(value) << c.Name;
    EXPECT_EQ(value->ToString(), c.Value) << c.Name;
    EXPECT_EQ(value->GetObjectTypeName(), c.TypeName) << c.Name;
  }

  const IExpressionEnginePtr engine = TExpressionEngineFactory::Create(nullptr, FLocal);
  const struct
  {
    IVariablePtr Variable;
    const char* Message;
  } failures[] = {
    {nullptr, "ExpandVariable needs a variable"},
    {FLocal->ResolveVariable("REC"), "Recursive Variable reference found : REC"},
    {FLocal->ResolveVariable("R1"), "Recursive Variable reference found : R1"},
    {FLocal->ResolveVariable("BROKEN"), "[Expression Error]: Variable\\Object \"NOSUCH\" does not exist!"},
  };
  for (const auto& c : failures) {
    try {
      engine->ExpandVariable(c.Variable, nullptr);
      ADD_FAILURE() << "no exception for " << c.Message;
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().starts_with(c.Message)) << e.Message();
    }
  }
  // Nothing of a failure stays behind: the guard and the variables being
  // read are empty again.
  EXPECT_EQ(engine->ExpandVariable(FLocal->ResolveVariable("A"), nullptr)->ToString(), "x5");
}

} // namespace
