/*
 * Runs hosted script engines against the fake languages of the test support and checks the
 * procedure text built around a script, the parameters that come back, the errors, breakpoints,
 * interruption and named items. A test typically adds scripts to the action of a TActionFixture,
 * borrows an engine with TakeEngine, runs it through ExecuteScript or Evaluate, and hands it back
 * with GiveBack. The provider, the backend log, the attached debugger and the registered constants
 * are shared by the whole process, so a test has to undo or reset what it changes there before
 * another one relies on it.
 */
#include "ScriptHostTestSupport.h"

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Debugging.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostedEngine.h"
#include "Core/Scripting/Kavlo.Core.Scripting.NamedItems.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// Takes a pooled or new engine and ties it to the action, whose scripts it then finds by name.
// Pair each call with GiveBack before the action's fixture goes out of scope.
IZBActionScriptEnginePtr TakeEngine(const std::string& language, const IZBActionPtr& action)
{
  // Called for its side effect: it registers the fake languages, without which the provider has no
  // engine to give.
  TScriptHostEnvironment::Get();
  const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetScriptEngine(language, false);
  engine->SetAction(action);
  return engine;
}

// The action is detached first, so the engine does not go into the pool still pointing at a
// fixture that is about to end. The final true offers the engine for reuse.
void GiveBack(const IZBActionScriptEnginePtr& engine)
{
  engine->SetAction(nullptr);
  TCoreScripting::Provider()->ReleaseScriptEngine(engine, true);
}

// Gives the script text the backend opened most recently, or an empty string when it has opened
// none.
std::string LastOpened()
{
  TBackendLog& log = TScriptHostEnvironment::Get().Log;
  // The returned string is built while the lock is still held, so another thread cannot change the
  // list during the copy.
  std::lock_guard lock(log.Lock);
  return log.Opened.empty() ? std::string() : log.Opened.back();
}

// Parameter b is by reference, and only JavaScript shows it: with the marking flag set its header
// names the parameter b_, while the other languages give the same header either way.
TEST(ProcedureTexts, EachLanguageGivesItsHeadersAndFooters)
{
  TScriptHostEnvironment::Get();
  TActionFixture run;
  const IZBActionScriptPtr script = run.Script("Before", "VBScript", "x");
  script->GetParams()->AddParam("a", TScriptParamType::ptConst);
  script->GetParams()->AddParam("b", TScriptParamType::ptVar);
  Platform::TStringList defParams;
  // The first line carries a default value; the definition headers use just the name part, so
  // these lines become "a, b".
  defParams.SetText("a=1\nb");
  const struct
  {
    std::shared_ptr<TZBScriptEngineClass> Class;
    const char* Header;
    const char* MarkedHeader;
    const char* Footer;
    const char* FunctionFooter;
    const char* DefProc;
    const char* DefFunction;
    const char* Comment;
  } cases[] = {
    {std::make_shared<TZBVBScriptEngineClass>(), "Sub Before(a, b)", "Sub Before(a, b)", "End Sub", "End Function",
     "Sub Act_Run(a, b)", "Function Act_Run(a, b)", "'"},
    {std::make_shared<TZBJavaScriptEngineClass>(), "function Before(a, b) {", "function Before(a, b_) {", "};", "}",
     "function Act_Run(a, b) {", "function Act_Run(a, b) {", "//"},
    {std::make_shared<TZBPowerShellEngineClass>(), "Parameters : $a, $b", "Parameters : $a, $b", "", "", "", "", "#"},
    {std::make_shared<TZBPythonEngineClass>(),
     "def Before(a, b): #NOTE : Iron Python causes memory leaks, we recommend not using Python until further notice",
     "def Before(a, b): #NOTE : Iron Python causes memory leaks, we recommend not using Python until further notice",
     "", "", "def Act_Run(a, b):", "def Act_Run(a, b):", "#"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Class->GetScriptHeader("Before", script->GetParams(), false), c.Header);
    EXPECT_EQ(c.Class->GetScriptHeader("Before", script->GetParams(), true), c.MarkedHeader);
    EXPECT_EQ(c.Class->GetScriptFooter(), c.Footer);
    EXPECT_EQ(c.Class->GetScriptFunctionFooter(), c.FunctionFooter);
    EXPECT_EQ(c.Class->GetActionDefScriptProcHeader("Run", "Act_", defParams), c.DefProc);
    EXPECT_EQ(c.Class->GetActionDefScriptFunctionHeader("Run", "Act_", defParams), c.DefFunction);
    EXPECT_EQ(c.Class->GetCommentToken(), c.Comment);
  }
  const IZBScriptEngineHelperPtr helper = TCoreScripting::Helper();
  // The helper finds the language without regard to case, and passes the marking flag on, hence
  // b_.
  EXPECT_EQ(helper->GetScriptHeader("javascript", "P", script->GetParams(), true), "function P(a, b_) {");
  // A language nobody registered yields an empty footer and no exception.
  EXPECT_EQ(helper->GetScriptFooter("Cobol"), "");
  // A null parameter list is accepted and gives an empty header.
  EXPECT_EQ(TZBPowerShellEngineClass().GetScriptHeader("P", nullptr, false), "");
}

