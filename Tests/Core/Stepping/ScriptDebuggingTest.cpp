// Script debugging through a project run: a host that turns the script
// debugger on for its runner hears of each breakpoint line and debugger
// statement of an action's script; a run without it (as the command-line
// runner's) never calls the attached debugger.
#include "Core/Stepping/ProjectRunSupport.h"
#include "Support/RecordingDebugger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ProjectRunTest;

using Kavlo::Testing::TRecordingDebugger;

struct TDebugCase
{
  const char* Language;
  const char* Script; // the action's before script
  int BreakPoint;
  std::vector<std::string> Stops; // with the script debugger on
};

const TDebugCase Cases[] = {
  {"JavaScript",
   "var x = 1;\nx = x + 1;\ndebugger;\nx = 3;",
   2,
   {"JavaScript BeforeAction:2", "JavaScript BeforeAction:3"}},
  {"VBScript", "x = 1\nx = x + 1\nStop\nx = 3", 2, {"VBScript BeforeAction:2", "VBScript BeforeAction:3"}},
  {"Python", "x = 1\nx = x + 1\nbreakpoint()\nx = 3", 2, {"Python BeforeAction:2", "Python BeforeAction:3"}},
};

class ScriptDebuggingTest : public ProjectHostFixture<>
{
protected:
  void TearDown() override
  {
    TScriptDebugging::SetDebugger(nullptr);
    ProjectHostFixture<>::TearDown();
  }

  // A list of the case's own: an action whose before script is the case's,
  // with its breakpoint, then one after it.
  std::string Build(const TDebugCase& c, bool enabled)
  {
    const std::string name = std::string(c.Language) + (enabled ? " debugged" : " plain");
    const IZBActionPtr root = Lists()->AddNewActionList(name)->GetRootAction();
    const auto action = Append(root, "scripted ");
    const IZBActionScriptPtr script = action->GetScriptByName("BeforeAction");
    script->SetScriptLanguage(c.Language);
    script->SetScript(c.Script);
    script->AddBreakPoint(c.BreakPoint);
    Append(root, "after");
    return name;
  }
};

TEST_F(ScriptDebuggingTest, ScriptsStopInTheAttachedDebuggerOnlyWhenTheRunnerAllowsIt)
{
  for (const TDebugCase& c : Cases)
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(std::string(c.Language) + (enabled ? " enabled" : " disabled"));
      const auto debugger = std::make_shared<TRecordingDebugger>();
      TScriptDebugging::SetDebugger(debugger);
      const std::string list = Build(c, enabled);
      Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
      Runner.SetEnableScriptDebugger(enabled);
      EXPECT_TRUE(RunList(list));
      EXPECT_EQ(Order(), "scripted after");
      EXPECT_EQ(debugger->Stops(), enabled ? c.Stops : std::vector<std::string>{});
      TScriptDebugging::SetDebugger(nullptr);
    }
}

} // namespace
