#include "Core/Stepping/ProjectRunSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ProjectRunTest;

// The sample project python.qvp5, loaded into a real application instance
// and run by a project runner. Its Python global script defines
// Tag(text) = "<text>". Its lists:
//   Default  "first" (its before script appends Tag("before") to ORDER),
//            "skipped" (condition RUNS > 0), "guarded" (condition: ORDER
//            holds "first" and RUNS is 0; its after script adds 1 to 3 to
//            RUNS in a loop and appends Tag(RUNS) to ORDER);
//   Broken   "failing" (its before script divides by zero on its line 2).
// Each action appends its name to ORDER.
class PythonProjectRunTest : public ProjectHostFixture<>
{
protected:
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    LoadSample("python.qvp5");
  }
};

TEST_F(PythonProjectRunTest, ActionScriptsConditionsAndTheGlobalScriptRun)
{
  EXPECT_TRUE(RunList("Default"));
  EXPECT_EQ(Order(), "<before> first guarded <6>");
  EXPECT_EQ(Variable("RUNS"), "6");
  for (const std::string line : {"Action Skipped because Condition evaluated to False", "Condition evaluated to True"})
    EXPECT_TRUE(HasActionLine(line)) << line;
}

TEST_F(PythonProjectRunTest, AScriptErrorFailsTheActionNamingItsLine)
{
  EXPECT_FALSE(RunList("Broken"));
  EXPECT_EQ(Order(), "");
  const std::vector<std::string> lines = ActionLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Error Executing script : BeforeAction");
  bool named = false;
  for (const std::string& line : lines)
    named = named || line.find("ZeroDivisionError: division by zero\r\nLine: 2") != std::string::npos;
  EXPECT_TRUE(named);
}

} // namespace
