// .NET custom actions in a project: the classes of the test assembly
// KVTestActions (built beside the test program) run as the four base
// types, fail with the runtime's message, source and stack trace, answer
// scripts, follow the designer's events and are made again after an unload.
#include "Core/CustomActions/Kavlo.Core.CustomActions.PackageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.CustomAction.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Stepping/ProjectRunSupport.h"
#include "Support/TempFolder.h"
#include "Support/ValidationErrorReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace ProjectRunTest {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// One row of the table that SetUp turns into action definitions. The rows are filled by position,
// so the field order matters, and Assembly stands last so that a row can leave it out and get the
// test assembly.
struct TDotNetSpec
{
  std::string Name;
  TZBUserActionBaseType BaseType;
  std::string TypeName;
  std::vector<std::pair<std::string, TZBUserActionPropertyType>> Properties;
  std::string Assembly = "KVTestActions";
};

// Builds a fixed ID from the action's name, so SetUp and AddDotNet agree on it without a lookup.
// The name is padded on the left with zeros to 12 characters: Waiter gives a last group of
// 000000Waiter. A longer name is cut to its first 12, so two names that share those would get the
// same ID. The min keeps the unsigned subtraction from wrapping round.
std::string TypeIDOf(const std::string& name)
{
  return "{7D2E0B44-1C3A-4E5F-8A9B-" + std::string(12 - std::min<std::size_t>(name.size(), 12), '0') +
    name.substr(0, 12) + "}";
}

const std::vector<TDotNetSpec>& DotNetActions()
{
  using enum TZBUserActionBaseType;
  using enum TZBUserActionPropertyType;
  const std::vector<std::pair<std::string, TZBUserActionPropertyType>> standard{
    {"Text", ptString}, {"Answer", ptBoolean}, {"Echo", ptString}, {"Runs", ptInteger}};
  // Built once, on the first call. Decision names the same class as Standard in another letter
  // case, so its run also shows that type names are found regardless of case. Missing and OnlyV2
  // reuse the class name too but name other assemblies, which makes the assembly the only reason
  // for them to fail.
  static const std::vector<TDotNetSpec> actions{
    {"Standard", StandardAction, "KVTest.Standard", standard},
    {"Decision", DecisionAction, "kvtest.STANDARD", standard},
    {"Waiter", StandardAction, "KVTest.Waiter", standard},
    {"Reporter",
     StandardAction,
     "KVTest.Reporter",
     {{"Text", ptString}, {"Answer", ptBoolean}, {"Echo", ptString}, {"Read", ptString}}},
    {"Thrower", StandardAction, "KVTest.Thrower", {}},
    {"Carrier", StandardAction, "KVTest.Carrier", {{"Text", ptString}, {"Echo", ptString}}},
    {"Missing", StandardAction, "KVTest.Standard", standard, "NoSuchAssembly"},
    {"OnlyV2", StandardAction, "KVTest.Standard", standard, "OnlyV2"},
    {"Program",
     ExecuteProgramAction,
     "KVTest.Program",
     {{"Program", ptString},
      {"Words", ptString},
      {"Live", ptBoolean},
      {"Switches", ptString},
      {"Output", ptString},
      {"Result", ptString}}},
    {"Lister",
     IteratorAction,
     "KVTest.Lister",
     {{"Variable", ptString},
      {"FailIfNoIterations", ptBoolean},
      {"Items", ptString},
      {"Loaded", ptString},
      {"Renamed", ptString}}},
  };
  return actions;
}

