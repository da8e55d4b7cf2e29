#include "ScriptHostTestSupport.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Core/Scripting/Kavlo.Core.Scripting.EventBindings.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Core/Scripting/Kavlo.Core.Scripting.UseUnits.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// An owner that names one bare variable, "Counter", and records what
// scripts assign to it.
class TRecordingOwner : public IScriptHostOwner
{
public:
  void ScriptError(const TScriptError& error, bool& handled) override
  {
    Errors.push_back(error.Description);
    handled = true;
  }
  std::vector<int> GetBreakPoints() override { return {}; }
  int GetUserVarID(const std::string& name) override { return name == "Counter" ? 7 : -1; }
  Platform::Variant GetUserVar(int) override { return Counter; }
  Platform::HRESULT SetUserVar(int, const Platform::Variant& value) override
  {
    Counter = value;
    return Platform::S_OK;
  }

  std::vector<std::string> Errors;
  Platform::Variant Counter{0};
};

// A component with click events and an event of a type no binding serves.
class TButton : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TButton>("TButton", nullptr)
                                      .Event("OnClick", &TButton::OnClick)
                                      .Event("OnDoubleClick", &TButton::OnDoubleClick)
                                      .Event("OnCloseQuery", &TButton::OnCloseQuery, "TCloseQueryEvent")
                                      .Register();
    return meta;
  }

  void Click()
  {
    if (OnClick)
      OnClick(shared_from_this());
  }
  void DoubleClick()
  {
    if (OnDoubleClick)
      OnDoubleClick(shared_from_this());
  }

  TNotifyEvent OnClick;
  TNotifyEvent OnDoubleClick;
  TNotifyEvent OnCloseQuery;
};

struct THostFixture
{
  TRecordingOwner Owner;
  TScriptHost Host{&Owner};

  THostFixture()
  {
    TScriptHostEnvironment::Get().Reset();
    Host.SetLanguage("VBScript");
  }
};

TEST(ScriptHost, AssignmentsToABareNameReachTheOwner)
{
  THostFixture f;
  f.Host.SetScriptText("Sub Run()\nsetvar Counter 42\nsetvar Unknown 1\nEnd Sub");
  Platform::Variant result;
  f.Host.CallProcedure("Run", {}, result);
  EXPECT_EQ(f.Owner.Counter.AsString(), "42");
  EXPECT_EQ(f.Owner.Errors, (std::vector<std::string>{"Variable is undefined: 'Unknown'"}));
  EXPECT_TRUE(f.Host.GetRunFailed());
}

TEST(ScriptHost, AProcedureTheTextLacksCallsNothing)
{
  THostFixture f;
  f.Host.SetScriptText("Sub Run()\nreturn x\nEnd Sub");
  Platform::Variant result;
  f.Host.CallProcedure("Missing", {}, result);
  EXPECT_TRUE(result.IsEmpty());
  EXPECT_FALSE(f.Host.GetRunFailed());
}

TEST(ScriptHost, ItemsAreForgottenWhenTheTextChangesAndAddedAtOnceWhileOpen)
{
  THostFixture f;
  const std::shared_ptr<Platform::IDispatch> object = CreateConstantsWrapper();
  f.Host.AddItem("Early", object, false);
  f.Host.SetScriptText("Sub Run()\nEnd Sub");
  f.Host.SetActive(true);
  EXPECT_TRUE(f.Host.HasItem("Early"));
  f.Host.AddItem("Late", object, false);
  {
    TBackendLog& log = TScriptHostEnvironment::Get().Log;
    EXPECT_EQ(log.Items.back(), (std::pair<std::string, bool>{"Late", false}));
  }
  f.Host.SetScriptText("Sub Run()\nEnd Sub"); // the same text keeps the host open
  EXPECT_TRUE(f.Host.GetActive());
  f.Host.SetScriptText("Sub Other()\nEnd Sub");
  EXPECT_FALSE(f.Host.GetActive());
  EXPECT_FALSE(f.Host.HasItem("Early"));
}

