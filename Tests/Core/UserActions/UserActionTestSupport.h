/*
 * Builds a package of test action definitions from a table and gives tests a fixture that has it
 * loaded. The table's specs are turned into definitions, saved to a file in a temporary folder and
 * loaded from there through the custom action services, so tests go through the same load path as
 * a package on disk. Actions are then created by type ID and take their properties from the loaded
 * definitions. The scripts report back through project variables such as SAID, OUT and RESULT,
 * which have to exist before an action runs. Set-up therefore goes base fixture, variables,
 * package, and tear-down unloads the package before the base fixture goes.
 */
#pragma once

#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeAction.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptBasedAction.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Stepping/ProjectRunSupport.h"
#include "Support/TempFolder.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace UserActionTest {

using namespace Kavlo;

// The action types of the test package, by their type IDs.
namespace TypeID {
inline const std::string Say = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F01}";
inline const std::string Fail = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F02}";
inline const std::string Check = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F03}";
inline const std::string Run = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F04}";
inline const std::string Each = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F05}";
// The native IDs are the ones with 1 as their last digit but one, and AddUserAction picks the
// action class by that digit. A new native ID has to follow the pattern, and a script ID must stay
// out of it.
inline const std::string NativeSay = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F11}";
inline const std::string NativeRun = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F12}";
inline const std::string NativeEach = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F13}";
inline const std::string NativeCheck = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F14}";
inline const std::string Spin = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F06}";
inline const std::string Debugged = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F07}";
inline const std::string Wait = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F08}";
inline const std::string PySay = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F21}";
inline const std::string PyCheck = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F22}";
inline const std::string PyRun = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F23}";
inline const std::string PyEach = "{0A1C5E61-8D2B-4F10-9C3E-5B7A9D1E2F24}";
} // namespace TypeID

// One property of a definition. The default is written as text whatever the type, so a boolean is
// "false" and an integer "0".
struct TPropertySpec
{
  std::string Name;
  TZBUserActionPropertyType Type;
  std::string Default;
  bool Encrypted = false;
};

// One definition of the test package: its scripts (event name, text) for
// a script definition, its ProgID for a native one.
struct TActionSpec
{
  std::string ID;
  std::string Name;
  // Decides which event names Scripts may use: NewTestPackage throws for an event the definition
  // does not have.
  TZBUserActionBaseType BaseType;
  std::vector<TPropertySpec> Properties = {};
  std::vector<std::pair<std::string, std::string>> Scripts = {};
  // Empty means a script definition; any text here makes it a native one, and Language is then
  // ignored.
  std::string ProgID = {};
  std::string DescriptionFormat = "{Action Name}";
  // Last in an aggregate that is filled by position, so a Python entry must also spell out the
  // ProgID and the description format before it.
  std::string Language = "JavaScript";
};

