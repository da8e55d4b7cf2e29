// What the three script languages share, run on their real interpreters:
// errors name the line of the text the user wrote, constants registered
// while engines wait in the pool reach them, objects are created by the same
// names, and running out of memory is the language's own error; a debugger
// hears of breakpoint lines and the language's debugger statement; an
// action's breakpoint condition runs on a pooled engine with the debugger
// off.
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.RunActionListAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.InfoObjects.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.CreatableObjects.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Debugging.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostedEngine.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "ScriptLanguagesTestSupport.h"
#include "ScriptingTestSupport.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

namespace Kavlo::Testing {
namespace {

struct TLocationCase
{
  const char* Language;
  const char* Script;
  const char* GlobalCode;
  const char* Location; // the last lines logged
};

TEST(ScriptLanguages, ErrorsNameTheLineOfTheTextTheUserWrote)
{
  const TLocationCase cases[] = {
    {"JavaScript", "var a = 1;\nnoSuchFunction();", "", "Line: 2"},
    {"JavaScript", "var a = 1;\nvar b = 2;\nvar c = (;", "", "Line: 3"},
    // An open block is noticed after the text: its last line is named.
    {"JavaScript", "if (a) {\n  a = 1;", "", "Line: 2"},
    {"JavaScript", "helper();", "var x = 1;\nfunction helper() {\n  return x.y.z;\n}",
     "In Project Global Script, Line: 3"},
    {"VBScript", "x = 1\ny = x / 0", "", "Line: 2\nChar : 1"},
    {"VBScript", "x = 1\ny = )", "", "Line: 2\nChar : 5"},
    {"VBScript", "If x = 1 Then\n  y = 2", "", "Line: 2"},
    {"VBScript", "Helper", "Sub Helper()\n  Err.Raise 5\nEnd Sub", "In Project Global Script, Line: 2\nChar : 3"},
    {"Python", "x = 1\ny = x / 0", "", "Line: 2"},
    {"Python", "x = 1\ny = = 2", "", "Line: 2\nChar : 5"},
    {"Python", "helper()", "def helper():\n    return 1 / 0", "In Project Global Script, Line: 2"},
  };
  for (const TLocationCase& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + ": " + c.Script);
    TLanguageRun run(c.Language);
    EXPECT_FALSE(run.Run(c.Script, c.GlobalCode));
    const std::string log = run.ErrorLog();
    EXPECT_TRUE(log.ends_with("\n" + std::string(c.Location) + "\n")) << log;
  }
}

// A debugger that records where scripts stopped, as "script:line".
class TRecordingDebugger : public IScriptDebugger
{
public:
  void HandleBreakPoint(const TScriptBreak& where) override
  {
    Stops.push_back(where.Language + " " + where.ScriptName + ":" + std::to_string(where.Line));
  }
  std::vector<std::string> Stops;
};

struct TBreakCase
{
  const char* Language;
  const char* Script;
  std::vector<int> BreakPoints;
  std::vector<std::string> Stops; // with the debugger attached and allowed
};

TEST(ScriptLanguages, ScriptsStopAtBreakpointLinesAndDebuggerStatementsOnlyForADebugger)
{
  const TBreakCase cases[] = {
    // A loop's line stops on each turn; Stop stops anywhere.
    {"VBScript",
     "x = 0\nFor i = 1 To 2\n  x = x + i\nNext\nStop\nx = 5",
     {3},
     {"VBScript Before:3", "VBScript Before:3", "VBScript Before:5"}},
    {"Python",
     "x = 0\nfor i in range(2):\n    x = x + i\nbreakpoint()\nx = 5",
     {3},
     {"Python Before:3", "Python Before:3", "Python Before:4"}},
    {"JavaScript",
     "var x = 0;\nfor (var i = 0; i < 2; i++) {\n  x = x + i;\n}\ndebugger;\nx = 5;",
     {3},
     {"JavaScript Before:3", "JavaScript Before:3", "JavaScript Before:5"}},
    // A breakpoint inside a function stops at each call.
    {"JavaScript",
     "function twice(v) {\n  return v * 2;\n}\nvar x = twice(1);\nx = twice(x);",
     {2},
     {"JavaScript Before:2", "JavaScript Before:2"}},
    {"Python",
     "def twice(v):\n    return v * 2\nx = twice(1)\nx = twice(x)",
     {2},
     {"Python Before:2", "Python Before:2"}},
  };
  enum class TDebugging { Attached, Disabled, Detached };
  for (const TBreakCase& c : cases)
    for (const TDebugging debugging : {TDebugging::Attached, TDebugging::Disabled, TDebugging::Detached}) {
      SCOPED_TRACE(std::string(c.Language) + " (" + std::to_string(static_cast<int>(debugging)) + "): " + c.Script);
      const auto debugger = std::make_shared<TRecordingDebugger>();
      if (debugging != TDebugging::Detached)
        TScriptDebugging::SetDebugger(debugger);
      TLanguageRun run(c.Language);
      run.Engine->SetDisableDebugger(debugging == TDebugging::Disabled);
      EXPECT_TRUE(run.Run(c.Script, {}, c.BreakPoints)) << run.ErrorText;
      TScriptDebugging::SetDebugger(nullptr);
      run.Engine->SetDisableDebugger(false);
      EXPECT_EQ(debugger->Stops, debugging == TDebugging::Attached ? c.Stops : std::vector<std::string>{});
    }
}

// An action whose scripts read whether the engine running them for it has
// its debugger off, and which notes that engine.
class TConditionProbeAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TConditionProbeAction>("TConditionProbeAction", &TZBAction::ClassMeta())
        .Property("DebuggerOff", &TConditionProbeAction::GetDebuggerOff)
        .Register();
    return meta;
  }

  bool Execute() override { return true; }
  bool GetDebuggerOff()
  {
    Engine = TCoreScripting::Provider()->GetEngineForAction(Self());
    return Engine && Engine->GetDisableDebugger();
  }

  IZBActionScriptEnginePtr Engine;
};

