// What crosses between JavaScript scripts and the engine's objects, run
// through a real project.
#include "Core/Stepping/ProjectRunSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ProjectRunTest;

// Each test here gives start-list actions a before script, runs the project to its end and then
// reads SEEN, the project variable through which a script reports what it saw.
class JavaScriptBridgeTest : public ProjectHostFixture<>
{
protected:
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    Project()->GetVariables()->AddVariable("SEEN", "", TVariableType::btString, "", "", false, false, false, "", "");
  }
  // An action of the start list whose before script is the text.
  IZBActionPtr Scripted(const std::string& description, const std::string& text)
  {
    const auto action = Append(Lists()->GetStartActionList(), description + " ");
    const IZBActionScriptPtr script = action->GetScriptByName("BeforeAction");
    script->SetScriptLanguage("JavaScript");
    script->SetScript(text);
    return action;
  }
  std::string Log() { return testing::PrintToString(ActionLines()); }
};

TEST_F(JavaScriptBridgeTest, AReadAfterARefusedAssignmentAsksTheObject)
{
  // The catch block writes 'refused ', so that prefix in the result proves the assignment threw.
  // The three zeros are the value before it, the value through the alias held, and the value
  // through WScript. Had 'abc' stuck to the script-side object, the second or third read would
  // show it.
  Scripted("refused",
           "var held = WScript;\n"
           "var before = held.MaxRetryAttempts;\n"
           "try { held.MaxRetryAttempts = 'abc'; } catch (e) { ZBVariables.SEEN = 'refused '; }\n"
           "ZBVariables.SEEN += before + ' ' + held.MaxRetryAttempts + ' ' + WScript.MaxRetryAttempts;");

  RunToEnd();

  EXPECT_TRUE(Runner.GetRunResult()) << Log();
  EXPECT_EQ(Variable("SEEN"), "refused 0 0 0");
}

TEST_F(JavaScriptBridgeTest, EachScriptStartsWithTheEnginesObjects)
{
  const std::string names[] = {"ZBVariables",    "QVVariables", "ZBVars",  "QVVars",
                               "ZBTriggerFiles", "WScript",     "Pontivar"};
  std::string deletes;
  std::string kinds = "ZBVariables.SEEN = [";
  for (const std::string& name : names) {
    deletes += "delete this." + name + ";\n";
    kinds += "typeof " + name + ", ";
  }
  // The list ends in a comma before the bracket, which adds no element in JavaScript, so join
  // gives seven words and no trailing space.
  kinds += "].join(' ');";
  Scripted("deleting", deletes);
  Scripted("reading", kinds);

  RunToEnd();

  EXPECT_TRUE(Runner.GetRunResult()) << Log();
  EXPECT_EQ(Variable("SEEN"), "object object object object object object object");
  EXPECT_EQ(Order(), "deleting reading ");
}

TEST_F(JavaScriptBridgeTest, ASymbolHandedToTheEngineIsATypeErrorNamingTheMember)
{
  const struct
  {
    const char* Text;
    const char* Member;
  } cases[] = {
    {"ZBVariables.SEEN = Symbol('s');", "SEEN"},
    {"WScript.SetVariable('SEEN', Symbol('s'));", "SetVariable"},
    {"WScript.Description = Symbol.iterator;", "Description"},
  };
  for (const auto& [text, member] : cases) {
    SCOPED_TRACE(text);
    // The cases share one fixture, so the list, the channel and SEEN are reset each round. If the
    // second or third statement failed to throw or to change SEEN, "untouched" would remain and
    // fail the prefix check.
    Lists()->GetStartActionList()->GetRootAction()->RemoveChildren();
    Channel->Clear();
    Project()->GetVariables()->SetVariableValue("SEEN", Platform::Variant("untouched"));
    Scripted("symbolic",
             std::string("try {\n  ") + text + "\n} catch (e) {\n  ZBVariables.SEEN = e.name + ': ' + e.message;\n}");

    RunToEnd();

    EXPECT_TRUE(Runner.GetRunResult()) << Log();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Variable("SEEN").rfind("TypeError: ", 0), 0u) << Variable("SEEN");
    EXPECT_NE(Variable("SEEN").find(std::string("'") + member + "'"), std::string::npos) << Variable("SEEN");
  }
}

} // namespace