// The table is built on the first call and shared by later ones, so callers get a reference to
// constant data. The iterator scripts count from 1 while their list counts from 0: with Items
// "a,b,c", iteration 1 returns Item(0), which is "a". Empty parts are skipped, so "a,,c" gives two
// iterations.
inline const std::vector<TActionSpec>& TestActions()
{
  using enum TZBUserActionBaseType;
  using enum TZBUserActionPropertyType;
  // The order matters: NewTestPackage numbers the entries as it goes, so Say becomes
  // test.useractions.1 and Fail test.useractions.2. Adding at the end keeps the existing names.
  // Spin never returns by itself and Wait returns after OUT becomes "go", so a test running either
  // needs a way to end it. Native Check is a decision that shares its ProgID with the standard
  // action Native Say.
  static const std::vector<TActionSpec> actions{
    {TypeID::Say,
     "Say",
     StandardAction,
     {{"Text", ptString, "hello"},
      {"Loud", ptBoolean, "false"},
      {"Secret", ptString, "", true},
      {"Count", ptInteger, "0"}},
     {{"OnExecute", "ZBVariables.SAID = Context.ActionInfo.Text;"}, {"OnValidate", "return true;"}},
     {},
     "{?Loud:LOUD :quiet ?}{Action Name} says {Text}{Secret}\r\nx{Count}"},
    {TypeID::Fail, "Fail", StandardAction, {}, {{"OnExecute", "return false;"}}},
    {TypeID::Check,
     "Check",
     DecisionAction,
     {{"Answer", ptBoolean, "false"}},
     {{"OnExecute", "return Context.ActionInfo.Answer;"}}},
    {TypeID::Run,
     "Run",
     ExecuteProgramAction,
     {{"Program", ptString, "/bin/echo"},
      {"Words", ptString, "one two"},
      {"Live", ptBoolean, "false"},
      {"Wait", ptBoolean, "true"}},
     {{"GetExecutablePath", "return Context.ActionInfo.Program;"},
      {"GetStartDir", "return '';"},
      {"GetEnvironmentBlock", "return true;"},
      {"GetCommandLine", "CommandLine.AddArgument('', Context.ActionInfo.Words, 0); return true;"},
      {"BeforeExecute",
       "LiveCapture = Context.ActionInfo.Live; WaitForCompletion = Context.ActionInfo.Wait; return true;"},
      {"OnStdOut", "ZBVariables.OUT = ZBVariables.OUT + Data;"},
      {"OnStdErr", ""},
      {"OnInterpretResult", "return iRes == 0 || !Context.ActionInfo.Wait;"},
      {"OnSuccess", "ZBVariables.RESULT = 'ok ' + iRes; return true;"},
      {"OnFailure", "return false;"}}},
    {TypeID::Each,
     "Each",
     IteratorAction,
     {{"Variable", ptString, "ITEM"}, {"FailIfNoIterations", ptBoolean, "false"}, {"Items", ptString, "a,b,c"}},
     {{"OnInitialiseIterator",
       "var parts = Context.ActionInfo.Items.split(',');\n"
       "for (var i = 0; i < parts.length; i++) if (parts[i] != '') IteratorList.Add(parts[i]);\n"
       "return true;"},
      {"OnGetCurrentValue", "return IteratorList.Item(CurrentIteration - 1);"},
      {"IsVariableCompulsory", "return true;"}}},
    {TypeID::NativeSay,
     "Native Say",
     StandardAction,
     {{"Text", ptString, "native"}, {"Block", ptBoolean, "false"}},
     {},
     "Kavlo.Test.Standard"},
    {TypeID::NativeRun,
     "Native Run",
     ExecuteProgramAction,
     {{"Program", ptString, "/bin/echo"},
      {"Words", ptString, "one two"},
      {"Live", ptBoolean, "false"},
      {"Unset", ptString, ""}},
     {},
     "Kavlo.Test.Program"},
    {TypeID::NativeEach,
     "Native Each",
     IteratorAction,
     {{"Variable", ptString, "ITEM"}, {"FailIfNoIterations", ptBoolean, "true"}, {"Items", ptString, "x,y"}},
     {},
     "Kavlo.Test.Iterator"},
    {TypeID::NativeCheck, "Native Check", DecisionAction, {}, {}, "Kavlo.Test.Standard"},
    {TypeID::Spin, "Spin", StandardAction, {}, {{"OnExecute", "while (true) {}"}}},
    {TypeID::Debugged, "Debugged", StandardAction, {}, {{"OnExecute", "var x = 1;\ndebugger;\nreturn true;"}}},
    // Says it started, waits until OUT is "go", then says its text.
    {TypeID::Wait,
     "Wait",
     StandardAction,
     {{"Text", ptString, "waited"}},
     {{"OnExecute",
       "ZBVariables.SAID = 'started';\n"
       "while (ZBVariables.OUT != 'go') Sleep(2);\n"
       "ZBVariables.SAID = Context.ActionInfo.Text;"}}},
    // The script flows again in Python, whose scripts set Result.
    {TypeID::PySay,
     "Py Say",
     StandardAction,
     {{"Text", ptString, "hello"}, {"Succeed", ptBoolean, "true"}},
     {{"OnExecute",
       "ZBVariables.SetVariable('SAID', Shout(Context.ActionInfo.Text))\n"
       "Result = Context.ActionInfo.Succeed"},
      {"CommonScript", "def Shout(text):\n    return str(text).upper()"}},
     {},
     "{Action Name}",
     "Python"},
    {TypeID::PyCheck,
     "Py Check",
     DecisionAction,
     {{"Answer", ptBoolean, "false"}},
     {{"OnExecute", "Result = Context.ActionInfo.Answer"}},
     {},
     "{Action Name}",
     "Python"},
    {TypeID::PyRun,
     "Py Run",
     ExecuteProgramAction,
     {{"Words", ptString, "one two"}, {"Live", ptBoolean, "false"}},
     {{"GetExecutablePath", "Result = '/bin/echo'"},
      {"GetStartDir", "Result = ''"},
      {"GetEnvironmentBlock", "Result = True"},
      {"GetCommandLine", "CommandLine.AddArgument('', str(Context.ActionInfo.Words), 0)\nResult = True"},
      {"BeforeExecute", "LiveCapture = Context.ActionInfo.Live\nResult = True"},
      {"OnStdOut", "ZBVariables.OUT = ZBVariables.OUT + Data"},
      {"OnStdErr", ""},
      {"OnInterpretResult", "Result = iRes == 0"},
      {"OnSuccess", "ZBVariables.RESULT = 'ok %d' % iRes\nResult = True"},
      {"OnFailure", "Result = False"}},
     {},
     "{Action Name}",
     "Python"},
    {TypeID::PyEach,
     "Py Each",
     IteratorAction,
     {{"Variable", ptString, "ITEM"}, {"FailIfNoIterations", ptBoolean, "false"}, {"Items", ptString, "a,b,c"}},
     {{"OnInitialiseIterator",
       "for item in str(Context.ActionInfo.Items).split(','):\n    if item:\n        IteratorList.Add(item)\n"
       "Result = True"},
      {"OnGetCurrentValue", "Result = IteratorList.Item(CurrentIteration - 1)"},
      {"IsVariableCompulsory", "Result = True"}},
     {},
     "{Action Name}",
     "Python"},
  };
  return actions;
}