// The text is header, body and footer joined by line breaks. A language without a procedure form
// of its own, Perl here, gets an empty header but still the closing brace, so its text starts with
// a line break.
TEST(ProcedureTexts, DefinitionScriptsBecomeProceduresOfTheLanguage)
{
  const std::vector<TDefinitionScriptParam> params{{"a", TZBEventParamType::ptIn, {}},
                                                   {"b", TZBEventParamType::ptInOut, {}}};
  const struct
  {
    const char* Language;
    TZBScriptType Type;
    const char* Expected;
  } cases[] = {
    {"VBScript", TZBScriptType::stProcedure, "Sub Run(a, b)\nbody\nEnd Sub"},
    {"VBScript", TZBScriptType::stFunction, "Function Run(a, b)\nbody\nEnd Function"},
    {"JavaScript", TZBScriptType::stProcedure, "function Run(a, b_) {\nbody\n}"},
    {"Perl", TZBScriptType::stFunction, "\nbody\n}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TZBHostedScriptEngine::DefinitionScriptProcedureText({"Run", c.Type, "body", params}, c.Language),
              c.Expected);
  // A standalone script has no procedure form, so asking for one raises an exception.
  try {
    TZBHostedScriptEngine::DefinitionScriptProcedureText({"Run", TZBScriptType::stStandalone, "x", {}}, "VBScript");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Wrong scripttype");
  }
}

// The VBScript body changes argument 1 by position. The JavaScript body assigns to the bare name b
// although the procedure's parameter is b_, so there the new value has to come back by name.
TEST(HostedEngine, InOutParametersComeBackInEitherLanguage)
{
  const struct
  {
    const char* Language;
    const char* Body;
    const char* Text;
  } cases[] = {
    {"VBScript", "set 1 changed", "Sub Before(a, b)\nset 1 changed\nEnd Sub\n"},
    {"JavaScript", "setvar b changed", "function Before(a, b_) {\nsetvar b changed\n};\n"},
  };
  for (const auto& c : cases) {
    TActionFixture run;
    const IZBActionScriptPtr script = run.Script("Before", c.Language, c.Body);
    script->GetParams()->AddParam("a", TScriptParamType::ptConst)->SetValue(Platform::Variant(1));
    script->GetParams()->AddParam("b", TScriptParamType::ptVar)->SetValue(Platform::Variant("start"));
    const IZBActionScriptEnginePtr engine = TakeEngine(c.Language, run.Action);
    Platform::Variant result;
    std::string errorText;
    EXPECT_TRUE(engine->ExecuteScript("Before", result, "", errorText)) << errorText;
    EXPECT_EQ(script->GetParams()->GetParam(1)->GetValue().AsString(), "changed") << c.Language;
    // The constant parameter keeps its value of 1 after the call.
    EXPECT_EQ(script->GetParams()->GetParam(0)->GetValue().AsInteger(), 1);
    EXPECT_EQ(LastOpened(), c.Text);
    GiveBack(engine);
  }
}

// The error sits in the global script, so its position is counted from the start of that section:
// the second line, and column 3 because two blanks come before the statement. The caller's error
// text holds the kind and description; the position goes to the log alone.
TEST(HostedEngine, AnErrorInTheGlobalScriptIsLoggedWithItsSectionAndLine)
{
  TActionFixture run;
  run.Script("Before", "VBScript", "call Helper")->GetParams()->AddParam("a", TScriptParamType::ptConst);
  const IZBActionScriptEnginePtr engine = TakeEngine("VBScript", run.Action);
  Platform::Variant result;
  std::string errorText;
  EXPECT_FALSE(engine->ExecuteScript("Before", result, "Sub Helper()\n  error Type mismatch\nEnd Sub", errorText));
  EXPECT_EQ(errorText, "runtime error\nType mismatch");
  const TMessages expected{{"Error Executing script : Before", TStatusTag::Error},
                           {"runtime error\nType mismatch", TStatusTag::Error},
                           {"In Project Global Script, Line: 2\nChar : 3", TStatusTag::Error}};
  EXPECT_EQ(run.Context->Messages(), expected);
  GiveBack(engine);
}

// The faulty statement is the script's first line but the second line of the opened text, after
// the procedure header. The logged line is 1, so the header has been subtracted.
TEST(HostedEngine, ACompileErrorFailsTheCallAndIsLogged)
{
  TActionFixture run;
  run.Script("After", "VBScript", "syntax-error");
  const IZBActionScriptEnginePtr engine = TakeEngine("VBScript", run.Action);
  Platform::Variant result;
  std::string errorText;
  EXPECT_FALSE(engine->ExecuteScript("After", result, "", errorText));
  EXPECT_EQ(errorText, "compilation error\nSyntax error");
  const TMessages messages = run.Context->Messages();
  // An assertion that ends the test, because the next line reads the third message.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2].first, "Line: 1\nChar : 1");
  GiveBack(engine);
}

// One engine runs two scripts in a row, and the named items must be registered for the second run
// as well as for the first.
TEST(HostedEngine, TheActionsItemsAreSeenByEveryScriptItRuns)
{
  TActionFixture run;
  run.Script("Before", "JavaScript", "return one");
  run.Script("After", "JavaScript", "return done");
  const IZBActionScriptEnginePtr engine = TakeEngine("JavaScript", run.Action);
  for (const char* name : {"Before", "After"}) {
    // Clears the items logged by the previous run, so the list below belongs to this script alone.
    TScriptHostEnvironment::Get().Reset();
    Platform::Variant result;
    std::string errorText;
    EXPECT_TRUE(engine->ExecuteScript(name, result, "", errorText)) << errorText;
    TBackendLog& log = TScriptHostEnvironment::Get().Log;
    std::vector<std::string> names;
    // An asterisk marks an item whose members are global, which lets name and flag be compared as
    // one string.
    for (const auto& [item, global] : log.Items)
      names.push_back(item + (global ? "*" : ""));
    // Only the first five items and their order are fixed; later ones are not compared.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"WScript", "@@@*", "QVConstants", "@@@@*", "@@@@@*"}))
      << name;
  }
  GiveBack(engine);
}

// A script error is raised as an expression error with its position before the result is looked
// at. Only a script that ran gets its result converted to a Boolean, so "maybe" fails with a
// conversion message instead.
TEST(HostedEngine, ConditionsEvaluateAfterTheirErrorIsChecked)
{
  const struct
  {
    const char* Expression;
    bool Value;
    // Null means that no exception is expected.
    const char* Error;
  } cases[] = {
    {"7", true, nullptr},
    {"0", false, nullptr},
    {"error Expected ')'", false, "Error In Expression:\r\nruntime error\nExpected ')'\r\nLine: 1\r\nCharacter: 3"},
    {"maybe", false, "Could not convert variant of type (UnicodeString) into type (Boolean)"},
  };
  for (const auto& c : cases) {
    TActionFixture run;
    run.Script("Condition", "VBScript", c.Expression);
    const IZBActionScriptEnginePtr engine = TakeEngine("VBScript", run.Action);
    try {
      EXPECT_EQ(engine->Evaluate("Condition"), c.Value) << c.Expression;
      // Reached only when Evaluate returned, so a row that expects an error fails here.
      EXPECT_EQ(c.Error, nullptr) << c.Expression;
    } catch (const Exception& e) {
      ASSERT_NE(c.Error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.Error);
    }
    GiveBack(engine);
  }
}

// An unquoted unit name ends at the first blank: "lib one.vbs" is looked up as "lib" and fails,
// while the word after ./sub_lib.vbs is ignored. Quotes keep a name with blanks whole.
TEST(HostedEngine, UnitsAreAppendedFromTheProjectFolder)
{
  TTempFolder folder;
  // The stream is a temporary, so the file is closed and written out by the end of the statement.
  // The error inside the unit is in a procedure no script calls, so it does not fail the run.
  std::ofstream(folder.Path() + "/lib one.vbs") << "Sub FromUnit()\nerror Unit failed\nEnd Sub\n";
  std::ofstream(folder.Path() + "/sub_lib.vbs") << "' nothing\n";
  const struct
  {
    const char* Use;
    const char* Error;
  } cases[] = {
    {"'USEUNIT \""
     "lib one.vbs\"",
     nullptr},
    {"'USEUNIT lib one.vbs", "Unabled to load file : lib"},
    {"'USEUNIT ./sub_lib.vbs trailing", nullptr},
    {"'USEUNIT missing.vbs", "Unabled to load file : missing.vbs"},
  };
  for (const auto& c : cases) {
    TActionFixture run;
    // Units are searched for in the folder of this name; the project file itself is never created.
    run.Project->FileName = folder.Path() + "/project.qvp5";
    run.Script("Before", "VBScript", std::string(c.Use) + "\nreturn ok");
    const IZBActionScriptEnginePtr engine = TakeEngine("VBScript", run.Action);
    Platform::Variant result;
    std::string errorText;
    EXPECT_EQ(engine->ExecuteScript("Before", result, "", errorText), c.Error == nullptr) << c.Use;
    if (c.Error)
      EXPECT_EQ(errorText, c.Error);
    else
      EXPECT_EQ(result.AsString(), "ok");
    GiveBack(engine);
  }
}

TEST(HostedEngine, ARunningScriptStopsWhenInterruptedFromAnotherThread)
{
  TActionFixture run;
  run.Script("Before", "JavaScript", "loop");
  const IZBActionScriptEnginePtr engine = TakeEngine("JavaScript", run.Action);
  std::thread stopper([&] {
    // Waits until the script is really running, so that the interrupt has something to stop.
    while (!engine->IsRunning())
      std::this_thread::yield();
    // The second thread reaches the engine through its action, as code that holds no engine
    // pointer would.
    TCoreScripting::Provider()->GetEngineForAction(run.Action)->InterruptScript();
  });
  Platform::Variant result;
  std::string errorText;
  // Blocks until the interrupt, because the fake "loop" statement does not end by itself.
  EXPECT_FALSE(engine->ExecuteScript("Before", result, "", errorText));
  // Joined before the engine and the fixture, which the thread uses by reference, go away.
  stopper.join();
  EXPECT_EQ(errorText, "Script execution interrupted.");
  EXPECT_FALSE(engine->IsRunning());
  // The engine runs the next script normally.
  run.Script("After", "JavaScript", "return ok");
  EXPECT_TRUE(engine->ExecuteScript("After", result, "", errorText));
  GiveBack(engine);
}

// Notes where each break happened and returns at once, after which the script goes on to its next
// break.
class TRecordingDebugger : public IScriptDebugger
{
public:
  void HandleBreakPoint(const TScriptBreak& where) override
  {
    Lines.push_back(where.Line);
    Names.push_back(where.ScriptName);
  }
  std::vector<int> Lines;
  std::vector<std::string> Names;
};

TEST(HostedEngine, BreaksReachAnAttachedDebuggerOnlyWhenDebuggingIsAllowed)
{
  const auto debugger = std::make_shared<TRecordingDebugger>();
  TScriptDebugging::SetDebugger(debugger);
  for (const bool disabled : {true, false}) {
    TActionFixture run;
    const IZBActionScriptPtr script = run.Script("Before", "VBScript", "return 1\nreturn 2\nbreak");
    script->AddBreakPoint(1);
    const IZBActionScriptEnginePtr engine = TakeEngine("VBScript", run.Action);
    engine->SetDisableDebugger(disabled);
    Platform::Variant result;
    std::string errorText;
    EXPECT_TRUE(engine->ExecuteScript("Before", result, "", errorText)) << errorText;
    GiveBack(engine);
  }
  // The debugger is attached process-wide and would otherwise see the breaks of later tests.
  TScriptDebugging::SetDebugger(nullptr);
  // Lines as the user counts them in the script, not in the procedure
  // text around it.
  EXPECT_EQ(debugger->Lines, (std::vector<int>{1, 3}));
  EXPECT_EQ(debugger->Names, (std::vector<std::string>{"Before", "Before"}));
}

// Lines and columns count from 1: in "z = BAD" on the third line the faulty word starts at column
// 5.
TEST(HostedEngine, SyntaxChecksReportTheFirstError)
{
  TScriptHostEnvironment::Get();
  const IZBScriptLanguagePtr language = TCoreScripting::FindLanguage("VBScript");
  ASSERT_NE(language, nullptr);
  TScriptSyntaxError error;
  EXPECT_TRUE(language->CheckScriptSyntax("x = 1", error));
  EXPECT_FALSE(language->CheckScriptSyntax("x = 1\ny = 2\nz = BAD", error));
  EXPECT_EQ(error.Line, 3);
  EXPECT_EQ(error.Column, 5);
  EXPECT_EQ(error.Message, "Unexpected BAD");
}

TEST(NamedItems, ConstantsAreReadByNameWithoutCase)
{
  TScriptHostEnvironment::Get();
  TDispatchWrapperData::SetConstant("spCRLF", Platform::Variant("\r\n"));
  const std::shared_ptr<Platform::IDispatch> constants = CreateConstantsWrapper();
  // The constant was registered as "spCRLF" and neither spelling matches it exactly.
  for (const std::string name : {"spcrlf", "SPCRLF"}) {
    Platform::DISPID id = Platform::DISPID_UNKNOWN;
    ASSERT_EQ(constants->GetIDsOfNames({&name, 1}, {&id, 1}), Platform::S_OK);
    EXPECT_EQ(Platform::DispatchInvoke(*constants, id, Platform::DISPATCH_PROPERTYGET).AsString(), "\r\n");
  }
  const std::string names[] = {"spCRLF", "named"};
  Platform::DISPID ids[2];
  // A lookup of several names reports failure if one is unknown, yet still fills in the ids it
  // found: ids[0] is used below.
  EXPECT_EQ(constants->GetIDsOfNames(names, ids), Platform::DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[1], Platform::DISPID_UNKNOWN);
  Platform::TDispParams none;
  // Constants can be read as properties but not called as methods.
  EXPECT_EQ(constants->Invoke(ids[0], Platform::DISPATCH_METHOD, none, nullptr, nullptr, nullptr),
            Platform::DISP_E_MEMBERNOTFOUND);
}

} // namespace
