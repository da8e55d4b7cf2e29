// What an engine object raises reaches the script on each language's real
// interpreter as its own message (VBScript: error 9999), whichever road the
// script took to the object.
#include "Core/Stepping/ProjectRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ProjectRunTest;

// Adds nothing to the host fixture; it only gives these tests a suite name of their own.
class ScriptErrorsTest : public ProjectHostFixture<>
{};

TEST_F(ScriptErrorsTest, AnEngineObjectsErrorReachesTheScriptWithItsMessage)
{
  // Each script catches the error and keeps what it saw in SEEN.
  const struct
  {
    const char* Road;
    const char* JavaScript;
    // VBScript has no catch: after On Error Resume Next the script runs on past the failing read,
    // and Err still holds the error when the next line stores it.
    const char* VBScript;
    // Only RuntimeError is caught, so an engine error raised as another Python type would leave
    // SEEN without the message.
    const char* Python;
    const char* Message;
  } cases[] = {
    {"a macro read as a property of the variables object",
     "try { var x = ZBVariables.C; } catch (e) { ZBVariables.SEEN = e.message; }",
     "On Error Resume Next\nx = ZBVariables.C\nZBVariables.SEEN = Err.Number & \": \" & Err.Description",
     "try:\n  x = ZBVariables.C\nexcept RuntimeError as e:\n  ZBVariables.SEEN = str(e)",
     "Reset variable caught recursive variable reference C"},
    {"a macro read through GetVariable",
     "try { var x = ZBVariables.GetVariable('C'); } catch (e) { ZBVariables.SEEN = e.message; }",
     "On Error Resume Next\nx = ZBVariables.GetVariable(\"C\")\nZBVariables.SEEN = Err.Number & \": \" & "
     "Err.Description",
     "try:\n  x = ZBVariables.GetVariable('C')\nexcept RuntimeError as e:\n  ZBVariables.SEEN = str(e)",
     "Reset variable caught recursive variable reference C"},
  };
  // The text of C refers to C itself, so reading it can never finish expanding and raises the
  // error wanted here.
  Project()->GetVariables()->AddVariable("C", "", TVariableType::btString, "", "m%C%n", false, true, false, "", "");
  Project()->GetVariables()->AddVariable("SEEN", "", TVariableType::btString, "", "", false, false, false, "", "");
  // Runs each road in three languages, six runs in all. VBScript stores the number too, hence the
  // 9999: in front of its expected text.
  for (const auto& c : cases)
    for (const auto& [language, text, seen] :
         {std::tuple<const char*, const char*, std::string>{"JavaScript", c.JavaScript, c.Message},
          {"VBScript", c.VBScript, std::string("9999: ") + c.Message},
          {"Python", c.Python, c.Message}}) {
      SCOPED_TRACE(std::string(language) + ", " + c.Road + ":\n" + text);
      // Drops the action of the previous run, whose script would otherwise run again.
      Lists()->GetStartActionList()->GetRootAction()->RemoveChildren();
      const IZBActionScriptPtr script = Append(Lists()->GetStartActionList(), "x ")->GetScriptByName("BeforeAction");
      script->SetScriptLanguage(language);
      script->SetScript(text);
      // Overwrites the previous result; without this, a script that stored nothing could pass on
      // the same message left by an earlier run.
      Project()->GetVariables()->SetVariableValue("SEEN", Platform::Variant(std::string("nothing")));

      RunToEnd();

      // A caught error must not fail the run either.
      EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
      EXPECT_EQ(Variable("SEEN"), seen);
    }
}

} // namespace
