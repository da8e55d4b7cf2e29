// The events of script definitions outside the run's main flow: the
// design-time events, a definition that has lost its scripts, and scripts
// of an encrypted package under a debugger.
#include "UserActionTestSupport.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/RecordingDebugger.h"
#include "Support/ValidationErrorReaders.h"

namespace UserActionTest {
namespace {

// Adds to the shared fixture a recorder for message boxes and shortcuts for changing a
// definition's scripts. Tests change definitions held by the action services, so a new script
// affects the actions of that type and not just one.
class UserActionEventsTest : public UserActionFixture
{
protected:
  void TearDown() override
  {
    // The recording handler captures this fixture, so it must be gone before the fixture is
    // destroyed.
    MessageBoxMethod().Set(nullptr);
    UserActionFixture::TearDown();
  }

  static IZBUserActionDefPtr Definition(const std::string& typeID)
  {
    return TCoreCustomActions::Services()->FindActionDef(typeID);
  }
  static void SetScript(const std::string& typeID, const std::string& event, const std::string& text)
  {
    // The event must already have an entry in the definition, since the result is used without a
    // check.
    Definition(typeID)->FindScript(event, false)->SetScript(text);
  }
  std::string Text(const std::shared_ptr<TZBBaseUserAction>& action)
  {
    return action->PropertyStore()->ByName("Text")->GetValueAsString();
  }
  // Records what the designer would show.
  void RecordDialogs()
  {
    // Answering at once keeps the test from waiting on a real dialog.
    MessageBoxMethod().Set([this](const std::string& text, const std::string&, std::int32_t) {
      Dialogs.push_back(text);
      return 1;
    });
  }

  std::vector<std::string> ReportedFailure(const std::string& event, TZBBaseUserAction& action);

