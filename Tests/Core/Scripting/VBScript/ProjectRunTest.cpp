#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Core/Stepping/ProjectRunSupport.h"
#include "Support/TempFolder.h"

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
  // Lines of the script's own text, columns from 1.
  const std::vector<std::string> expected{"Error Executing script : BeforeAction",
                                          "VBScript runtime error\nDivision by zero", "Line: 2\nChar : 1",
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

// The sample project vbscript-objects.qvp5: its action script reads the
// file named by INPUT through FileSystemObject, counts its words (any
// case) in a Dictionary, writes the words of six letters or more that a
// RegExp matches, with their counts, and the number of words to the file
// named by REPORT, and sets WORDS to that number.
class VBScriptObjectsProjectRunTest : public ProjectHostFixture<>
{
protected:
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    LoadSample("vbscript-objects.qvp5");
    Project()->GetVariables()->SetVariableValue("REPORT", Folder.File("report.txt"));
  }

  Kavlo::Testing::TTempFolder Folder;
};

TEST_F(VBScriptObjectsProjectRunTest, TheScriptCountsWordsIntoAReport)
{
  Project()->GetVariables()->SetVariableValue(
    "INPUT",
    Folder.Write("input.txt", "The quick brown fox\njumps over the lazy dog\r\nThe dog sleeps, the fox watches."));
  EXPECT_TRUE(RunList("Default"));
  EXPECT_EQ(Order(), "counted ");
  EXPECT_EQ(Variable("WORDS"), "10");
  EXPECT_EQ(Kavlo::Testing::TTempFolder::Read(Folder.File("report.txt")), "sleeps: 1\nwatches: 1\nwords: 10\n");
}

TEST_F(VBScriptObjectsProjectRunTest, AMissingInputFailsTheActionWithoutAReport)
{
  Project()->GetVariables()->SetVariableValue("INPUT", Folder.File("missing.txt"));
  EXPECT_FALSE(RunList("Default"));
  EXPECT_EQ(Order(), "");
  EXPECT_TRUE(HasActionLine("VBScript runtime error\nFile not found")) << testing::PrintToString(ActionLines());
  EXPECT_FALSE(std::filesystem::exists(Folder.File("report.txt")));
}

} // namespace