TEST(ScriptHost, AnItemAddedAgainReachesTheBackendOnlyWhenItChanged)
{
  THostFixture f;
  const std::shared_ptr<Platform::IDispatch> object = CreateConstantsWrapper();
  const std::shared_ptr<Platform::IDispatch> other = CreateConstantsWrapper();
  f.Host.SetScriptText("Sub Run()\nEnd Sub");
  f.Host.SetActive(true);
  std::vector<std::pair<std::string, bool>>& items = TScriptHostEnvironment::Get().Log.Items;
  const std::size_t opened = items.size();
  f.Host.AddItem("Late", object, false);
  f.Host.AddItem("Late", object, false);
  EXPECT_EQ(items.size(), opened + 1);
  f.Host.AddItem("Late", object, true);
  f.Host.AddItem("Late", other, true);
  EXPECT_EQ(items.size(), opened + 3);
}

TEST(ScriptHost, UnknownLanguagesCannotOpen)
{
  THostFixture f;
  f.Host.SetLanguage("Cobol");
  try {
    f.Host.SetActive(true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can't create Cobol script engine");
  }
  EXPECT_FALSE(f.Host.GetActive());
}

TEST(ScriptHost, BoundEventsCallTheScriptWhileTheHostIsOpen)
{
  THostFixture f;
  const auto button = std::make_shared<TButton>();
  (void)TButton::ClassMeta();
  int ownClicks = 0;
  button->OnClick = [&](const IInterfacePtr&) { ++ownClicks; };
  f.Host.SetScriptText("Sub Clicked(Sender)\nsetvar Counter clicked\nEnd Sub");
  f.Host.CreateEvent(button, "onclick", "Clicked", true);
  f.Host.SetActive(true);
  button->Click();
  EXPECT_EQ(f.Owner.Counter.AsString(), "clicked");
  EXPECT_EQ(ownClicks, 1);
  f.Host.SetActive(false);
  f.Owner.Counter = Platform::Variant(0);
  button->Click();
  EXPECT_EQ(f.Owner.Counter.AsInteger(), 0);
  EXPECT_EQ(ownClicks, 2);
  try {
    f.Host.CreateEvent(button, "OnKeyPress", "Pressed", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Event OnKeyPress is not published, there is no typeinfo for it!");
  }
}

TEST(ScriptHost, EventBindingsComeFromTheRegistryOfEventTypes)
{
  THostFixture f;
  const auto button = std::make_shared<TButton>();
  (void)TButton::ClassMeta();
  try {
    f.Host.CreateEvent(button, "oncloseQUERY", "Closing", false);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "No Wrapper class registered for : OnCloseQuery");
  }

  // A later registration for a type replaces the earlier one.
  const TScriptEventWrapperFactory notify = TScriptEventWrappers::GetWrapperClass("TNotifyEvent");
  ASSERT_TRUE(notify);
  int made = 0;
  TScriptEventWrappers::RegisterWrapperClass("TNotifyEvent",
                                             [&](TScriptHost& host, const IInterfacePtr& instance,
                                                 const TEventMeta& event, const std::string& method,
                                                 bool callExisting) {
                                               ++made;
                                               return notify(host, instance, event, method, callExisting);
                                             });
  f.Host.CreateEvent(button, "OnClick", "Clicked", false);
  TScriptEventWrappers::RegisterWrapperClass("TNotifyEvent", notify);
  EXPECT_EQ(made, 1);
}

TEST(ScriptHost, RemoveEventDropsOnlyThatBinding)
{
  THostFixture f;
  const auto button = std::make_shared<TButton>();
  const auto other = std::make_shared<TButton>();
  (void)TButton::ClassMeta();
  f.Host.SetScriptText("Sub Clicked(Sender)\nsetvar Counter clicked\nEnd Sub\n"
                       "Sub Doubled(Sender)\nsetvar Counter doubled\nEnd Sub");
  f.Host.CreateEvent(button, "OnClick", "Clicked", false);
  f.Host.CreateEvent(button, "OnDoubleClick", "Doubled", false);
  f.Host.CreateEvent(other, "OnClick", "Clicked", false);
  f.Host.SetActive(true);
  f.Host.RemoveEvent(button, "ONCLICK");
  EXPECT_FALSE(button->OnClick) << "the button's own (empty) handler is back";
  button->Click();
  EXPECT_EQ(f.Owner.Counter.AsInteger(), 0);
  button->DoubleClick();
  EXPECT_EQ(f.Owner.Counter.AsString(), "doubled");
  other->Click();
  EXPECT_EQ(f.Owner.Counter.AsString(), "clicked") << "the same event of another instance stays bound";
  f.Host.SetActive(false);
  f.Host.SetActive(true);
  f.Owner.Counter = Platform::Variant(0);
  button->Click();
  EXPECT_EQ(f.Owner.Counter.AsInteger(), 0) << "a removed binding does not come back at the next opening";
}

TEST(UseUnits, UnitNamesFollowTheMarkerOfTheLanguage)
{
  const struct
  {
    const char* Language;
    const char* Text;
    std::vector<std::string> Units;
  } cases[] = {
    {"VBScript", "'USEUNIT lib.vbs\n'USEUNIT \"my lib.vbs\"\n 'USEUNIT indented.vbs", {"lib.vbs", "my lib.vbs"}},
    {"vbscript", "'USEUNIT a b.vbs\n'USEUNIT \"open", {"a", "open"}},
    {"JavaScript", "//USEUNIT dir/x.js;\n'USEUNIT no.vbs", {"dir/x.js"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetUsedUnits(c.Text, c.Language), c.Units) << c.Text;
}

TEST(UseUnits, UnitsFollowTheTextSoItsLinesKeepTheirNumbers)
{
  TTempFolder project;
  TTempFolder program;
  std::ofstream(project.Path() + "/a.js") << "project a\n";
  std::ofstream(program.Path() + "/a.js") << "program a\n";
  std::ofstream(program.Path() + "/b.js") << "program b\n";
  const std::string text = "//USEUNIT a.js\n//USEUNIT b.js\nbody";
  EXPECT_EQ(AppendUsedUnits(text, "JavaScript", {project.Path(), program.Path()}),
            text + "\n\n//USEUNIT a.js\nproject a\n\n//USEUNIT b.js\nprogram b\n");
}

// Options under a temporary configuration folder, with variables in the
// scripts' global scope.
struct TGlobalVariablesFixture : TActionFixture
{
  TTempFolder Folder;
  TScopedEnvironment Environment;

  TGlobalVariablesFixture()
  {
    Environment.Set("XDG_CONFIG_HOME", Folder.File("user"));
    Environment.Set("XDG_CONFIG_DIRS", Folder.File("machine"));
    Environment.Set("QUENVALE_LOCK_DIR", Folder.File("locks"));
    std::filesystem::create_directories(Folder.File("locks"));
    ResetOptionFiles();
    ResetRegisteredOptionsList();
    RegisterUnlessRegistered<IOptionsService>(&RegisterOptionsService);
    RegisterGeneralOptions();
    ScriptOptions()->SetAddVariablesToGlobalScope(true);
  }
  ~TGlobalVariablesFixture()
  {
    ResetRegisteredOptionsList();
    ResetOptionFiles();
  }
};

TEST(HostedEngineVariables, BareNamesReadAndWriteTheActionsVariables)
{
  TGlobalVariablesFixture run;
  Add(run.Project->Variables, "Greeting", TVariableType::btString, "hello");
  const IZBActionScriptPtr script = run.Script("Before", "VBScript", "getvar Greeting 0\nsetvar GREETING changed");
  script->GetParams()->AddParam("seen", TScriptParamType::ptVar);
  const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetScriptEngine("VBScript", false);
  engine->SetAction(run.Action);
  Platform::Variant result;
  std::string errorText;
  EXPECT_TRUE(engine->ExecuteScript("Before", result, "", errorText)) << errorText;
  EXPECT_EQ(script->GetParams()->GetParam(0)->GetValue().AsString(), "hello");
  EXPECT_EQ(run.Project->Variables->GetVariableValue("Greeting").AsString(), "changed");
  // With the variables switched off the names are unknown.
  engine->SetDisableVariables(true);
  run.Script("After", "VBScript", "setvar Greeting again");
  EXPECT_FALSE(engine->ExecuteScript("After", result, "", errorText));
  EXPECT_EQ(errorText, "runtime error\nVariable is undefined: 'Greeting'");
  engine->SetAction(nullptr);
  TCoreScripting::Provider()->ReleaseScriptEngine(engine, true);
}

} // namespace