  std::vector<std::string> Dialogs;
};

TEST_F(UserActionEventsTest, TheDesignTimeEventsRunTheirScriptsWithTheAction)
{
  // Each script appends its own event's name to Text, so the text shows which events ran, how
  // often and in what order.
  for (const char* event : {"OnLoaded", "OnPropertiesChanged"})
    SetScript(TypeID::Say, event, std::string("Context.ActionInfo.Text = Context.ActionInfo.Text + ' ") + event + "';");
  // The rename event gets neither the context nor the renamed names.
  SetScript(TypeID::Say, "OnRenameVariables", "if (Properties != null || List != null) throw new Error('given');");
  const auto action = AddUserAction(Lists()->GetStartActionList(), TypeID::Say, {{"Text", "x"}});
  RecordDialogs();

  // Exactly one mark is expected afterwards, so adding the action must not have run the event
  // already.
  action->Loaded();
  EXPECT_EQ(Text(action), "x OnLoaded");
  action->Updated();
  EXPECT_EQ(Text(action), "x OnLoaded OnPropertiesChanged");
  Platform::TStringList renamed;
  renamed.Add("OLD=NEW");
  // The script throws if it is given either object, and a throw would show up as a dialog.
  // Unchanged text and no dialogs together show that it ran without them.
  std::dynamic_pointer_cast<TZBScriptBasedAction>(action)->RenameVariableReference(renamed);
  EXPECT_EQ(Text(action), "x OnLoaded OnPropertiesChanged");
  // The message is built only when the check fails, so front is not called on an empty list.
  EXPECT_TRUE(Dialogs.empty()) << Dialogs.front();
}

// What reaches a designer when the event's script of the action raises:
// the dialog it shows, the exception its caller gets, or the validation
// errors as "property|message".
std::vector<std::string> UserActionEventsTest::ReportedFailure(const std::string& event, TZBBaseUserAction& action)
{
  // One fixture serves many cases in a row, so dialogs of the case before must not be counted
  // again.
  Dialogs.clear();
  if (event == "OnLoaded")
    action.Loaded();
  else if (event == "OnRenameVariables")
    dynamic_cast<TZBScriptBasedAction&>(action).RenameVariableReference(Platform::TStringList());
  else if (event == "OnValidate") {
    // Validation reports through the error object and its false result, not through a dialog or an
    // exception.
    const auto errors = std::make_shared<Testing::TRecordedValidationErrors>();
    EXPECT_FALSE(action.Validate(errors));
    return errors->Lines;
  } else {
    // Updated lets the exception through to its caller, unlike the load and rename events, which
    // turn it into a dialog.
    try {
      action.Updated();
    } catch (const std::exception& e) {
      return {e.what()};
    }
    // No exception gives an empty list, which matches none of the expected reports and so fails
    // the comparison.
    return {};
  }
  return Dialogs;
}

TEST_F(UserActionEventsTest, AScriptFailingAtDesignTimeReachesTheDesigner)
{
  struct TCase
  {
    std::string TypeID, Script, Error;
  };
  // Both scripts fail on their second line, so a line number that was merely defaulted to 1 would
  // be noticed. The two engines also separate the line number differently, with \n and with \r\n.
  const std::vector<TCase> languages{
    {TypeID::Say, "var x = 1;\nthrow new Error('broken');", "runtime error\nError: broken\nLine: 2"},
    {TypeID::PySay, "x = 1\nraise ValueError('broken')", "ValueError: broken\r\nLine: 2"},
  };
  // What the designer reads is this heading, then the event's name, then the engine's own error.
  // The rename heading lacks the "script execution failed" part that the other three carry in some
  // form.
  const std::vector<std::pair<std::string, std::string>> events{
    {"OnLoaded", "Error occured in OnLoaded action event:\r\nOnLoaded script execution failed : "},
    {"OnPropertiesChanged", "Error calling OnPropertiesChanged : OnPropertiesChanged script execution failed : "},
    {"OnRenameVariables", "Error occured in OnRenameVariables action event:\r\n"},
    {"OnValidate", "Script|Script Execution Failed : "},
  };
  RecordDialogs();
  for (const TCase& language : languages)
    for (const auto& [event, heading] : events) {
      SCOPED_TRACE(language.TypeID + " " + event);
      // Set before the action is added, so the action is created from a definition that already
      // has the failing script.
      SetScript(language.TypeID, event, language.Script);
      const auto action = AddUserAction(Lists()->GetStartActionList(), language.TypeID);
      EXPECT_EQ(ReportedFailure(event, *action),
                std::vector<std::string>{heading + "Error Executing script : " + event + "\n" + language.Error});
      // The definition is used again by the next cases, so the failing script is emptied to keep
      // each case to one broken event.
      SetScript(language.TypeID, event, "");
    }
}

TEST_F(UserActionEventsTest, ADefinitionWithoutItsScriptsNamesTheMissingOne)
{
  const ITargetPtr list = Lists()->AddNewActionList("Scriptless");
  // The action is added while the definition still has its scripts, so it is a valid action that
  // loses them later.
  const auto action = AddUserAction(list, TypeID::Say);
  // Its scripts go with a change of kind and do not come back.
  const IZBUserActionDefPtr definition = Definition(TypeID::Say);
  definition->SetActionImplType(TZBUserActionImplType::atComObject);
  definition->SetActionImplType(TZBUserActionImplType::atScript);
  // If the scripts came back with the kind, the checks below would say nothing about a missing
  // script, so the test stops here.
  ASSERT_EQ(definition->GetScriptCount(), 0);

  // The missing script makes the run fail with a logged line, and validation reports it as an
  // error of the property Script. Each names the event it looked for: OnExecute in one, OnValidate
  // in the other.
  EXPECT_FALSE(RunList("Scriptless"));
  EXPECT_TRUE(HasActionLine("Error executing action : OnExecute Script not found!"))
    << testing::PrintToString(ActionLines());
  const auto errors = std::make_shared<Testing::TRecordedValidationErrors>();
  EXPECT_FALSE(action->Validate(errors));
  EXPECT_EQ(errors->Lines, std::vector<std::string>{"Script|Script Execution Failed : OnValidate Script not found!"});
}

TEST_F(UserActionEventsTest, ScriptsOfAPackageReadFromAnEncryptedFileNeverStartTheDebugger)
{
  // The package loaded by the fixture goes first, so that the definitions used below come from the
  // exported file.
  UnloadPackage();
  PackageFile = Folder.File("UserActionTests.pkgx");
  ExportActionPackage(NewTestPackage(), "", PackageFile);
  TCoreCustomActions::Services()->LoadPackages(Folder.Path(), false, false, PackageFile);
  // Without this check, a package that was loaded unencrypted would make the test be about
  // something else.
  ASSERT_TRUE(TCoreCustomActions::Services()->FindActionPackage(TypeID::Debugged)->GetIsEncrypted());

  const auto debugger = std::make_shared<Kavlo::Testing::TRecordingDebugger>();
  TScriptDebugging::SetDebugger(debugger);
  AddUserAction(Lists()->AddNewActionList("Debugged"), TypeID::Debugged);
  // The debugger is registered and debugging is switched on, so an empty list of stops is not due
  // to either being off.
  Runner.SetEnableScriptDebugger(true);
  EXPECT_TRUE(RunList("Debugged"));
  EXPECT_EQ(debugger->Stops(), std::vector<std::string>{});
  // The debugger is registered through a static call and not on this fixture, so it is taken out
  // before other tests run scripts.
  TScriptDebugging::SetDebugger(nullptr);
}

} // namespace
} // namespace UserActionTest