// A project with a package of .NET definitions, one per class above.
class DotNetCustomActionTest : public ProjectHostFixture<>
{
protected:
  // Defines the package in memory, saves it and loads it back through the services, so the tests
  // run against definitions that went through the file. The base SetUp must come first because it
  // provides the project used here.
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    // The tests use these two as places for results: the Lister puts its current item in ITEM, and
    // scripts and managed objects write SHOUT. A variable must exist before an iterator can use
    // it, as the NOSUCHVARIABLE case shows.
    for (const char* name : {"ITEM", "SHOUT"})
      Project()->GetVariables()->AddVariable(name, "", TVariableType::btString, "", "", false, false, false, "", "");
    const IZBUserActionPackageDefPtr package = TCustomActionPackageDef::NewActionPackageDef("DotNetTests");
    for (const TDotNetSpec& spec : DotNetActions()) {
      const IZBUserActionDefPtr def = package->NewAction(spec.Name);
      def->SetActionID(TypeIDOf(spec.Name));
      def->SetCategory(".NET tests");
      def->SetSerializeAs("test.dotnet." + spec.Name);
      def->SetActionImplType(TZBUserActionImplType::atDotNet);
      def->SetAssembly(spec.Assembly);
      def->SetProgID(spec.TypeName);
      def->SetBaseType(spec.BaseType);
      def->ResetScripts();
      // Booleans start as "false" and the other types as an empty text, the integer Runs included,
      // so a test has to set only the values it cares about.
      for (const auto& [name, type] : spec.Properties)
        def->NewProperty(name, type, false)
          ->SetDefaultValue(type == TZBUserActionPropertyType::ptBoolean ? "false" : "");
    }
    package->SaveToFile(PackageFile, false);
    std::vector<std::string> errors;
    // The callback holds a reference to the local list, so it must be removed before SetUp
    // returns. That is done ahead of the assertion, which leaves the function early when it fails.
    TCoreCustomActions::Services()->SetPackageErrorCallback(
      [&](TPackageErrorReason, const std::string&, const std::string& message) { errors.push_back(message); });
    TCoreCustomActions::Services()->LoadPackages(Folder.Path(), false, false, PackageFile);
    TCoreCustomActions::Services()->SetPackageErrorCallback(nullptr);
    // The message is built only when the assertion fails, so front() is not reached on an empty
    // list.
    ASSERT_TRUE(errors.empty()) << errors.front();
  }
  void TearDown() override
  {
    // The package is loaded into services that outlive the fixture, so it is unloaded here, while
    // its file and the project still exist. The next test then loads the same IDs afresh.
    TCoreCustomActions::Services()->UnloadPackage(PackageFile);
    ProjectHostFixture::TearDown();
  }

  // Adds an action to a list or other parent and ties it to its definition. The type ID has to be
  // set before the values, because the properties come from the definition. Values are given as
  // text whatever the property's type, for instance {"Answer", "true"} for a boolean.
  template <class TParent>
  std::shared_ptr<TZBDotNetCustomAction> AddDotNet(const TParent& parent, const std::string& name,
                                                   const Values& values = {})
  {
    auto action = Add<TZBDotNetCustomAction>(parent, name);
    action->InitActionTypeID(TypeIDOf(name));
    // Holds for Missing and OnlyV2 as well: binding needs the definition, not the assembly, so
    // their failures appear only at run time.
    EXPECT_TRUE(action->IsBound()) << name;
    for (const auto& [property, value] : values)
      action->PropertyStore()->ByName(property)->SetValueAsString(value);
    return action;
  }
  static std::string Value(const std::shared_ptr<TZBDotNetCustomAction>& action, const std::string& property)
  {
    return action->PropertyStore()->ByName(property)->GetValueAsString();
  }

  // Must stay above PackageFile, whose initialiser calls it; members are initialised in the order
  // they are declared.
  Testing::TTempFolder Folder;
  std::string PackageFile = Folder.File("DotNetTests.pkg");
};

TEST_F(DotNetCustomActionTest, AllFourBaseTypesRunInAProject)
{
  const ITargetPtr list = Lists()->AddNewActionList("All");
  const auto standard = AddDotNet(list, "Standard", {{"Text", "hi"}, {"Answer", "true"}});
  // Appended children write their text only if their parent lets them run. The first Decision
  // answers false, so "skipped " must be missing from Order(), while the second adds "decided "
  // and the Lister adds one text for each item: "decided a b c ".
  Append(AddDotNet(list, "Decision", {{"Answer", "false"}}), "skipped ");
  Append(AddDotNet(list, "Decision", {{"Answer", "true"}}), "decided ");
  const auto collected =
    AddDotNet(list, "Program", {{"Words", "one two"}, {"Live", "false"}, {"Program", "/bin/echo"}});
  const auto live = AddDotNet(list, "Program", {{"Words", "three"}, {"Live", "true"}, {"Program", "/bin/echo"}});
  const auto lister = AddDotNet(list, "Lister", {{"Variable", "ITEM"}, {"Items", "a,b,c"}});
  Append(lister, "%ITEM% ");

  ASSERT_TRUE(RunList("All")) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Value(standard, "Echo"), "hi!");
  EXPECT_EQ(Order(), "decided a b c ");
  // Each call to the object leaves one "out:...|" piece. The collected text keeps its line break
  // inside the piece, whereas the live line arrives without one.
  EXPECT_EQ(Value(collected, "Output"), "out:one two\r\n|") << "collected output comes in one call";
  EXPECT_EQ(Value(live, "Output"), "out:three|") << "live output comes line by line";
  EXPECT_EQ(Value(live, "Result"), "success 0");
  EXPECT_EQ(Value(live, "Switches"), "TrueTrueTrue");
  EXPECT_TRUE(HasActionLine("Iterator initialised with 3 items"));
  EXPECT_EQ(lister->GetStatusText(), "Completed x 3") << "the iterations, not the action's runs";
}

