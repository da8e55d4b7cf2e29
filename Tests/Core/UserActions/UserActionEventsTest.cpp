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

class UserActionEventsTest : public UserActionFixture
{
protected:
  void TearDown() override
  {
    MessageBoxMethod().Set(nullptr);
    UserActionFixture::TearDown();
  }

  static IZBUserActionDefPtr Definition(const std::string& typeID)
  {
    return TCoreCustomActions::Services()->FindActionDef(typeID);
  }
  static void SetScript(const std::string& typeID, const std::string& event, const std::string& text)
  {
    Definition(typeID)->FindScript(event, false)->SetScript(text);
  }
  std::string Text(const std::shared_ptr<TZBBaseUserAction>& action)
  {
    return action->PropertyStore()->ByName("Text")->GetValueAsString();
  }
  // Records what the designer would show.
  void RecordDialogs()
  {
    MessageBoxMethod().Set([this](const std::string& text, const std::string&, std::int32_t) {
      Dialogs.push_back(text);
      return 1;
    });
  }

  std::vector<std::string> Dialogs;
};

// Collects validation errors as "property|message".
class TEventValidationErrors : public TWeakReferencedObject, public Testing::TValidationErrorReaders
{
public:
  IZBActionPtr GetAction() override { return nullptr; }
  void AddError(const std::string& property, const std::string& message, const std::string&) override
  {
    Lines.push_back(property + "|" + message);
  }
  int GetErrorCount() override { return static_cast<int>(Lines.size()); }
  std::vector<std::string> Lines;
};

TEST_F(UserActionEventsTest, TheDesignTimeEventsRunTheirScriptsWithTheAction)
{
  for (const char* event : {"OnLoaded", "OnPropertiesChanged"})
    SetScript(TypeID::Say, event, std::string("Context.ActionInfo.Text = Context.ActionInfo.Text + ' ") + event + "';");
  // The rename event gets neither the context nor the renamed names.
  SetScript(TypeID::Say, "OnRenameVariables", "if (Properties != null || List != null) throw new Error('given');");
  const auto action = AddUserAction(Lists()->GetStartActionList(), TypeID::Say, {{"Text", "x"}});
  RecordDialogs();

  action->Loaded();
  EXPECT_EQ(Text(action), "x OnLoaded");
  action->Updated();
  EXPECT_EQ(Text(action), "x OnLoaded OnPropertiesChanged");
  Platform::TStringList renamed;
  renamed.Add("OLD=NEW");
  std::dynamic_pointer_cast<TZBScriptBasedAction>(action)->RenameVariableReference(renamed);
  EXPECT_EQ(Text(action), "x OnLoaded OnPropertiesChanged");
  EXPECT_TRUE(Dialogs.empty()) << Dialogs.front();
}

TEST_F(UserActionEventsTest, ADefinitionWithoutItsScriptsNamesTheMissingOne)
{
  const ITargetPtr list = Lists()->AddNewActionList("Scriptless");
  const auto action = AddUserAction(list, TypeID::Say);
  // Its scripts go with a change of kind and do not come back.
  const IZBUserActionDefPtr definition = Definition(TypeID::Say);
  definition->SetActionImplType(TZBUserActionImplType::atComObject);
  definition->SetActionImplType(TZBUserActionImplType::atScript);
  ASSERT_EQ(definition->GetScriptCount(), 0);

  EXPECT_FALSE(RunList("Scriptless"));
  EXPECT_TRUE(HasActionLine("Error executing action : OnExecute Script not found!"))
    << testing::PrintToString(ActionLines());
  const auto errors = std::make_shared<TEventValidationErrors>();
  EXPECT_FALSE(action->Validate(errors));
  EXPECT_EQ(errors->Lines, std::vector<std::string>{"Script|Script Execution Failed : OnValidate Script not found!"});
}

TEST_F(UserActionEventsTest, ScriptsOfAPackageReadFromAnEncryptedFileNeverStartTheDebugger)
{
  UnloadPackage();
  PackageFile = Folder.File("UserActionTests.pkgx");
  ExportActionPackage(NewTestPackage(), "", PackageFile);
  TCoreCustomActions::Services()->LoadPackages(Folder.Path(), false, false, PackageFile);
  ASSERT_TRUE(TCoreCustomActions::Services()->FindActionPackage(TypeID::Debugged)->GetIsEncrypted());

  const auto debugger = std::make_shared<Kavlo::Testing::TRecordingDebugger>();
  TScriptDebugging::SetDebugger(debugger);
  AddUserAction(Lists()->AddNewActionList("Debugged"), TypeID::Debugged);
  Runner.SetEnableScriptDebugger(true);
  EXPECT_TRUE(RunList("Debugged"));
  EXPECT_EQ(debugger->Stops(), std::vector<std::string>{});
  TScriptDebugging::SetDebugger(nullptr);
}

} // namespace
} // namespace UserActionTest