// Through the evaluator InitCore installs, each language's condition runs on
// the pool's engine with the action set (its variables are the action's), and
// neither a debugger the host attached nor the engine's own switch makes it
// stop; the engine then goes back to the pool without the action.
TEST(ScriptLanguages, BreakpointConditionsRunOnAPooledEngineWithTheActionAndTheDebuggerOff)
{
  InitCore();
  (void)TConditionProbeAction::ClassMeta();
  const struct
  {
    const char* Language;
    const char* Condition;
    bool Stops;
    bool ReadsItsEngine; // the condition reaches the action's DebuggerOff
  } cases[] = {
    {"JavaScript", "WScript.DebuggerOff && ZBVariables.WHO == \"probe\"", true, true},
    {"JavaScript", "WScript.DebuggerOff && ZBVariables.WHO == \"elsewhere\"", false, true},
    {"VBScript", "WScript.DebuggerOff And ZBVariables.WHO = \"probe\"", true, true},
    {"VBScript", "WScript.DebuggerOff And ZBVariables.WHO = \"elsewhere\"", false, true},
    // Python conditions see no action object: the debugger statement shows
    // whether the debugger is off.
    {"Python", "breakpoint() is None and ZBVariables.WHO == 'probe'", true, false},
    {"Python", "breakpoint() is None and ZBVariables.WHO == 'elsewhere'", false, false},
  };
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + ": " + c.Condition);
    const auto project = std::make_shared<TFakeProject>();
    Add(project->Variables, "WHO", TVariableType::btString, "probe");
    const auto context = std::make_shared<TFakeActionContext>();
    const auto action = std::make_shared<TConditionProbeAction>();
    action->SetRootObject(project);
    action->StartAction(context);
    // The pool's engine of the language, its debugger on as a debugging run
    // may have left it, and a debugger listening.
    const IZBActionScriptEnginePtr pooled = provider->GetScriptEngine(c.Language, false);
    pooled->SetDisableDebugger(false);
    provider->ReleaseScriptEngine(pooled, true);
    const auto debugger = std::make_shared<TRecordingDebugger>();
    TScriptDebugging::SetDebugger(debugger);

    TActionBreakPoint breakPoint;
    breakPoint.SetConditionLang(c.Language);
    breakPoint.SetCondition(c.Condition);
    EXPECT_EQ(breakPoint.Evaluate(action), c.Stops);
    TScriptDebugging::SetDebugger(nullptr);
    EXPECT_EQ(debugger->Stops, std::vector<std::string>{});
    const bool cached = provider->GetScriptEngineClass(c.Language)->CanBeCached();
    if (c.ReadsItsEngine && cached) {
      EXPECT_EQ(action->Engine, pooled);
    }
    EXPECT_EQ(provider->GetEngineForAction(action), nullptr);
    const IZBActionScriptEnginePtr next = provider->GetScriptEngine(c.Language, false);
    if (cached) {
      EXPECT_EQ(next, pooled);
    }
    provider->ReleaseScriptEngine(next, true);
    action->Engine = nullptr;
    action->EndAction(true);
  }
}