TEST_F(DotNetCustomActionTest, FailuresAreReportedWithTheirTexts)
{
  // One failing action and the error lines it must produce. LastHolds is a text looked for
  // anywhere in the last of these lines; a case that leaves it out accepts any last line, since an
  // empty text is found in every string.
  struct TCase
  {
    std::string Name;
    Values Properties;
    std::vector<std::string> Expected; // prefixes of the Error lines, in order
    std::string LastHolds = {};
  };
  const std::vector<TCase> cases{
    {"Thrower",
     {},
     {"Error executing Action : System.InvalidOperationException: no way", "Source     : KVTestActions",
      "StackTrace : "},
     "KVTest.Thrower.Execute"},
    {"Missing", {}, {"Failed to load Assembly NoSuchAssembly"}},
    // Found only under the folder of a framework the process does not host:
    // the user learns where it is.
    {"OnlyV2",
     {},
     {"Error executing Action : "},
     "Assembly OnlyV2 is only available under CLR version(s) v2.0. To change your CLR version, go to "
     "Tools->Options->Dot Net Tools->CLR Hosting."},
    {"Program", {{"Program", "  "}}, {"Executable Path not set"}},
    {"Lister",
     {{"Variable", ""}, {"FailIfNoIterations", "true"}, {"Items", ""}},
     {"Failing because there are no iterations to perform."}},
    {"Lister",
     {{"Variable", "NOSUCHVARIABLE"}, {"Items", "x"}},
     {"Iterator variable NOSUCHVARIABLE has not been defined."}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    Channel->Clear();
    // The index comes from the element's address, which works because the loop variable is a
    // reference into the vector. It keeps the list names apart where an action appears twice: the
    // two Lister cases run as "Failing 4" and "Failing 5".
    const std::string listName = "Failing " + std::to_string(&test - cases.data());
    AddDotNet(Lists()->AddNewActionList(listName), test.Name, test.Properties);
    EXPECT_FALSE(RunList(listName));
    std::vector<std::string> errors;
    // Keeps the lines with an expected prefix and also those that begin with "Error". An extra
    // error line therefore raises the count and fails the case instead of passing unnoticed.
    for (const std::string& line : ActionLines())
      if (std::ranges::any_of(test.Expected, [&](const std::string& prefix) { return line.starts_with(prefix); }) ||
          line.starts_with("Error"))
        errors.push_back(line);
    // Has to be fatal: the loop below indexes both lists together, and errors.back() needs at
    // least one entry.
    ASSERT_EQ(errors.size(), test.Expected.size()) << testing::PrintToString(ActionLines());
    for (std::size_t i = 0; i < errors.size(); ++i)
      EXPECT_TRUE(errors[i].starts_with(test.Expected[i])) << errors[i];
    EXPECT_NE(errors.back().find(test.LastHolds), std::string::npos) << errors.back();
  }
}

TEST_F(DotNetCustomActionTest, ScriptsCallPublicMethodsOfTheObject)
{
  const ITargetPtr list = Lists()->AddNewActionList("Script");
  const auto action = AddDotNet(list, "Standard", {{"Answer", "true"}});
  const IZBActionScriptPtr script = action->AddScript("AfterAction");
  script->SetScriptLanguage("JavaScript");
  // Shout returns text and Twice a number, so the JavaScript plus joins them: 'ABC' + 42 gives
  // "ABC42". A result that came back as text for Twice would look the same here.
  script->SetScript("ZBVariables.SHOUT = Action.InvokeAssemblyMethod('Shout', 'abc') + "
                    "Action.InvokeAssemblyMethod('Twice', 21);");

  ASSERT_TRUE(RunList("Script")) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Variable("SHOUT"), "ABC42");
}

