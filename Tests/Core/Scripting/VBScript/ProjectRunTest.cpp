#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Core/Stepping/ProjectRunSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ProjectRunTest;

// The sample project vbscript.qvp5, loaded into a real application instance
// and run by a project runner. Its VBScript global script defines
// Tag(text) = "<text>". Its lists:
//   Default  "first" (its before script appends Tag("before") to ORDER),
//            "skipped" (condition RUNS > 0), "guarded" (condition: ORDER
//            holds "first" and RUNS = 0; its after script adds 1 to 3 to
//            RUNS in a loop and appends Tag(RUNS) to ORDER);
//   Broken   "failing" (its before script divides by zero on its line 2).
// Each action appends its name to ORDER.
class VBScriptProjectRunTest : public ProjectHostFixture<>
{
protected:
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    LoadSample("vbscript.qvp5");
  }
};

TEST_F(VBScriptProjectRunTest, ActionScriptsConditionsAndTheGlobalScriptRun)
{
  EXPECT_TRUE(RunList("Default"));
  EXPECT_EQ(Order(), "<before> first guarded <6>");
  EXPECT_EQ(Variable("RUNS"), "6");
  const std::vector<std::string> conditions{"Action Skipped because Condition evaluated to False",
                                            "Condition evaluated to True"};
  for (const std::string& line : conditions)
    EXPECT_TRUE(HasActionLine(line)) << line;
}

TEST_F(VBScriptProjectRunTest, AScriptErrorFailsTheActionNamingItsLine)
{
  EXPECT_FALSE(RunList("Broken"));
  EXPECT_EQ(Order(), "");
  // Lines count from the procedure's header line, columns from 1.
  const std::vector<std::string> expected{"Error Executing script : BeforeAction",
                                          "VBScript runtime error\nDivision by zero", "Line: 3\nChar : 1",
                                          "Error in BeforeScript : VBScript, This Action did not execute."};
  EXPECT_EQ(ActionLines(), expected);
}

TEST_F(VBScriptProjectRunTest, AnEndlessScriptStopsWhenInterruptedFromAnotherThread)
{
  const auto action = Append(Lists()->GetListByName("Broken"), "spinning ");
  const IZBActionScriptPtr script = action->GetScriptByName("BeforeAction");
  script->SetScriptLanguage("VBScript");
  script->SetScript("Do\n  ZBVariables.RUNS = ZBVariables.RUNS + 1\nLoop");
  const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetScriptEngine("VBScript", false);
  engine->SetAction(action);
  std::thread stopper([&] {
    while (!engine->IsRunning())
      std::this_thread::yield();
    engine->InterruptScript();
  });
  Platform::Variant result;
  std::string errorText;
  EXPECT_FALSE(engine->ExecuteScript("BeforeAction", result, "", errorText));
  stopper.join();
  EXPECT_EQ(errorText, "Script execution interrupted.");
  // The same engine runs the next script to its end.
  script->SetScript("ZBVariables.RUNS = -1");
  EXPECT_TRUE(engine->ExecuteScript("BeforeAction", result, "", errorText)) << errorText;
  EXPECT_EQ(Variable("RUNS"), "-1");
  engine->SetAction(nullptr);
  TCoreScripting::Provider()->ReleaseScriptEngine(engine, true);
}

} // namespace