TEST(ScriptLanguages, ConditionErrorsNameTheLineOfTheCondition)
{
  const struct
  {
    const char* Language;
    const char* Condition;
    const char* Location; // in the error's text
  } cases[] = {
    {"JavaScript", "1 == 1 &&\n  noSuchThing", "Line: 2"}, {"JavaScript", "1 == 1 &&\n\n  )", "Line: 3"},
    {"VBScript", "1 = 1 / 0", "Line: 1\nCharacter: "},     {"VBScript", "1 = )", "Line: 1\nCharacter: 5"},
    {"Python", "1 == 1 and \\\n  1 / 0", "Line: 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + ": " + c.Condition);
    TLanguageRun run(c.Language);
    const IZBActionScriptPtr condition = run.Action->AddScript("Condition");
    condition->SetScriptLanguage(c.Language);
    condition->SetScript(c.Condition);
    try {
      run.Engine->Evaluate("Condition");
      ADD_FAILURE() << "the condition must fail";
    } catch (const Exception& error) {
      std::string text = error.what();
      std::erase(text, '\r');
      EXPECT_NE(text.find("\n" + std::string(c.Location)), std::string::npos) << text;
    }
  }
}

TEST(ScriptLanguages, VBScriptWithOptionExplicitNamesTheLineToo)
{
  TLanguageRun run("VBScript");
  if (!ScriptOptions())
    RegisterGeneralOptions();
  const std::shared_ptr<IZBScriptOptions> options = ScriptOptions();
  ASSERT_NE(options, nullptr);
  const bool wasExplicit = options->GetOptionExplicit();
  options->SetOptionExplicit(true);
  EXPECT_FALSE(run.Run("Dim a\na = 1\nb = 2"));
  options->SetOptionExplicit(wasExplicit);
  EXPECT_TRUE(run.ErrorLog().ends_with("\nLine: 3\nChar : 1\n")) << run.ErrorLog();
}

TEST(ScriptLanguages, ErrorsInUnitsNameTheUnitAndItsLine)
{
  TTempFolder folder;
  std::ofstream(folder.Path() + "/lib.vbs") << "Sub FromUnit()\n  x = 1 / 0\nEnd Sub\n";
  std::ofstream(folder.Path() + "/lib.js") << "function fromUnit() {\n  return x.y.z;\n}\n";
  const struct
  {
    const char* Language;
    const char* Script;
    const char* Location;
  } cases[] = {
    {"VBScript", "'USEUNIT lib.vbs\nFromUnit", "In Unit lib.vbs, Line: 2\nChar : 3"},
    {"JavaScript", "//USEUNIT lib.js\nfromUnit();", "In Unit lib.js, Line: 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    TLanguageRun run(c.Language, folder.Path() + "/project.qvp5");
    EXPECT_FALSE(run.Run(c.Script));
    EXPECT_TRUE(run.ErrorLog().ends_with("\n" + std::string(c.Location) + "\n")) << run.ErrorLog();
  }
}

TEST(ScriptLanguages, DefinitionScriptErrorsNameTheirSectionAndLine)
{
  const struct
  {
    const char* Language;
    const char* Text;
    const char* ActionCommon;
    const char* PackageCommon;
    const char* Location;
  } cases[] = {
    {"VBScript", "x = 1\nx = x / 0", "", "", "Line: 2\nChar : 1"},
    {"VBScript", "x = 1\nIf x Then", "", "", "Line: 2"},
    {"VBScript", "Helper", "Sub Helper()\n  x = 1 / 0\nEnd Sub", "", "In Action CommonScript, Line: 2\nChar : 3"},
    {"VBScript", "Helper", "' nothing", "Sub Helper()\n  x = 1 / 0\nEnd Sub",
     "In Package Common Script, Line: 2\nChar : 3"},
    {"JavaScript", "var a = 1;\nnoSuchFunction();", "", "", "Line: 2"},
    {"JavaScript", "helper();", "function helper() {\n  return x.y.z;\n}", "", "In Action CommonScript, Line: 2"},
    {"JavaScript", "helper();", "", "var x = 1;\nfunction helper() {\n  return x.y.z;\n}",
     "In Package Common Script, Line: 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + ": " + c.Text);
    TLanguageRun run(c.Language);
    run.Engine->SetAction(nullptr);
    auto& engine = dynamic_cast<TZBHostedScriptEngine&>(*run.Engine);
    TDefinitionScript script{"Act_Run", TZBScriptType::stProcedure, c.Text, {}};
    Platform::Variant result;
    try {
      engine.ExecuteDefinitionScript(script, result, c.ActionCommon, c.PackageCommon);
      ADD_FAILURE() << "the script must fail";
    } catch (const Exception& error) {
      EXPECT_TRUE(std::string(error.what()).ends_with("\n" + std::string(c.Location))) << error.what();
    }
  }
}

TEST(ScriptLanguages, SyntaxChecksNameTheLineAndColumn)
{
  InitCore();
  const struct
  {
    const char* Language;
    const char* Text;
    int Line;
    int Column; // from 1; 0 where the language gives none
  } cases[] = {
    {"JavaScript", "var a = 1;\n\nvar b = (;", 3, 0},
    {"VBScript", "x = 1\ny = )", 2, 5},
    {"Python", "x = 1\n\ny = = 2", 3, 5},
    {"Python", "if x:\ny = 1", 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Language) + ": " + c.Text);
    const IZBScriptLanguagePtr language = TCoreScripting::FindLanguage(c.Language);
    ASSERT_NE(language, nullptr);
    TScriptSyntaxError error;
    EXPECT_TRUE(language->CheckScriptSyntax("x = 1", error));
    EXPECT_FALSE(language->CheckScriptSyntax(c.Text, error));
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Column, c.Column);
    EXPECT_FALSE(error.Message.empty());
  }
}

TEST(ScriptLanguages, ConstantsRegisteredWhileEnginesArePooledReachThemAtTheNextRun)
{
  const struct
  {
    const char* Language;
    const char* Script; // fails unless it sees the later value
  } cases[] = {
    {"JavaScript", "if (LateConstant + QVConstants.LateConstant != 'latelate')\n  throw new Error(LateConstant);"},
    {"VBScript", "If LateConstant & QVConstants.LateConstant <> \"latelate\" Then Err.Raise 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    TDispatchWrapperData::SetConstant("LateConstant", Platform::Variant("early"));
    {
      TLanguageRun first(c.Language);
      ASSERT_FALSE(first.Run(c.Script));
    }
    TDispatchWrapperData::SetConstant("LateConstant", Platform::Variant("late"));
    TLanguageRun second(c.Language);
    EXPECT_TRUE(second.Run(c.Script)) << second.ErrorText;
  }
}

// A host's class with an indexed accessor, as module packages register one:
// Items(i) is read and written by index.
class TProbeTally : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TProbeTally>("TLanguagesProbeTally", nullptr).Register();
    return meta;
  }
  std::map<std::int64_t, std::string> Items;
};

