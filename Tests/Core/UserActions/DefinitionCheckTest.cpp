// The syntax check of a definition's scripts on the real languages: each
// script is compiled as its engine runs it, and an error names the line of
// the script's own text.
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionDef.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/CoreEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Kavlo;

struct TCheckCase
{
  const char* Body; // of OnExecute
  int Line;         // the line the error names; 0: the body compiles
};

// A script definition of the base type in the language, with the default
// scripts of its events.
std::shared_ptr<TZBUserActionDef> Definition(const std::string& language, TZBUserActionBaseType baseType)
{
  auto action = std::make_shared<TZBUserActionDef>();
  action->SetActionName("Check");
  action->NewActionID();
  action->SetActionImplType(TZBUserActionImplType::atScript);
  action->SetScriptLanguage(language);
  action->SetBaseType(baseType);
  action->ResetScripts();
  return action;
}

std::vector<std::string> MessagesOf(TZBUserActionDef& action)
{
  Platform::TStringList messages;
  action.Validate(messages);
  std::vector<std::string> lines;
  for (int index = 0; index < messages.Count(); ++index)
    lines.push_back(messages.Strings(index));
  return lines;
}

void ExpectChecks(const std::string& language, const std::vector<TCheckCase>& cases)
{
  for (const TZBUserActionBaseType baseType :
       {TZBUserActionBaseType::StandardAction, TZBUserActionBaseType::ExecuteProgramAction,
        TZBUserActionBaseType::IteratorAction, TZBUserActionBaseType::DecisionAction}) {
    SCOPED_TRACE(static_cast<int>(baseType));
    EXPECT_EQ(MessagesOf(*Definition(language, baseType)), std::vector<std::string>{});
  }
  for (const TCheckCase& c : cases) {
    SCOPED_TRACE(c.Body);
    const auto action = Definition(language, TZBUserActionBaseType::StandardAction);
    action->FindScript("OnExecute", false)->SetScript(c.Body);
    const std::vector<std::string> messages = MessagesOf(*action);
    if (c.Line == 0) {
      EXPECT_EQ(messages, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(messages.size(), 1U) << testing::PrintToString(messages);
    const std::string start = "OnExecute script error at line " + std::to_string(c.Line) + ", char ";
    EXPECT_TRUE(messages.front().starts_with(start)) << messages.front();
  }
}

TEST(DefinitionCheckTest, JavaScriptScriptsAreCheckedInsideTheirFunction)
{
  ExpectChecks("JavaScript",
               {
                 {"return true;", 0},
                 {"var x = 1;\nif (x) {\n  x = (;\n}\nreturn x;", 3},
                 // An open block is found past the text: its last line is named.
                 {"var x = 1;\nif (x) {\n  x = 2;", 3},
               });
}

TEST(DefinitionCheckTest, VBScriptScriptsAreCheckedInsideTheirFunction)
{
  ExpectChecks("VBScript",
               {
                 {"OnExecute = True", 0},
                 {"x = 1\nIf x Then\n  y = )\nEnd If", 3},
                 {"x = 1\nIf x Then\n  y = 2", 3},
               });
}

TEST(DefinitionCheckTest, PythonScriptsAreCheckedAsTheModuleCodeTheyRunAs)
{
  ExpectChecks("Python",
               {
                 {"Result = True", 0},
                 {"x = 1\nif x:\n    x = 2\nResult = x == 2", 0},
                 {"x = 1\nif x:\n    y = = 2\nResult = y", 3},
                 {"x = 1\n  y = 2", 2},
                 // A return belongs to no function here, as when the script runs.
                 {"x = 1\nreturn x", 2},
               });
}

} // namespace