// The test package: every definition above, JavaScript scripts, the native
// plugin as its module package.
inline IZBUserActionPackageDefPtr NewTestPackage()
{
  const IZBUserActionPackageDefPtr package = TCustomActionPackageDef::NewActionPackageDef("UserActionTests");
  package->SetAssociatedMCX("TestNativeActions.so");
  // Incremented before use, so the first definition gets 1.
  int number = 0;
  for (const TActionSpec& spec : TestActions()) {
    const IZBUserActionDefPtr def = package->NewAction(spec.Name);
    def->SetActionID(spec.ID);
    def->SetCategory("User action tests");
    def->SetSerializeAs("test.useractions." + std::to_string(++number));
    def->SetDescriptionFormat(spec.DescriptionFormat);
    // The ProgID alone chooses between the two kinds. A script definition gets its language here,
    // before its scripts are reset and filled in below.
    if (spec.ProgID.empty()) {
      def->SetActionImplType(TZBUserActionImplType::atScript);
      def->SetScriptLanguage(spec.Language);
    } else {
      def->SetActionImplType(TZBUserActionImplType::atComObject);
      def->SetProgID(spec.ProgID);
    }
    def->SetBaseType(spec.BaseType);
    // Comes after the base type and language are set and before any text is stored, so the lookups
    // below work on the scripts left by the reset.
    def->ResetScripts();
    for (const TPropertySpec& property : spec.Properties) {
      const IZBUserActionPropertyDefPtr added = def->NewProperty(property.Name, property.Type, false);
      added->SetDefaultValue(property.Default);
      added->SetEncrypted(property.Encrypted);
    }
    for (const auto& [event, text] : spec.Scripts) {
      const IZBUserScriptDefPtr script = def->FindScript(event, false);
      // A misspelt event name in the table, or one that does not belong to the base type, stops
      // the build with the action and event named instead of quietly losing the script.
      if (!script)
        throw std::logic_error(spec.Name + " has no script " + event);
      script->SetScript(text);
    }
  }
  return package;
}