class TProbeTallyItems : public TIndexedPropertyAccessor
{
public:
  void SetValue(IInterface& instance, const Platform::Variant& index, const Platform::Variant& value) const override
  {
    dynamic_cast<TProbeTally&>(instance).Items[index.AsInt64()] = value.AsString();
  }
  Platform::Variant GetValue(IInterface& instance, const Platform::Variant& index) const override
  {
    return Platform::Variant(dynamic_cast<TProbeTally&>(instance).Items.at(index.AsInt64()));
  }
};

// The objects a script of the member table reaches by name: Probe (a
// declared object: properties, methods, a string list), Tally (the host's
// class), Caller (a Run Action List action of a project that has the list
// Other) and Events (the action's events as a package action's script sees
// them: the first, Event, has the parameter Mode).
struct TMemberProbes
{
  std::shared_ptr<ScriptingTest::TSample> Probe = std::make_shared<ScriptingTest::TSample>();
  std::shared_ptr<TProbeTally> Tally = std::make_shared<TProbeTally>();
  IZBProjectPtr Project;
  ITargetPtr Other;
  std::shared_ptr<TRunActionListAction> Caller = std::make_shared<TRunActionListAction>();
  IZBActionScriptPtr Event;

  std::shared_ptr<TLanguagesAction> Action;

