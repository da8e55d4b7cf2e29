#include "Core/Stepping/ProjectRunSupport.h"

#include <gtest/gtest.h>

namespace ProjectRunTest {
namespace {

class JavaScriptProjectRun : public ProjectHostFixture<>
{
protected:
  static void Attach(const IZBActionPtr& action, const std::string& name, const std::string& text)
  {
    const IZBActionScriptPtr script = std::dynamic_pointer_cast<TZBAction>(action)->AddScript(name);
    script->SetScriptLanguage("JavaScript");
    script->SetScript(text);
  }
};

TEST_F(JavaScriptProjectRun, ConditionsAndActionScriptsRunInJavaScript)
{
  const ITargetPtr main = Lists()->GetStartActionList();
  Project()->GetVariables()->AddVariable("SEEN", "", TVariableType::btString, "", "", false, false, false, "", "");
  const auto first = Append(main, "first ");
  Attach(first, "Condition", "ZBVariables.ORDER == ''");
  Attach(first, "BeforeAction", "ZBVariables.SEEN = 'before:' + ZBVariables.ORDER.length;");
  Attach(Append(main, "skipped "), "Condition", "ZBVariables.ORDER.indexOf('first') < 0");
  Attach(Append(main, "last "), "Condition", "ZBVariables.ORDER.split(' ').length == 2");

  RunToEnd();

  EXPECT_TRUE(Runner.GetRunResult());
  EXPECT_EQ(Order(), "first last ");
  EXPECT_EQ(Variable("SEEN"), "before:0");
}

} // namespace
} // namespace ProjectRunTest