// The Runs property shows how old an object is. Two runs bring it to 2; after the objects are
// dropped, the next run starts again at 1. Both actions are checked because the reload is called
// on the first one only, yet the second must get a new object too.
TEST_F(DotNetCustomActionTest, AnUnloadOrADefinitionReloadMakesEveryObjectAgain)
{
  const ITargetPtr list = Lists()->AddNewActionList("Twice");
  const auto first = AddDotNet(list, "Standard", {{"Answer", "true"}});
  const auto second = AddDotNet(list, "Standard", {{"Answer", "true"}});
  const std::vector<std::pair<std::string, std::function<void()>>> forgetting{
    {"unload", [] { CoreAssemblyCache()->UnloadAppDomain(); }},
    {"reload", [&] { first->ReloadFromActionDef(); }},
  };
  for (const auto& [name, forget] : forgetting) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(RunList("Twice"));
    ASSERT_TRUE(RunList("Twice"));
    EXPECT_EQ(Value(second, "Runs"), "2") << "the object lives across runs";
    forget();
    ASSERT_TRUE(RunList("Twice"));
    EXPECT_EQ(Value(first, "Runs"), "1");
    EXPECT_EQ(Value(second, "Runs"), "1");
    // Starts the next round with new objects. Without it the reload round would begin with Runs at
    // 1 and reach 3 where 2 is expected.
    CoreAssemblyCache()->UnloadAppDomain();
  }
}

// Covers the two ways a designer event can fail: an error in Updated reaches the caller as an
// exception, while one in Loaded is shown in a message box and the call returns normally.
TEST_F(DotNetCustomActionTest, DesignTimeEventsReachTheObjectAndFailWithTheirFormats)
{
  std::vector<std::string> shown;
  // Records the text instead of opening a box that would hold up the test. The handler refers to
  // the local list, so it is removed before the list goes out of scope.
  MessageBoxMethod().Set([&](const std::string& text, const std::string&, std::int32_t) {
    shown.push_back(text);
    return 1;
  });
  const ITargetPtr list = Lists()->AddNewActionList("Design");
  const auto lister = AddDotNet(list, "Lister", {{"Items", "x"}});
  lister->Loaded();
  EXPECT_EQ(Value(lister, "Loaded"), "yes");
  Platform::TStringList renames;
  renames.Add("OLD=NEW");
  lister->RenameVariableReference(renames);
  EXPECT_EQ(Value(lister, "Renamed"), "OLD=NEW\r\n");
  lister->PropertyStore()->ByName("Items")->SetValueAsString("bad");
  try {
    lister->Updated();
    // Reached only if Updated returns normally, so a missing exception fails the test rather than
    // skipping the checks in the catch block.
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_TRUE(error.Message().starts_with("Error calling OnPropertiesChanged : Error calling OnPropertiesChanged "
                                            "of action : System.ArgumentException: bad items"))
      << error.Message();
    EXPECT_NE(error.Message().find("\r\nSource : KVTestActions\r\nStackTrace : "), std::string::npos)
      << error.Message();
  }
  CoreAssemblyCache()->UnloadAppDomain();
  EXPECT_EQ(Value(lister, "Loaded"), "cleaned") << "the object cleans up before its domain goes";

  const auto thrower = AddDotNet(list, "Thrower");
  thrower->Loaded();
  // Comes before the fatal assertion, which would otherwise leave the handler pointing at a
  // destroyed list.
  MessageBoxMethod().Set(nullptr);
  // Exactly one box also proves that the Lister's calls above, the failing Updated among them,
  // opened none.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].starts_with("Error occured in OnLoaded action event:\r\nError calling OnLoaded of action : "
                                   "System.InvalidOperationException: not loaded"))
    << shown[0];
  EXPECT_NE(shown[0].find("\r\nSource : KVTestActions\r\nStackTrace : "), std::string::npos) << shown[0];
}

TEST_F(DotNetCustomActionTest, ATerminateRequestReachesTheRunningObject)
{
  const ITargetPtr list = Lists()->AddNewActionList("Wait");
  const auto waiter = AddDotNet(list, "Waiter");
  // Execute blocks until the object ends, so it runs on another thread and leaves this one free to
  // send requests. The loop has no limit of its own: if the object ignored them, the test would
  // hang rather than fail.
  std::future<bool> run = std::async(std::launch::async, [&] { return waiter->Execute(); });
  // A request before the object runs reaches nobody; the next one reaches it.
  while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    waiter->TerminateAction();
  EXPECT_TRUE(run.get()) << "the object's Execute ended when it was told to";
}