  explicit TMemberProbes(TLanguageRun& run) : Action(run.Action)
  {
    CoreScriptingService()->RegisterIndexedPropertyAccessor(TProbeTally::ClassMeta(), "Items",
                                                            std::make_shared<TProbeTallyItems>());
    Probe->Name = "n";
    Probe->Lines.SetText("a=1\nb=2");
    Probe->Child = std::make_shared<ScriptingTest::TSample>();
    Probe->Child->Name = "kid";
    Project = TCoreIoC::Resolve<IZBProject>();
    Other = Project->GetActionLists()->AddNewActionList("Other");
    Caller->SetRootObject(std::dynamic_pointer_cast<ISerializable>(Project));
    Caller->StartAction(run.Context);
    run.Action->BaseEventCount = run.Action->GetScriptCount();
    Event = run.Action->AddScript("Event");
    Event->GetParams()->AddParam("Mode", TScriptParamType::ptVar)->SetValue(Platform::Variant("fast"));
  }
  ~TMemberProbes() { Caller->EndAction(true); }

  // The objects as parameters of the script.
  void Pass(const IZBActionScriptPtr& script) const
  {
    const auto pass = [&](const char* name, const IInterfacePtr& object) {
      script->GetParams()->AddParam(name, TScriptParamType::ptConst)->SetValue(ScriptObjectOf(object));
    };
    pass("Probe", Probe);
    pass("Tally", Tally);
    pass("Caller", Caller);
    script->GetParams()
      ->AddParam("Events", TScriptParamType::ptConst)
      ->SetValue(Platform::Variant(Platform::IDispatchPtr(std::make_shared<TZBCustomActionEventsWrapper>(Action))));
  }

  // What the scripts left behind: the probe's name, its lines, the list the
  // caller calls and the event's parameter.
  std::string Seen() const
  {
    const std::string called = Caller->GetActionListID() == Other->GetTargetID() ? "Other" : "-";
    return Probe->Name + " | " + Probe->Lines.CommaText() + " | " + called + " | " +
      Event->GetParams()->GetParamByName("Mode")->GetValue().AsString();
  }
};

struct TMemberCase
{
  const char* Kind;
  const char* JavaScript;
  const char* VBScript;
  const char* Python;
  const char* Seen;   // by TMemberProbes::Seen
  const char* Logged; // the last error logged, "" when the script succeeds
};

