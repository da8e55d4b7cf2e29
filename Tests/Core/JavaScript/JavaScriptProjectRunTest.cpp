#include "Core/Stepping/ProjectRunSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The sample project javascript.qvp5, loaded into a real application
// instance and run by a project runner. Its JavaScript global script
// defines Tag(text) = "<text>" and Sum(first, last). Its lists:
//   Default  "first" (its before script appends Tag("before") to ORDER),
//            "skipped" (condition RUNS > 0), "guarded" (condition: ORDER
//            holds "first" and RUNS is 0; its after script adds 1 to 3 to
//            RUNS in a loop and appends Tag(RUNS) to ORDER), "vetoed" (its
//            before script records the in-out SkipAction in VETO and sets
//            it when RUNS is 6), a parallel group of three actions whose
//            before scripts each write Tag(Sum(...)) of a third of 1..60000
//            to SUM1..SUM3 before the action appends 1..3 to it, and "last"
//            (condition: the three sums are right);
//   Broken   "failing" (its before script reads a member of undefined on
//            its line 2).
// Each action of ORDER appends its name to it.
class JavaScriptSampleProjectRun : public ProjectHostFixture<>
{
protected:
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    LoadSample("javascript.qvp5");
  }
};

TEST_F(JavaScriptSampleProjectRun, ScriptsConditionsInOutParametersAndAParallelGroupRun)
{
  EXPECT_TRUE(RunList("Default"));
  EXPECT_EQ(Order(), "<before> first guarded <6> last");
  EXPECT_EQ(Variable("RUNS"), "6");
  EXPECT_EQ(Variable("VETO"), "SkipAction was false");
  const std::vector<std::string> sums{Variable("SUM1"), Variable("SUM2"), Variable("SUM3")};
  EXPECT_EQ(sums, (std::vector<std::string>{"<200010000>1", "<600010000>2", "<1000010000>3"}));
  for (const std::string line : {"Action Skipped because Condition evaluated to False", "Condition evaluated to True"})
    EXPECT_TRUE(HasActionLine(line)) << line;
}

TEST_F(JavaScriptSampleProjectRun, AScriptErrorFailsTheActionNamingItsLine)
{
  EXPECT_FALSE(RunList("Broken"));
  EXPECT_EQ(Order(), "");
  // Lines of the script's own text; the interpreter reports no column.
  const std::vector<std::string> expected{
    "Error Executing script : BeforeAction", "runtime error\nTypeError: cannot read property 'length' of undefined",
    "Line: 2", "Error in BeforeScript : JavaScript, This Action did not execute."};
  EXPECT_EQ(ActionLines(), expected);
}

} // namespace
} // namespace ProjectRunTest