TEST_F(DotNetCustomActionTest, TheObjectReachesItsActionThroughTheActionInfo)
{
  const ITargetPtr list = Lists()->AddNewActionList("Report");
  // Text refers to SHOUT, which is still empty at this point. Echo ends as "[set by managed]", so
  // the reference is resolved when the object reads the property, after it has changed the
  // variable.
  const auto reporter = AddDotNet(list, "Reporter", {{"Text", "[%SHOUT%]"}, {"Answer", "false"}});

  ASSERT_TRUE(RunList("Report")) << testing::PrintToString(ActionLines());
  EXPECT_TRUE(HasActionLine("managed says hello")) << testing::PrintToString(ActionLines());
  const auto warnings = Channel->Of<TCoreActionStatusMessage>();
  // Text and status must match in the same record, so a warning with another text, or this text
  // under another status, does not count.
  EXPECT_TRUE(std::ranges::any_of(warnings,
                                  [](const TCoreActionStatusMessage* record) {
                                    return record->MessageText == "managed says hello" &&
                                      record->Status == TStatusTag::Warning;
                                  }))
    << "the status tag is kept";
  EXPECT_EQ(Variable("SHOUT"), "set by managed");
  EXPECT_EQ(Value(reporter, "Read"), "set by managed");
  EXPECT_EQ(Value(reporter, "Echo"), "[set by managed]");
  const auto progress = Channel->Of<TCoreActionProgressMessage>();
  EXPECT_TRUE(std::ranges::any_of(progress,
                                  [](const TCoreActionProgressMessage* record) {
                                    return record->MessageText == "halfway there" && record->Progress == 50;
                                  }))
    << "the progress report reaches the run";
}

TEST_F(DotNetCustomActionTest, TextsCrossWholeAndLoneSurrogatesBecomeReplacementCharacters)
{
  using namespace std::string_literals;
  const std::string replacement = "\xEF\xBF\xBD";
  const ITargetPtr list = Lists()->AddNewActionList("Texts");
  // The s suffix keeps the zero byte, where a plain literal would end after "a". The four bytes
  // are a, zero, b and one that is not valid UTF-8; that last byte becomes a single character,
  // hence the length of 4 at the start of Echo.
  const auto carrier = AddDotNet(list, "Carrier", {{"Text", "a\0b\xFF"s}});

  ASSERT_TRUE(RunList("Texts")) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Value(carrier, "Echo"), "4|a\0b"s + replacement) << "a byte that is not UTF-8 arrives as U+FFFD";
  EXPECT_EQ(Variable("SHOUT"), "before\0after"s);
  EXPECT_EQ(Variable("ITEM"), "lone " + replacement + " high");
  EXPECT_TRUE(HasActionLine("lone " + replacement + " low\0and after"s)) << testing::PrintToString(ActionLines());
}

TEST_F(DotNetCustomActionTest, TheObjectSeesAStopRequest)
{
  const ITargetPtr list = Lists()->AddNewActionList("Stop");
  const auto reporter = AddDotNet(list, "Reporter", {{"Text", "x"}, {"Answer", "true"}});
  std::future<bool> run = std::async(std::launch::async, [&] { return RunList("Stop"); });
  // The flag is cleared when the action starts, and a request before that
  // stops it before it runs: the request is made while it runs, repeated
  // until the run is over.
  while (run.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
    if (reporter->GetActionStatus() == TZBActionStatus::bsRunning)
      reporter->StopSignalled();
  // Waits for the run and passes on an exception from it, but ignores its result; what counts is
  // that the object itself saw the stop and noted it in Echo.
  run.get();
  EXPECT_EQ(Value(reporter, "Echo"), "stop seen") << testing::PrintToString(ActionLines());
}

TEST_F(DotNetCustomActionTest, ValidationAsksTheObjectAndReportsItsFailure)
{
  const ITargetPtr list = Lists()->AddNewActionList("Validate");
  // Shared by the three validations below, so the lines add up in call order: none from the valid
  // Standard, one for its empty Text, then three from Thrower for message, source and stack trace.
  // That gives the 4 lines checked by index.
  const auto errors = std::make_shared<Testing::TRecordedValidationErrors>();
  EXPECT_TRUE(AddDotNet(list, "Standard", {{"Text", "set"}})->Validate(errors));
  EXPECT_FALSE(AddDotNet(list, "Standard", {{"Text", ""}})->Validate(errors));
  EXPECT_FALSE(AddDotNet(list, "Thrower")->Validate(errors));
  ASSERT_EQ(errors->Lines.size(), 4u) << testing::PrintToString(errors->Lines);
  EXPECT_EQ(errors->Lines[0], "Text|Text is empty");
  EXPECT_TRUE(errors->Lines[1].starts_with("Error executing Action|System.InvalidOperationException: bad settings"))
    << errors->Lines[1];
  EXPECT_EQ(errors->Lines[2], "Source|KVTestActions");
  EXPECT_TRUE(errors->Lines[3].starts_with("StackTrace|")) << errors->Lines[3];
}

} // namespace
} // namespace ProjectRunTest