// Every kind of member reaches every language, called the way the kind
// says: an indexed property with its index (read as a call, written as an
// index in JavaScript and Python), the default member by calling the object.
TEST(ScriptLanguages, EveryKindOfMemberIsReachedFromEveryLanguage)
{
  const TMemberCase cases[] = {
    {"property read and written", "Probe.Name = Probe.Name + '!';", "Probe.Name = Probe.Name & \"!\"",
     "Probe.Name = Probe.Name + '!'", "n! | a=1,b=2 | - | fast", ""},
    {"indexed property read with its index", "Probe.Name = Probe.Lines.Values('b') + Probe.Lines.Strings(0);",
     "Probe.Name = Probe.Lines.Values(\"b\") & Probe.Lines.Strings(0)",
     "Probe.Name = Probe.Lines.Values('b') + Probe.Lines.Strings(0)", "2a=1 | a=1,b=2 | - | fast", ""},
    {"indexed property written with its index", "Probe.Lines.Values['b'] = '3'; Probe.Lines.Strings[0] = 'z';",
     "Probe.Lines.Values(\"b\") = \"3\"\nProbe.Lines.Strings(0) = \"z\"",
     "Probe.Lines.Values['b'] = '3'\nProbe.Lines.Strings[0] = 'z'", "n | z,b=3 | - | fast", ""},
    {"default member with an index", "Probe.Name = Probe.Lines(1);", "Probe.Name = Probe.Lines(1)",
     "Probe.Name = Probe.Lines(1)", "b=2 | a=1,b=2 | - | fast", ""},
    {"method without arguments", "Probe.Name = Probe.GetChild().Name;", "Probe.Name = Probe.GetChild().Name",
     "Probe.Name = Probe.GetChild().Name", "kid | a=1,b=2 | - | fast", ""},
    {"method with arguments", "Probe.Name = Probe.Join('x', 'y');", "Probe.Name = Probe.Join(\"x\", \"y\")",
     "Probe.Name = Probe.Join('x', 'y')", "xy | a=1,b=2 | - | fast", ""},
    {"action method registered by the scripting service", "Caller.SetActionListByName('Other');",
     "Caller.SetActionListByName \"Other\"", "Caller.SetActionListByName('Other')", "n | a=1,b=2 | Other | fast", ""},
    {"that method failing", "Caller.SetActionListByName('Nope');", "Caller.SetActionListByName \"Nope\"",
     "Caller.SetActionListByName('Nope')", "n | a=1,b=2 | - | fast", "Unable to find Action List: Nope"},
    {"host's indexed accessor", "Tally.Items[4] = 'four'; Probe.Name = Tally.Items(4);",
     "Tally.Items(4) = \"four\"\nProbe.Name = Tally.Items(4)", "Tally.Items[4] = 'four'\nProbe.Name = Tally.Items(4)",
     "four | a=1,b=2 | - | fast", ""},
    {"events by index and by name, their parameters by index and by name",
     "var e = Events.ActionEvents(0);\n"
     "Probe.Name = e.EventName + Events.ActionEventsByName('Event').ParameterNames(0) + e.ParameterValues('Mode');\n"
     "e.ParameterValues['Mode'] = 'slow';",
     "Set e = Events.ActionEvents(0)\n"
     "Probe.Name = e.EventName & Events.ActionEventsByName(\"Event\").ParameterNames(0) & e.ParameterValues(\"Mode\")\n"
     "e.ParameterValues(\"Mode\") = \"slow\"",
     "e = Events.ActionEvents(0)\n"
     "Probe.Name = e.EventName + Events.ActionEventsByName('Event').ParameterNames(0) + e.ParameterValues('Mode')\n"
     "e.ParameterValues['Mode'] = 'slow'",
     "EventModefast | a=1,b=2 | - | slow", ""},
  };
  for (const TMemberCase& c : cases)
    for (const auto& [language, text] :
         {std::pair{"JavaScript", c.JavaScript}, {"VBScript", c.VBScript}, {"Python", c.Python}}) {
      SCOPED_TRACE(std::string(language) + ", " + c.Kind + ": " + text);
      TLanguageRun run(language);
      const TMemberProbes probes(run);
      const bool succeeded = run.Run(text, {}, {}, [&](const IZBActionScriptPtr& script) { probes.Pass(script); });
      EXPECT_EQ(succeeded, std::string(c.Logged).empty()) << run.ErrorLog();
      EXPECT_EQ(probes.Seen(), c.Seen);
      if (*c.Logged) {
        EXPECT_NE(run.ErrorLog().find(c.Logged), std::string::npos) << run.ErrorLog();
      }
    }
}

