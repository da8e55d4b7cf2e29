// Each language's own date type reaches a date-time variable as that date:
// assigned to the variable, and handed to a method of the engine that sets
// one.
#include "Core/Stepping/ProjectRunSupport.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ProjectRunTest;

class ScriptDatesTest : public ProjectHostFixture<>
{};

TEST_F(ScriptDatesTest, EachLanguagesDateReachesADateTimeVariable)
{
  const struct
  {
    const char* Language;
    const char* Script; // sets D and, through a method, M to 2020-01-02 03:04:05
  } cases[] = {
    {"JavaScript",
     "ZBVariables.D = new Date(2020, 0, 2, 3, 4, 5);\n"
     "WScript.SetVariable('M', new Date(2020, 0, 2, 3, 4, 5));"},
    {"VBScript",
     "ZBVariables.D = DateSerial(2020, 1, 2) + TimeSerial(3, 4, 5)\n"
     "WScript.SetVariable \"M\", DateSerial(2020, 1, 2) + TimeSerial(3, 4, 5)"},
    {"Python",
     "import datetime\n"
     "ZBVariables.D = datetime.datetime(2020, 1, 2, 3, 4, 5)\n"
     "ZBVariables.SetVariable('M', datetime.datetime(2020, 1, 2, 3, 4, 5))"},
  };
  const Platform::TDateTime expected = Platform::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
  for (const char* name : {"D", "M"})
    Project()->GetVariables()->AddVariable(name, "", TVariableType::btDateTime, "", "", false, false, false, "", "");
  for (const auto& [language, text] : cases) {
    SCOPED_TRACE(language);
    Lists()->GetStartActionList()->GetRootAction()->RemoveChildren();
    const IZBActionScriptPtr script = Append(Lists()->GetStartActionList(), "dated ")->GetScriptByName("BeforeAction");
    script->SetScriptLanguage(language);
    script->SetScript(text);
    for (const char* name : {"D", "M"})
      Project()->GetVariables()->SetVariableValue(name, Platform::Variant::FromDate(0));

    RunToEnd();

    EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
    for (const char* name : {"D", "M"})
      EXPECT_EQ(Project()->GetVariables()->GetVariableValue(name).AsDate(), expected) << name;
  }
}

} // namespace