// A project of the run fixture with the test package loaded for the test.
class UserActionFixture : public ProjectRunTest::ProjectHostFixture<>
{
protected:
  void SetUp() override
  {
    // Has to come first, as the variables below are added to the project it provides.
    ProjectHostFixture::SetUp();
    for (const char* name : {"SAID", "OUT", "RESULT", "ITEM", "NATIVESAID", "NATIVEOUT", "NATIVETERMINATED"})
      Project()->GetVariables()->AddVariable(name, "", TVariableType::btString, "", "", false, false, false, "", "");
    LoadPackage();
  }
  void TearDown() override
  {
    // The services are reached through a static accessor and are not owned by the fixture, so the
    // package must be taken out here. The temporary folder still exists at this point, since
    // members are destroyed after TearDown.
    UnloadPackage();
    ProjectHostFixture::TearDown();
  }

  // Loads the test package, changed first by change when one is given (a
  // later version of the package, say).
  void LoadPackage(const std::function<void(IZBUserActionPackageDef&)>& change = {})
  {
    // Built anew on each call, so the edits made by one change are not carried into the next load.
    const IZBUserActionPackageDefPtr package = NewTestPackage();
    if (change)
      change(*package);
    package->SaveToFile(PackageFile, false);
    // Drops messages of an earlier load, so the check at the end judges this one alone.
    Errors.clear();
    // The callback holds a pointer to this fixture. It is cleared right after loading, so the
    // services do not keep it beyond the test.
    TCoreCustomActions::Services()->SetPackageErrorCallback(
      [this](TPackageErrorReason, const std::string&, const std::string& message) { Errors.push_back(message); });
    TCoreCustomActions::Services()->LoadPackages(Folder.Path(), false, false, PackageFile);
    TCoreCustomActions::Services()->SetPackageErrorCallback(nullptr);
    // Errors.front() is evaluated only when the check fails, so it is never called on an empty
    // list. A failure returns from this method but not from its caller: a test that calls
    // LoadPackage itself runs on unless it looks at HasFatalFailure.
    ASSERT_TRUE(Errors.empty()) << Errors.front();
  }
  // Takes the same path that LoadPackage saved to and loaded from.
  void UnloadPackage() { TCoreCustomActions::Services()->UnloadPackage(PackageFile); }

  // A new action of the type under the parent, with property values.
  template <class TParent>
  std::shared_ptr<TZBBaseUserAction> AddUserAction(const TParent& parent, const std::string& typeID,
                                                   const std::vector<std::pair<std::string, std::string>>& values = {})
  {
    // NativeSay ends in -5B7A9D1E2F11} and matches; Say, ending in 2F01}, and PySay, ending in
    // 2F21}, do not and become script actions.
    const bool native = typeID.find("-5B7A9D1E2F1") != std::string::npos;
    std::shared_ptr<TZBBaseUserAction> action;
    if (native)
      action = Add<TZBComBasedAction>(parent, "");
    else
      action = Add<TZBScriptBasedAction>(parent, "");
    // The type comes before the values, because the names looked up next are those of the type's
    // properties. Each name must exist, as the result of ByName is used without a check. Values
    // are text for every type, for example {"Answer", "true"}.
    action->InitActionTypeID(typeID);
    for (const auto& [name, value] : values)
      action->PropertyStore()->ByName(name)->SetValueAsString(value);
    return action;
  }

  // Must stay declared before PackageFile, whose initialiser uses it: members are initialised in
  // the order of their declaration.
  Testing::TTempFolder Folder;
  std::string PackageFile = Folder.File("UserActionTests.pkg");
  std::vector<std::string> Errors;
};

} // namespace UserActionTest