// A whole number beyond a method's parameter is refused, naming the method
// and the range, in every language: never cut to its low bits.
TEST(ScriptLanguages, WholeNumbersBeyondAParameterAreRefusedNotCut)
{
  const std::string int32Range = "a whole number from -2147483648 to 2147483647";
  const std::string untouched = "n | a=1,b=2 | - | fast";
  const struct
  {
    const char* Kind;
    const char* JavaScript;
    const char* VBScript;
    const char* Python;
    std::string Seen;    // by TMemberProbes::Seen
    std::string Refusal; // the error logged; "" when the script succeeds
  } cases[] = {
    {"within the range", "Probe.Name = '' + Probe.Add(2147483646, 1);", "Probe.Name = Probe.Add(2147483646, 1)",
     "Probe.Name = str(Probe.Add(2147483646, 1))", "2147483647 | a=1,b=2 | - | fast", ""},
    // VBScript's through a variable that holds a 64-bit integer.
    {"beyond 32 bits", "Probe.Name = '' + Probe.Add(4294967295, 1);", "x = Probe.Limit\nProbe.Name = Probe.Add(x, 1)",
     "Probe.Name = str(Probe.Add(2**32 - 1, 1))", untouched,
     "The method \"Add\" takes " + int32Range + " as argument 1, not 4294967295"},
    {"beyond 16 bits", "Probe.Name = '' + Probe.Add(1, 40000);", "Probe.Name = Probe.Add(1, 40000)",
     "Probe.Name = str(Probe.Add(1, 40000))", untouched,
     "The method \"Add\" takes a whole number from -32768 to 32767 as argument 2, not 40000"},
    {"an action's Sleep", "Caller.Sleep(4294968796);", "Caller.Sleep 4294968796", "Caller.Sleep(2**32 + 1500)",
     untouched, "The method \"Sleep\" takes " + int32Range + " as argument 1, not 4294968796"},
    {"an action's ChildActions", "Caller.ChildActions(4294967296);", "Set c = Caller.ChildActions(4294967296)",
     "Caller.ChildActions(2**32)", untouched,
     "The method \"ChildActions\" takes " + int32Range + " as argument 1, not 4294967296"},
  };
  for (const auto& c : cases)
    for (const auto& [language, text] :
         {std::pair{"JavaScript", c.JavaScript}, {"VBScript", c.VBScript}, {"Python", c.Python}}) {
      SCOPED_TRACE(std::string(language) + ", " + c.Kind + ": " + text);
      TLanguageRun run(language);
      const TMemberProbes probes(run);
      probes.Probe->Limit = 4294967295U;
      const bool succeeded = run.Run(text, {}, {}, [&](const IZBActionScriptPtr& script) { probes.Pass(script); });
      EXPECT_EQ(succeeded, c.Refusal.empty()) << run.ErrorLog();
      EXPECT_EQ(probes.Seen(), c.Seen);
      EXPECT_NE(run.ErrorLog().find(c.Refusal), std::string::npos) << run.ErrorLog();
    }
}

// VBScript's CreateObject and JavaScript's ActiveXObject read one table: each
// name makes a working object in both, in any case, and nothing else does.
TEST(ScriptLanguages, BothLanguagesCreateTheSameObjectsByName)
{
  const struct
  {
    const char* Name;
    const char* JavaScript; // throws unless the object works
    const char* VBScript;   // the same in VBScript
  } cases[] = {
    {"Scripting.Dictionary",
     "var o = new ActiveXObject('SCRIPTING.dictionary'); o.Add('k', 1);\n"
     "if (o.Count != 1 || !o.Exists('k') || o.Item('k') != 1) throw new Error('dictionary');",
     "Set o = CreateObject(\"SCRIPTING.dictionary\") : o.Add \"k\", 1\n"
     "If o.Count <> 1 Or Not o.Exists(\"k\") Or o.Item(\"k\") <> 1 Then Err.Raise 5"},
    {"Scripting.FileSystemObject",
     "var o = new ActiveXObject('Scripting.FileSystemObject');\n"
     "if (o.GetFileName('/a/b.txt') != 'b.txt') throw new Error('files');",
     "Set o = CreateObject(\"Scripting.FileSystemObject\")\n"
     "If o.GetFileName(\"/a/b.txt\") <> \"b.txt\" Then Err.Raise 5"},
    {"VBScript.RegExp",
     "var o = new ActiveXObject('VBScript.RegExp'); o.Pattern = 'b+';\n"
     "if (!o.Test('abbc')) throw new Error('pattern');",
     "Set o = CreateObject(\"VBScript.RegExp\") : o.Pattern = \"b+\"\n"
     "If Not o.Test(\"abbc\") Then Err.Raise 5"},
    {"WScript.Shell",
     "var o = new ActiveXObject('WScript.Shell');\n"
     "if (o.ExpandEnvironmentStrings('plain') != 'plain') throw new Error('shell');",
     "Set o = CreateObject(\"WScript.Shell\")\n"
     "If o.ExpandEnvironmentStrings(\"plain\") <> \"plain\" Then Err.Raise 5"},
  };
  InitCore();
  std::vector<std::string> names;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    names.push_back(c.Name);
    TLanguageRun javaScript("JavaScript");
    EXPECT_TRUE(javaScript.Run(c.JavaScript)) << javaScript.ErrorText;
    TLanguageRun vbScript("VBScript");
    EXPECT_TRUE(vbScript.Run(c.VBScript)) << vbScript.ErrorText;
  }
  EXPECT_EQ(TCreatableObjects::Names(), names);

  TLanguageRun javaScript("JavaScript");
  EXPECT_FALSE(javaScript.Run("new ActiveXObject('No.Such')"));
  EXPECT_NE(javaScript.ErrorText.find("ActiveX component can't create object: 'No.Such'"), std::string::npos)
    << javaScript.ErrorText;
  TLanguageRun vbScript("VBScript");
  EXPECT_FALSE(vbScript.Run("Set o = CreateObject(\"No.Such\")"));
  EXPECT_NE(vbScript.ErrorText.find("ActiveX component can't create object"), std::string::npos) << vbScript.ErrorText;
  // A name is taken in any case.
  EXPECT_THROW(TCreatableObjects::Register("scripting.DICTIONARY", [] { return nullptr; }), Exception);
}

