/*
 * Runs Python scripts through the core's script engine and checks what comes back: the result, the
 * parameters, the error text and the logged messages. TPythonRunFixture makes a project, an action
 * with local variables and a fake context, then binds an engine from the provider to the action.
 * Its Run stores the text as script "S" on the action and has the engine execute it by that name,
 * so parameters are read back from the action afterwards. Fixtures share the process and its one
 * interpreter, so several tests check that nothing leaks between runs. The library option is
 * tested in a child process, because it matters only until the interpreter has started.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Core/Scripting/Kavlo.Core.Scripting.PowerShell.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Engine.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/Concurrently.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"
#include "Support/Registrations.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace Kavlo::Testing;

namespace {

// The whole core: the engines, the provider and the action items.
bool RegisterOnce()
{
  // Nothing here remembers an earlier call: each fixture calls InitCore again, in the parallel
  // test from several threads at once, so InitCore has to bear that. The return value only lets a
  // member initializer make the call.
  InitCore();
  return true;
}

// An action with scripts and a local namespace of its own.
class TPythonAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The static makes the registration happen on the first call alone, also when several threads
    // make their fixtures at the same time.
    static const TClassMeta& meta = TClassBuilder<TPythonAction>("TPythonAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }

  bool Execute() override { return true; }
  // Scripts of this action see the variables of Local, and through it those of the project.
  IVariableNameSpacePtr GetVariableNameSpace() override { return Local; }

  // Null until the fixture sets it, which it does before the action starts.
  IVariableNameSpacePtr Local;
};

// One parameter to give a script. A Value written as {} is an empty variant, for parameters that
// the script itself is to fill.
struct TParamCase
{
  std::string Name;
  TScriptParamType Kind;
  Variant Value;
};

// A running action bound to a Python engine.
class TPythonRunFixture
{
  // First: the project registers types too, which must not race.
  const bool FRegistered = RegisterOnce();

public:
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TPythonAction> Action;
  IZBActionScriptEnginePtr Engine;

  // The action's class is registered before the first action of it is made. The action then gets
  // its variables, its project and its context before the engine is bound to it, so the engine is
  // never handed a half-prepared action.
  TPythonRunFixture()
  {
    (void)TPythonAction::ClassMeta();
    Action = std::make_shared<TPythonAction>();
    // The project's variables are the outer namespace: a name missing in Local is found there, and
    // one present in both means the local variable.
    Action->Local = NewNamespace("Local", TVariableScope::vtLocal, Project->Variables);
    Action->SetRootObject(Project);
    Action->StartAction(Context);
    Engine = TCoreScripting::Provider()->GetScriptEngine("Python", false);
    Engine->SetAction(Action);
  }
  // Undoes the constructor from the end: the engine lets go of the action, goes back to the
  // provider, and only then does the action end.
  ~TPythonRunFixture()
  {
    Engine->SetAction(nullptr);
    TCoreScripting::Provider()->ReleaseScriptEngine(Engine, true);
    Action->EndAction(true);
  }
  // A copy would release the same engine and end the same action a second time.
  TPythonRunFixture(const TPythonRunFixture&) = delete;
  TPythonRunFixture& operator=(const TPythonRunFixture&) = delete;

  IZBActionScriptPtr Script(const std::string& name, const std::string& text,
                            const std::vector<TParamCase>& params = {})
  {
    IZBActionScriptPtr script = Action->AddScript(name);
    script->SetScriptLanguage("Python");
    script->SetScript(text);
    // The script gets exactly the parameters passed in, in their order, as the tests read them
    // back by index.
    script->GetParams()->Clear();
    for (const TParamCase& param : params)
      script->GetParams()->AddParam(param.Name, param.Kind)->SetValue(param.Value);
    return script;
  }

  // Runs a new script "S"; result starts as "untouched".
  bool Run(const std::string& text, Variant& result, std::string& errorText, const std::vector<TParamCase>& params = {},
           const std::string& globalCode = {})
  {
    Script("S", text, params);
    // A marker no script sets, so a test can tell a run that left the result alone from one that
    // set it to false or to nothing.
    result = Variant("untouched");
    // The engine finds the script by its name on the bound action. errorText is not cleared here,
    // so a caller that reuses one string relies on what the engine does with it.
    return Engine->ExecuteScript("S", result, globalCode, errorText);
  }

  // The texts logged under one tag, in the order they came. They add up over all runs of the
  // fixture, so a test with several runs has to allow for earlier ones.
  std::vector<std::string> Messages(TStatusTag tag) const
  {
    std::vector<std::string> texts;
    for (const auto& [text, messageTag] : Context->Messages())
      if (messageTag == tag)
        texts.push_back(text);
    return texts;
  }
};

// The value's type and text; arrays item by item.
std::string Text(const Variant& value)
{
  // The type number goes in front so that a comparison of texts also notices a changed type: the
  // whole number 17 gives "3:17", while the string "17" would have another number before the
  // colon.
  if (!value.IsArray())
    return std::to_string(value.VarType()) + ":" + value.AsString();
  std::string text = "[";
  // Both bounds belong to the array, and the lower one need not be 0. Each item is followed by a
  // comma, the last one too, and nested arrays come out in their own brackets.
  for (int i = value.ArrayLowBound(); i <= value.ArrayHighBound(); ++i)
    text += Text(value.ArrayItem(i)) + ",";
  return text + "]";
}

// A script may assign to an In parameter, but the new value stays in the run: with a = 21 passed
// as In, "b = a * 2" and then "a = 5" leave b at 42 and a still at 21. InOut values are written
// back.
constexpr TScriptParamType In = TScriptParamType::ptConst;
constexpr TScriptParamType InOut = TScriptParamType::ptVar;

TEST(PythonEngine, ScriptsLeaveResultAndInOutParameters)
{
  const struct
  {
    const char* Script;
    std::vector<TParamCase> Params;
    // With a parameter named Result, in either spelling used here, this is the truth of its final
    // value; without one it stays "untouched". Truth is Python's, except that the text 'false'
    // counts as false although it is not empty.
    Variant Result;                             // after the run
    // Lists only the parameters worth checking. 10 ** 20 comes back as a double, while 10 ** 400
    // is beyond any double and comes back as its digits in text. A parameter the script deletes
    // keeps its old value.
    std::vector<std::pair<int, Variant>> After; // parameter index, value after the run
  } cases[] = {
    {"Result = 1 + 1", {{"Result", InOut, {}}}, Variant(true), {}},
    {"Result = 0", {{"Result", InOut, Variant(true)}}, Variant(false), {{0, Variant(0)}}},
    {"result = None", {{"result", InOut, Variant(true)}}, Variant(false), {}},
    {"Result = 'True'", {{"Result", InOut, {}}}, Variant(true), {}},
    // Python's truth: the value itself goes back to the parameter.
    {"Result = []", {{"Result", InOut, Variant(true)}}, Variant(false), {}},
    {"Result = 'maybe'", {{"Result", InOut, {}}}, Variant(true), {{0, Variant("maybe")}}},
    {"Result = 'false'", {{"Result", InOut, Variant(true)}}, Variant(false), {{0, Variant("false")}}},
    {"Result = ''", {{"Result", InOut, Variant(true)}}, Variant(false), {}},
    {"Result = {'a': 1}", {{"Result", InOut, {}}}, Variant(true), {}},
    {"", {{"Result", InOut, Variant(7)}}, Variant(true), {{0, Variant(7)}}},
    {"x = 1", {}, Variant("untouched"), {}},
    {"Result = True", {{"Result", In, Variant(false)}}, Variant(true), {{0, Variant(false)}}},
    {"b = a * 2\na = 5",
     {{"a", In, Variant(21)}, {"b", InOut, {}}},
     Variant("untouched"),
     {{0, Variant(21)}, {1, Variant(42)}}},
    {"s += ' world'\nf = f / 4\nn = 2 ** 40\nl = [1, 'two']",
     {{"s", InOut, Variant("hello")}, {"f", InOut, Variant(3.0)}, {"n", InOut, {}}, {"l", InOut, {}}},
     Variant("untouched"),
     {{0, Variant("hello world")},
      {1, Variant(0.75)},
      {2, Variant(std::int64_t(1) << 40)},
      {3, Variant::Array(0, {Variant(1), Variant("two")})}}},
    {"big = 10 ** 20\nhuge = 10 ** 400",
     {{"big", InOut, {}}, {"huge", InOut, {}}},
     Variant("untouched"),
     {{0, Variant(1e20)}, {1, Variant("1" + std::string(400, '0'))}}},
    {"del d", {{"d", InOut, Variant("kept")}}, Variant("untouched"), {{0, Variant("kept")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    // A new action and engine for each case, so no parameter or variable of one case reaches the
    // next.
    TPythonRunFixture run;
    Variant result;
    std::string errorText;
    EXPECT_TRUE(run.Run(c.Script, result, errorText, c.Params)) << errorText;
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(result, c.Result);
    const IZBActionScriptParamsPtr params = run.Action->GetScriptByName("S")->GetParams();
    for (const auto& [index, value] : c.After)
      EXPECT_EQ(Text(params->GetParam(index)->GetValue()), Text(value)) << params->GetParam(index)->GetName();
  }
}

// A whole number beyond 64 bits never passes for a 64-bit one, also where
// its nearest double, -2^63, would.
TEST(PythonEngine, AWholeNumberBeyond64BitsIsNoneOfThem)
{
  // Doubles just beyond -2^63 lie 2048 apart. So -2^63 - 1 and -2^63 - 1024 both round to -2^63,
  // the latter as a tie that goes to the even neighbour, and would pass a range check made on the
  // double. -2^63 - 1025 is the first to round to the next double. In Python -2 ** 63 means -(2 **
  // 63).
  const struct
  {
    const char* Number;
    std::optional<std::int64_t> AsInt64; // none: refused
  } cases[] = {
    {"-2 ** 63", std::numeric_limits<std::int64_t>::min()},
    {"2 ** 63 - 1", std::numeric_limits<std::int64_t>::max()},
    {"-2 ** 63 - 1", std::nullopt},
    {"-2 ** 63 - 1024", std::nullopt},
    {"-2 ** 63 - 1025", std::nullopt},
    {"2 ** 63", std::nullopt},
    {"-2 ** 64", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Number);
    TPythonRunFixture run;
    Variant result;
    std::string errorText;
    // The run itself succeeds even for a number that is too large; only reading it as a 64-bit
    // integer is refused.
    ASSERT_TRUE(run.Run(std::string("n = ") + c.Number, result, errorText, {{"n", InOut, {}}})) << errorText;
    const Variant value = run.Action->GetScriptByName("S")->GetParams()->GetParam(0)->GetValue();
    if (c.AsInt64)
      EXPECT_EQ(value.AsInt64(), *c.AsInt64);
    else
      EXPECT_THROW(value.AsInt64(), Platform::EVariantOverflowError) << value.AsString();
  }
}

TEST(PythonEngine, EveryRunStartsFromFreshGlobalsAfterTheGlobalCode)
{
  TPythonRunFixture run;
  Variant result;
  std::string errorText;
  // Sets a global that the next run on the same engine must not find.
  ASSERT_TRUE(run.Run("leftover = 1", result, errorText));
  ASSERT_TRUE(run.Run("Result = 'leftover' in globals()", result, errorText, {{"Result", InOut, {}}}));
  EXPECT_EQ(result, Variant(false));
  // The function comes from the global code alone, so the call works only if that code ran first
  // and in the same globals as the script.
  ASSERT_TRUE(run.Run("Result = twice(21) == 42", result, errorText, {{"Result", InOut, {}}},
                      "def twice(x):\n    return 2 * x\n"))
    << errorText;
  EXPECT_EQ(result, Variant(true));
}

TEST(PythonEngine, WhatARunChangesInBuiltinsAndModulesEndsWithIt)
{
  TPythonRunFixture run;
  Variant result;
  std::string errorText;
  // Damages what the runs of a process would otherwise share: a name added to builtins, one
  // replaced and one removed, a module swapped for a string, one dropped from sys.modules, and one
  // newly imported.
  ASSERT_TRUE(run.Run("import builtins, sys, json, os\n"
                      "builtins.HANDED_ON = 'hunter2'\n"
                      "builtins.len = lambda value: 0\n"
                      "del builtins.abs\n"
                      "sys.modules['json'] = 'not json'\n"
                      "del sys.modules['os']\n"
                      "import csv\n",
                      result, errorText))
    << errorText;
  // What the next run sees, each a test of its own.
  const char* const checks[] = {
    "not hasattr(builtins, 'HANDED_ON')",  "len('ab') == 2",       "abs(-1) == 1", "json.dumps([1]) == '[1]'",
    "sys.modules['genericpath'].os is os", "'csv' in sys.modules",
  };
  // One run for each check, so a failure names the very thing that was not restored. The last
  // check wants csv still loaded: restoring does not throw out modules that a run imported
  // properly.
  for (const char* check : checks) {
    SCOPED_TRACE(check);
    ASSERT_TRUE(run.Run(std::string("import builtins, sys, json, os\nResult = ") + check, result, errorText,
                        {{"Result", InOut, {}}}))
      << errorText;
    EXPECT_EQ(result, Variant(true));
  }
}

TEST(PythonEngine, ErrorsFailTheRunNamingTheirLine)
{
  const struct
  {
    const char* Script;
    const char* GlobalCode;
    const char* ErrorText;
  } cases[] = {
    {"x = 1\ny = x / 0", "", "ZeroDivisionError: division by zero\r\nLine: 2"},
    {"x = = 1", "", "SyntaxError: invalid syntax\r\nLine: 1\r\nChar : 5"},
    {"def f():\n    return missing\n\nf()", "", "NameError: name 'missing' is not defined\r\nLine: 2"},
    {"x = 1", "y = 1\nraise ValueError('bad value')", "ValueError: bad value\r\nIn Project Global Script, Line: 2"},
    {"raise SystemExit(3)", "", "SystemExit: 3\r\nLine: 1"},
    {"class C:\n    def __bool__(self):\n        raise ValueError('no truth')\nResult = C()", "",
     "ValueError: no truth\r\nLine: 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Script);
    TPythonRunFixture run;
    Variant result;
    std::string errorText;
    EXPECT_FALSE(run.Run(c.Script, result, errorText, {{"Result", InOut, {}}}, c.GlobalCode));
    EXPECT_EQ(errorText, c.ErrorText);
    // A failed run leaves the result alone, even where the script had already assigned to Result.
    EXPECT_EQ(result, Variant("untouched"));
    // The log gets the same text as the caller, after a line that names the script.
    EXPECT_EQ(run.Messages(TStatusTag::Error), (std::vector<std::string>{"Error Executing script : S", c.ErrorText}));
  }
}

TEST(PythonEngine, PrintedLinesReachTheLogAndErrorLinesFailTheRun)
{
  TPythonRunFixture run;
  Variant result;
  std::string errorText;
  // Text is collected until its line ends: 'a 1' without an end and 'b' make one message, "a 1b".
  // What is left unfinished when the script ends is logged as well.
  EXPECT_TRUE(run.Run("print('hello')\nprint('a', 1, end='')\nprint('b')\nprint('no end', end='')", result, errorText));
  EXPECT_EQ(run.Messages(TStatusTag::Information), (std::vector<std::string>{"hello", "a 1b", "no end"}));

  // A second fixture, so the messages of the first run are not counted here.
  TPythonRunFixture failing;
  // Writing to stderr does not stop the script, as the later print shows, but the run counts as
  // failed once it is over.
  EXPECT_FALSE(failing.Run("import sys\nsys.stderr.write('went wrong\\n')\nprint('after')", result, errorText));
  EXPECT_EQ(errorText, "went wrong");
  EXPECT_EQ(failing.Messages(TStatusTag::Information), std::vector<std::string>{"after"});
  // The order is the reverse of that for an exception: the stderr line is logged first, and the
  // line naming the script follows.
  EXPECT_EQ(failing.Messages(TStatusTag::Error),
            (std::vector<std::string>{"went wrong", "Error Executing script : S"}));
}

TEST(PythonEngine, ConditionsAssignTheirTextToResult)
{
  TPythonRunFixture run;
  // The value is judged as a script's Result is, so 'False' is false although Python takes any
  // non-empty string as true. Of the statements, "0; 1" becomes "Result = 0; 1" and gives false,
  // and "a = 0" assigns 0 to both names.
  const struct
  {
    const char* Text;
    bool Value;
  } cases[] = {{"1 == 1", true},
               {"2 < 1", false},
               {"0", false},
               {"-3", true},
               {"1.5", true},
               {"None", false},
               {"[]", false},
               {"[0]", true},
               {"''", false},
               {"'abc'", true},
               {"'False'", false},
               {"{}", false},
               // Texts that are no expression run after "Result = " as statements.
               {"0; 1", false},
               {"1; 0", true},
               {"a = 0", false},
               {"(1 ==\n 1)", true}};
  for (const auto& c : cases) {
    // Each text goes both ways: as a script of the action evaluated by name, and as bare text with
    // its language. Both must agree.
    run.Script("Cond", c.Text);
    EXPECT_EQ(run.Engine->Evaluate("Cond"), c.Value) << c.Text;
    EXPECT_EQ(run.Engine->EvaluateScript("expr", c.Text, "Python"), c.Value) << c.Text;
  }
  // Positions refer to the condition's own text, not to one with "Result = " in front: "1 +" has
  // three characters and fails at the fourth, where an operand is missing.
  const struct
  {
    const char* Text;
    const char* Error;
  } broken[] = {
    {"1 +", "SyntaxError: invalid syntax\r\nLine: 1\r\nChar : 4"},
    {"\n1", "SyntaxError: invalid syntax\r\nLine: 1\r\nChar : 1"},
    {"# note\n1", "SyntaxError: invalid syntax\r\nLine: 1\r\nChar : 1"},
    {"1 / 0", "ZeroDivisionError: division by zero\r\nLine: 1"},
  };
  for (const auto& c : broken) {
    run.Script("Broken", c.Text);
    try {
      // Evaluate has no error text to hand back, so a failure has to come as an exception.
      run.Engine->Evaluate("Broken");
      ADD_FAILURE() << "a broken condition must raise: " << c.Text;
    } catch (const Exception& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Failed to evaluate script.\r\n") + c.Error) << c.Text;
    }
  }
  EXPECT_THROW(run.Engine->Evaluate("Missing"), Exception);
}

TEST(PythonEngine, ScriptsReadAndAssignVariablesThroughTheVariablesObject)
{
  // MYVAR is local and COUNT belongs to the project. The script reaches them through two names of
  // the variables object, and GetVariable finds COUNT by 'count', whatever the case. COUNT is
  // added as text but is an integer, so adding 1 to it gives 42.
  TPythonRunFixture run;
  Add(run.Action->Local, "MYVAR", TVariableType::btString, "abc");
  Add(run.Project->Variables, "COUNT", TVariableType::btInteger, "41");
  Variant result;
  std::string errorText;
  EXPECT_TRUE(run.Run("Result = QVVariables.MYVAR == 'abc' and ZBVariables.GetVariable('count') == 41\n"
                      "QVVariables.MYVAR = 'changed'\n"
                      "ZBVariables.COUNT = ZBVariables.COUNT + 1",
                      result, errorText, {{"Result", InOut, {}}}))
    << errorText;
  EXPECT_EQ(result, Variant(true));
  EXPECT_EQ(run.Action->Local->GetVariableValue("MYVAR").AsString(), "changed");
  EXPECT_EQ(run.Project->Variables->GetVariableValue("COUNT").AsInteger(), 42);

  // An unknown variable is an error on its line, not an empty value that a script might take for a
  // real one.
  EXPECT_FALSE(run.Run("x = QVVariables.NOSUCH", result, errorText));
  EXPECT_EQ(errorText, "AttributeError: object has no member 'NOSUCH'\r\nLine: 1");
}

TEST(PythonEngine, TheVariablesObjectSetsAndListsVariables)
{
  TPythonRunFixture run;
  // The same name in both namespaces shows which one a script sets, and that the list does not
  // repeat it.
  Add(run.Action->Local, "SHADOWED", TVariableType::btString, "inner");
  Add(run.Project->Variables, "SHADOWED", TVariableType::btString, "outer");
  Add(run.Project->Variables, "COUNT", TVariableType::btInteger, "1");
  Variant result;
  std::string errorText;
  ASSERT_TRUE(run.Run("ZBVariables.SetVariable('count', 7)\n"
                      "ZBVariables.SetVariable('SHADOWED', 'set')\n"
                      "List = ZBVariables.GetVariableList()",
                      result, errorText, {{"List", InOut, {}}}))
    << errorText;
  EXPECT_EQ(run.Project->Variables->GetVariableValue("COUNT").AsInteger(), 7);
  EXPECT_EQ(run.Action->Local->GetVariableValue("SHADOWED").AsString(), "set") << "the inner one is set";
  EXPECT_EQ(run.Project->Variables->GetVariableValue("SHADOWED").AsString(), "outer");
  const std::string list = run.Action->GetScriptByName("S")->GetParams()->GetParam(0)->GetValue().AsString();
  EXPECT_TRUE(list.ends_with("\r\n")) << list;
  // The first and the last place where the name is found are the same, so it occurs once.
  EXPECT_EQ(list.find("SHADOWED\r\n"), list.rfind("SHADOWED\r\n")) << "listed once: " << list;
  EXPECT_NE(list.find("COUNT\r\n"), std::string::npos) << list;

  // SetVariable creates nothing: a name that does not exist is an error, and so is a call without
  // a value.
  EXPECT_FALSE(run.Run("ZBVariables.SetVariable('NOSUCH', 1)", result, errorText));
  EXPECT_EQ(errorText, "RuntimeError: Variable not found : NOSUCH\r\nLine: 1");
  EXPECT_FALSE(run.Run("ZBVariables.SetVariable('COUNT')", result, errorText));
  EXPECT_EQ(errorText, "RuntimeError: SetVariable takes a variable's name and its value\r\nLine: 1");
}

TEST(PythonEngine, ScriptsSeeTheRegisteredConstantsAndGlobalObjects)
{
  TPythonRunFixture run;
  // Registered after the engine was bound, and still seen by the next run.
  TDispatchWrapperRegistry::RegisterConstant("kPythonSample", Variant(17));
  Variant result;
  std::string errorText;
  ASSERT_TRUE(
    run.Run("Seen = (kPythonSample, Pontivar.isrunningunderpontivar)", result, errorText, {{"Seen", InOut, {}}}))
    << errorText;
  // The Python tuple comes back as an array, with the type of each item kept.
  EXPECT_EQ(Text(run.Action->GetScriptByName("S")->GetParams()->GetParam(0)->GetValue()), "[3:17,11:False,]");
  // A parameter of the same name hides the constant.
  ASSERT_TRUE(
    run.Run("Seen = kPythonSample", result, errorText, {{"Seen", InOut, {}}, {"kPythonSample", In, Variant(2)}}))
    << errorText;
  EXPECT_EQ(run.Action->GetScriptByName("S")->GetParams()->GetParam(0)->GetValue(), Variant(2));
}

TEST(PythonEngine, DefinitionScriptsRunAfterTheCommonScripts)
{
  TPythonRunFixture run;
  // The same engine object also runs definition scripts, through a second interface, and with the
  // action it is already bound to.
  const auto runner = std::dynamic_pointer_cast<IDefinitionScriptRunner>(run.Engine);
  ASSERT_TRUE(runner);
  const TZBScriptType function = TZBScriptType::stFunction;
  TDefinitionScript script{
    "OnExecute",
    function,
    "Flag = Twice(Flag)\nResult = Package() + ' ' + str(Count)",
    {{"Count", TZBEventParamType::ptIn, Variant(3)}, {"Flag", TZBEventParamType::ptInOut, Variant(4)}}};
  Variant result;
  // Both common scripts share the script's globals: Twice makes 8 of the 4 in Flag, and Package
  // gives the first half of "package 3". Flag goes back because it is ptInOut, while Count is only
  // read.
  ASSERT_TRUE(runner->ExecuteDefinitionScript(script, result, "def Twice(x):\n    return 2 * x",
                                              "def Package():\n    return 'package'"));
  // Unlike ExecuteScript, this does not reduce the result to true or false.
  EXPECT_EQ(result, Variant("package 3")) << "copied unchanged";
  EXPECT_EQ(script.Params[1].Value, Variant(8));
  EXPECT_EQ(script.Params[0].Value, Variant(3));

  TDefinitionScript plain{"OnValidate", function, "x = 1", {}};
  ASSERT_TRUE(runner->ExecuteDefinitionScript(plain, result, "", ""));
  // The result still held "package 3" from the run before, so True was really written.
  EXPECT_EQ(result, Variant(true)) << "a script that sets no result leaves True";

  // A failure names the section and line it happened in.
  const struct
  {
    const char* Script;
    const char* ActionCommon;
    const char* Location;
  } failures[] = {
    {"x = 1\nraise ValueError('bad')", "", "ValueError: bad\r\nLine: 2"},
    {"Result = Broken()", "def Broken():\n    return missing",
     "NameError: name 'missing' is not defined\r\n"
     "In Action CommonScript, Line: 2"},
  };
  for (const auto& failure : failures) {
    TDefinitionScript failing{"OnExecute", function, failure.Script, {}};
    // The fixture's log already holds the errors of the earlier cases. Each failure adds exactly
    // two, the line naming the script and then the error.
    const std::size_t before = run.Messages(TStatusTag::Error).size();
    EXPECT_FALSE(runner->ExecuteDefinitionScript(failing, result, failure.ActionCommon, ""));
    const std::vector<std::string> errors = run.Messages(TStatusTag::Error);
    ASSERT_EQ(errors.size(), before + 2) << failure.Script;
    EXPECT_EQ(errors[before], "Error Executing script : OnExecute");
    EXPECT_EQ(errors[before + 1], failure.Location);
  }
  // Unbound, the failure raises.
  run.Engine->SetAction(nullptr);
  TDefinitionScript failing{"OnExecute", function, "raise ValueError('unbound')", {}};
  try {
    runner->ExecuteDefinitionScript(failing, result, "", "");
    ADD_FAILURE() << "an unbound failure must raise";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("ValueError: unbound"), std::string::npos) << error.what();
  }
  // Gives the fixture's destructor the bound engine it expects.
  run.Engine->SetAction(run.Action);
}

TEST(PythonEngine, InterruptStopsARunningScript)
{
  TPythonRunFixture run;
  run.Engine->InterruptScript(); // nothing runs: no effect on the next run
  Variant result;
  std::string errorText;
  // Starts as true, so that only the interrupted run can make it false.
  bool succeeded = true;
  std::thread runner([&] { succeeded = run.Run("while True:\n    pass", result, errorText); });
  // An interrupt sent while nothing runs is lost, and the script would then loop for ever, so the
  // test waits until the run has begun.
  while (!run.Engine->IsRunning())
    std::this_thread::yield();
  run.Engine->InterruptScript();
  // The other thread writes succeeded, result and errorText, so they are read only after the join.
  runner.join();
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(errorText, "Script execution interrupted.");
  EXPECT_FALSE(run.Engine->IsRunning());

  // Loops whose handlers catch what they can: the interrupt still ends them.
  const char* const swallowingScripts[] = {
    "while True:\n    try:\n        pass\n    except Exception:\n        pass",
    "while True:\n    try:\n        pass\n    except BaseException:\n        pass",
    "while True:\n    try:\n        while True:\n            pass\n    except BaseException as e:\n"
    "        try:\n            pass\n        except BaseException:\n            pass",
    "def spin():\n    while True:\n        try:\n            pass\n        except BaseException:\n            pass\n"
    "while True:\n    try:\n        spin()\n    except BaseException:\n        pass",
  };
  // All on the one engine, so each run also starts after an interrupted one.
  for (const char* script : swallowingScripts) {
    SCOPED_TRACE(script);
    std::thread swallowing([&] { succeeded = run.Run(script, result, errorText); });
    while (!run.Engine->IsRunning())
      std::this_thread::yield();
    run.Engine->InterruptScript();
    swallowing.join();
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(errorText, "Script execution interrupted.");
  }

  // An ordinary script succeeds afterwards: no interrupt is left over to stop it.
  EXPECT_TRUE(run.Run("Result = sum(range(100000)) > 0", result, errorText, {{"Result", InOut, {}}})) << errorText;
  EXPECT_EQ(result, Variant(true));
}

TEST(PythonEngine, ParallelRunsEachSeeTheirOwnVariables)
{
  constexpr int Runs = 4;
  std::vector<std::function<void()>> tasks;
  std::vector<Variant> results(Runs);
  std::vector<std::string> errors(Runs);
  for (int i = 0; i < Runs; ++i)
    tasks.emplace_back([i, &results, &errors] {
      TPythonRunFixture run;
      Add(run.Action->Local, "MINE", TVariableType::btInteger, std::to_string(i));
      // In range(2000), k % 500 is 0 for 0, 500, 1000 and 1500, so MINE is added four times: task
      // 2 must get 8. Had another task's variable been read in between, the sum would differ. One
      // line is printed each round, which makes the 20 messages, and an error ends the rounds
      // early.
      for (int round = 0; round < 20 && errors[i].empty(); ++round)
        run.Run("total = 0\nfor k in range(2000):\n    total += QVVariables.MINE if k % 500 == 0 else 0\n"
                "print(total)\nResult = total == 4 * QVVariables.MINE and Mine == QVVariables.MINE",
                results[i], errors[i], {{"Result", InOut, {}}, {"Mine", In, Variant(i)}});
      EXPECT_EQ(run.Messages(TStatusTag::Information).size(), 20u);
    });
  RunConcurrently(tasks);
  for (int i = 0; i < Runs; ++i) {
    EXPECT_EQ(errors[i], "") << i;
    EXPECT_EQ(results[i], Variant(true)) << i;
  }
}

TEST(PythonEngine, PowerShellIsKnownButNotInstalled)
{
  RegisterOnce();
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  // The language is registered, so its class is found; only asking for an engine fails.
  ASSERT_TRUE(provider->GetScriptEngineClass("PowerShell"));
  try {
    provider->GetScriptEngine("PowerShell", false);
    ADD_FAILURE() << "PowerShell must not give an engine";
  } catch (const Exception& error) {
    EXPECT_TRUE(
      std::string(error.what()).starts_with("Microsoft PowerShell is not installed or is not accessible.\r\n"));
  }
  // A Python engine is not kept for reuse, though its class is asked through the same provider.
  EXPECT_FALSE(provider->GetScriptEngineClass("Python")->CanBeCached());
  EXPECT_THROW(TPythonRunFixture().Engine->AddItem("X", nullptr, false), Exception);
}

TEST(PythonEngine, EachLanguageSaysWhetherItRunsHere)
{
  RegisterOnce();
  const struct
  {
    const char* Language;
    bool Installed;
  } cases[] = {{"JavaScript", true}, {"VBScript", true}, {"Python", true}, {"PowerShell", false}};
  for (const auto& c : cases) {
    const IZBScriptLanguagePtr language = TCoreScripting::FindLanguage(c.Language);
    // Asserted first, because the next line uses the pointer.
    ASSERT_NE(language, nullptr) << c.Language;
    EXPECT_EQ(language->IsInstalled(), c.Installed) << c.Language;
  }
}

// The Python library option of a process whose interpreter has not
// started: a wrong one fails Python (the start is tried again), a mended
// one starts it, and a change after that leaves it running. Exits with 0,
// or with 1 after saying what went wrong.
[[noreturn]] void ExitWithTheOptionsEffect()
{
  // No script or language check may come before the first option is set: either could start the
  // interpreter and make the option meaningless.
  RegisterOnce();
  if (!ScriptOptions())
    RegisterGeneralOptions();
  const std::shared_ptr<IZBScriptOptions> options = ScriptOptions();
  const IZBScriptLanguagePtr python = TCoreScripting::FindLanguage("Python");
  std::string wrong;
  // Notes the failure and goes on, so one run reports every step that went wrong.
  const auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    wrong += what;
  };
  const std::string missing = "/nonexistent/kavlo-python";
  options->SetPythonLibraryDir(missing);
  if (python->IsInstalled())
    fail("a wrong option started Python");
  try {
    // The exception may come from the fixture's constructor, which asks for the engine, or from
    // the run itself; the try covers both.
    Variant result;
    std::string errorText;
    TPythonRunFixture().Run("x = 1", result, errorText);
    fail("a script ran with a wrong option");
  } catch (const std::exception& error) {
    const std::string expected =
      "The Python runtime " + missing + " could not be started: PythonLibraryDir names no such file or folder";
    // One side is a std::string, so this compares the texts and not the pointers.
    if (error.what() != expected)
      fail(std::string("the script failed with ") + error.what());
  }
  options->SetPythonLibraryDir("");
  if (!python->IsInstalled())
    fail("the mended option did not start Python");
  // The path is wrong again, but the interpreter is already running and the option is no longer
  // looked at.
  options->SetPythonLibraryDir(missing);
  if (!python->IsInstalled())
    fail("a change after the start stopped Python");
  std::exit(wrong.empty() ? 0 : 1);
}

// In a process of its own: the interpreter starts once per process.
TEST(PythonEngineDeathTest, TheLibraryOptionTakesEffectUntilTheInterpreterStarts)
{
  // This style starts the test program anew for the child instead of only forking, so no
  // interpreter that earlier tests started is carried into it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code decides; what the child wrote to stderr is not checked, but says which step
  // failed.
  EXPECT_EXIT(ExitWithTheOptionsEffect(), ::testing::ExitedWithCode(0), "");
}

} // namespace
