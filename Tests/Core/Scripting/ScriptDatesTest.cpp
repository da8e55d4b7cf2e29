// Each language's own date type reaches a date-time variable as that date:
// assigned to the variable, and handed to a method of the engine that sets
// one.
#include "Core/Stepping/ProjectRunSupport.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

using namespace ProjectRunTest;

class ScriptDatesTest : public ProjectHostFixture<>
{
protected:
  // Runs the script in the language as an action's BeforeAction script.
  void RunScript(const char* language, const char* text)
  {
    Lists()->GetStartActionList()->GetRootAction()->RemoveChildren();
    const IZBActionScriptPtr script = Append(Lists()->GetStartActionList(), "dated ")->GetScriptByName("BeforeAction");
    script->SetScriptLanguage(language);
    script->SetScript(text);
    RunToEnd();
  }
};

// The local date and time of a moment given in UTC.
Platform::TDateTime LocalTimeOfUtc(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  const std::time_t moment = timegm(&utc);
  std::tm local{};
  localtime_r(&moment, &local);
  return Platform::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                  local.tm_sec, millisecond);
}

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
    for (const char* name : {"D", "M"})
      Project()->GetVariables()->SetVariableValue(name, Platform::Variant::FromDate(0));

    RunScript(language, text);

    EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
    for (const char* name : {"D", "M"})
      EXPECT_EQ(Project()->GetVariables()->GetVariableValue(name).AsDate(), expected) << name;
  }
}

// A variant variable keeps each language's date as a date, not as its text.
TEST_F(ScriptDatesTest, EachLanguagesDateIsADateInAVariantVariable)
{
  const struct
  {
    const char* Language;
    const char* Script;
  } cases[] = {
    {"JavaScript", "ZBVariables.V = new Date(2020, 0, 2, 3, 4, 5);"},
    {"VBScript", "ZBVariables.V = DateSerial(2020, 1, 2) + TimeSerial(3, 4, 5)"},
    {"Python", "import datetime\nZBVariables.V = datetime.datetime(2020, 1, 2, 3, 4, 5)"},
  };
  Project()->GetVariables()->AddVariable("V", "", TVariableType::btVariant, "", "", false, false, false, "", "");
  for (const auto& [language, text] : cases) {
    SCOPED_TRACE(language);
    Project()->GetVariables()->SetVariableValue("V", Platform::Variant());

    RunScript(language, text);

    EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
    const Platform::Variant value = Project()->GetVariables()->GetVariableValue("V");
    EXPECT_EQ(value.VarType(), Platform::varDate) << value.AsString();
    EXPECT_EQ(value.AsDate(), Platform::EncodeDateTime(2020, 1, 2, 3, 4, 5, 0));
  }
}

// Python's dates with a zone are converted to local time, the time of every
// date the engine keeps; a date without a time is its midnight.
TEST_F(ScriptDatesTest, PythonDatesWithAZoneAreTakenAsLocalTime)
{
  const struct
  {
    const char* Script; // sets D (a date-time variable) and V (a variant one)
    Platform::TDateTime Expected;
  } cases[] = {
    {"import datetime\n"
     "t = datetime.datetime(2020, 1, 2, 3, 4, 5, 250000, tzinfo=datetime.timezone(datetime.timedelta(hours=5)))\n"
     "ZBVariables.D = t\nZBVariables.V = t",
     LocalTimeOfUtc(2020, 1, 1, 22, 4, 5, 250)},
    {"import datetime\n"
     "t = datetime.datetime(2021, 7, 1, 12, 0, 0, tzinfo=datetime.timezone.utc)\n"
     "ZBVariables.D = t\nZBVariables.V = t",
     LocalTimeOfUtc(2021, 7, 1, 12, 0, 0, 0)},
    {"import datetime\nZBVariables.D = datetime.date(2020, 1, 2)\nZBVariables.V = datetime.date(2020, 1, 2)",
     Platform::EncodeDateTime(2020, 1, 2, 0, 0, 0, 0)},
  };
  Project()->GetVariables()->AddVariable("D", "", TVariableType::btDateTime, "", "", false, false, false, "", "");
  Project()->GetVariables()->AddVariable("V", "", TVariableType::btVariant, "", "", false, false, false, "", "");
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    Project()->GetVariables()->SetVariableValue("D", Platform::Variant::FromDate(0));
    Project()->GetVariables()->SetVariableValue("V", Platform::Variant());

    RunScript("Python", text);

    EXPECT_TRUE(Runner.GetRunResult()) << testing::PrintToString(ActionLines());
    for (const char* name : {"D", "V"}) {
      const Platform::Variant value = Project()->GetVariables()->GetVariableValue(name);
      EXPECT_EQ(value.VarType(), Platform::varDate) << name << ": " << value.AsString();
      EXPECT_EQ(value.AsDate(), expected) << name << ": " << value.AsString();
    }
  }
}

} // namespace