TEST(ScriptLanguages, JavaScriptTextsBeyondTheBasicPlaneCrossAsUtf8)
{
  // U+1F600 in UTF-8 and the replacement character for a lone surrogate.
  const std::string smile = "\xF0\x9F\x98\x80";
  const std::string replaced = "\xEF\xBF\xBD";
  const struct
  {
    std::string Text; // a JavaScript expression
    std::string Utf8; // what the host reads of it
  } cases[] = {
    {"'a" + smile + "z'", "a" + smile + "z"},
    {"'a\\uD83D\\uDE00z'", "a" + smile + "z"},
    {"'a\\uD83Dz\\uDE00'", "a" + replaced + "z" + replaced},
    // A host text reaches the script as JavaScript counts it.
    {"(function () { var t = ExtractFileName('/x/" + smile +
       "');\n"
       "  return t.length + ' ' + (t == '\\uD83D\\uDE00') + ' ' + t; })()",
     "2 true " + smile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TLanguageRun run("JavaScript");
    EXPECT_FALSE(run.Run("throw new Error(" + c.Text + ")"));
    std::string error = run.ErrorText;
    std::erase(error, '\r');
    EXPECT_TRUE(error.ends_with("\nError: " + c.Utf8)) << error;
  }
}

// Sets the JavaScript interpreters' memory limit for a test.
class TJavaScriptMemoryLimit
{
public:
  explicit TJavaScriptMemoryLimit(std::size_t bytes) : FOld(GetJavaScriptMemoryLimit())
  {
    SetJavaScriptMemoryLimit(bytes);
  }
  ~TJavaScriptMemoryLimit() { SetJavaScriptMemoryLimit(FOld); }
  TJavaScriptMemoryLimit(const TJavaScriptMemoryLimit&) = delete;
  TJavaScriptMemoryLimit& operator=(const TJavaScriptMemoryLimit&) = delete;

private:
  std::size_t FOld;
};

TEST(ScriptLanguages, RunningOutOfMemoryIsTheLanguagesErrorAndTheEngineGoesOn)
{
  const TJavaScriptMemoryLimit limit(32u << 20);
  const struct
  {
    const char* Language;
    const char* Script;
    const char* Error;  // in the error text
    const char* Caught; // catches the same error, failing on any other
  } cases[] = {
    {"JavaScript", "var s = 'x';\nwhile (true)\n  s = s + s;",
     "Error: Out of memory (a JavaScript interpreter may use 32 MiB)",
     "try {\n  var s = 'x';\n  while (true)\n    s = s + s;\n} catch (e) {\n  if (!(e instanceof Error))\n    throw "
     "e;\n}"},
    {"Python", "x = bytearray(1 << 62)", "MemoryError: Out of memory",
     "try:\n    x = bytearray(1 << 62)\nexcept MemoryError:\n    pass"},
    {"VBScript", "Err.Raise 7", "VBScript runtime error\nOut of memory",
     "On Error Resume Next\nErr.Raise 7\nn = Err.Number\nOn Error GoTo 0\nIf n <> 7 Then Err.Raise 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Language);
    TLanguageRun run(c.Language);
    EXPECT_FALSE(run.Run(c.Script));
    EXPECT_NE(run.ErrorText.find(c.Error), std::string::npos) << run.ErrorText;
    // The same engine runs the next script.
    EXPECT_TRUE(run.Run(c.Caught)) << run.ErrorText;
  }
}

} // namespace
} // namespace Kavlo::Testing
