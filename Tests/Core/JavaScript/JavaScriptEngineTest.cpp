/*
 * Exercises the JavaScript engine directly on a fake project and action, without running a
 * project. TJavaScriptRun binds an engine to an action; tests attach named scripts to that action,
 * have the engine execute or evaluate them by name, and inspect results, parameters, variables and
 * logged messages. Tests about reuse and binding create a separate engine from the engine class,
 * so that they can control each bind and release themselves. The syntax check goes through the
 * registered language instead.
 */
#include "Core/ScriptHost/ScriptHostTestSupport.h"

#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Kavlo::Testing {
namespace {

// An action of a fake project, bound to an engine of the real JavaScript
// backend as start-up registers it.
struct TJavaScriptRun
{
  std::shared_ptr<TFakeProject> Project;
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TScriptedAction> Action;
  IZBActionScriptEnginePtr Engine;

  // The action gets its project and is started with the context before the engine is bound to it,
  // so scripts find the project's variables and errors have a context to be logged to.
  TJavaScriptRun()
  {
    InitCore();
    (void)TScriptedAction::ClassMeta();
    Project = std::make_shared<TFakeProject>();
    Action = std::make_shared<TScriptedAction>();
    Action->SetRootObject(Project);
    Action->StartAction(Context);
    Engine = TCoreScripting::Provider()->GetScriptEngine("JavaScript", false);
    Engine->SetAction(Action);
  }
  // Undoes the set-up in reverse: the engine lets go of the action before it returns to the
  // provider, and the action ends last, when no engine is bound to it.
  ~TJavaScriptRun()
  {
    Engine->SetAction(nullptr);
    TCoreScripting::Provider()->ReleaseScriptEngine(Engine, true);
    Action->EndAction(true);
  }

  // The name is the key by which ExecuteScript and Evaluate later find this text.
  IZBActionScriptPtr Script(const std::string& name, const std::string& text)
  {
    IZBActionScriptPtr script = Action->AddScript(name);
    script->SetScriptLanguage("JavaScript");
    script->SetScript(text);
    return script;
  }
};

TEST(JavaScriptEngine, ActionScriptRoundTripsInOutParametersAndSeesTheVariablesObject)
{
  TJavaScriptRun run;
  Add(run.Project->Variables, "Greeting", TVariableType::btString, "hello");
  const IZBActionScriptPtr script = run.Script("Before",
                                               "var seen = ZBVariables.Greeting;\n"
                                               "ZBVariables.Greeting = seen + ' again';\n"
                                               "total = total + a;\n"
                                               "return helper(seen);");
  // With a = 2 and total = 40 the script sets total to 42. As a ptVar parameter, total carries
  // that back to the caller; it was added second, hence index 1 below. The return value is
  // helper('hello'), a length of 5, with helper coming from the global script text passed to
  // ExecuteScript.
  script->GetParams()->AddParam("a", TScriptParamType::ptConst)->SetValue(Platform::Variant(2));
  script->GetParams()->AddParam("total", TScriptParamType::ptVar)->SetValue(Platform::Variant(40));
  Platform::Variant result;
  std::string errorText;
  EXPECT_TRUE(run.Engine->ExecuteScript("Before", result, "function helper(x) { return x.length; }", errorText))
    << errorText;
  EXPECT_EQ(result.AsInteger(), 5);
  EXPECT_EQ(script->GetParams()->GetParam(1)->GetValue().AsInteger(), 42);
  EXPECT_EQ(run.Project->Variables->GetVariable("Greeting")->GetAsString(), "hello again");
}

TEST(JavaScriptEngine, ARuntimeErrorIsLoggedWithItsSectionAndLine)
{
  TJavaScriptRun run;
  run.Script("Before", "helper();")->GetParams()->AddParam("a", TScriptParamType::ptConst);
  Platform::Variant result;
  std::string errorText;
  EXPECT_FALSE(run.Engine->ExecuteScript("Before", result, "function helper() {\n  noSuchThing.x = 1;\n}", errorText));
  EXPECT_NE(errorText.find("ReferenceError"), std::string::npos) << errorText;
  const TMessages messages = run.Context->Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].first, "Error Executing script : Before");
  EXPECT_EQ(messages[2].first, "In Project Global Script, Line: 2");
}

TEST(JavaScriptEngine, ConditionsEvaluateToBooleans)
{
  const struct
  {
    const char* Expression;
    bool Value;
    // Null means that Evaluate must return Value. Otherwise Evaluate must throw a message
    // beginning with this text, and Value plays no part.
    const char* Error;
  } cases[] = {
    {"1 + 1 == 2", true, nullptr},
    {"7", true, nullptr},
    {"0", false, nullptr},
    {"'abc'.indexOf('z') >= 0", false, nullptr},
    {"ZBVariables.Flag == 'on'", true, nullptr},
    {"(", false, "Error In Expression:\r\ncompilation error\nSyntaxError"},
    {"missing + 1", false, "Error In Expression:\r\nruntime error\nReferenceError"},
  };
  for (const auto& c : cases) {
    // A new run for each case keeps variables and engine state from carrying over.
    TJavaScriptRun run;
    Add(run.Project->Variables, "Flag", TVariableType::btString, "on");
    run.Script("Condition", c.Expression);
    try {
      EXPECT_EQ(run.Engine->Evaluate("Condition"), c.Value) << c.Expression;
      // Reached only when nothing was thrown, so it fails a case that expected an error.
      EXPECT_EQ(c.Error, nullptr) << c.Expression;
    } catch (const Exception& e) {
      // Has to be an ASSERT: it leaves the test before a null Error could be passed to find below.
      ASSERT_NE(c.Error, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()).find(c.Error), 0u) << e.what();
    }
  }
}

TEST(JavaScriptEngine, SyntaxCheckReportsTheLine)
{
  TJavaScriptRun run;
  const IZBScriptLanguagePtr language = TCoreScripting::FindLanguage("JavaScript");
  ASSERT_NE(language, nullptr);
  TScriptSyntaxError error;
  EXPECT_TRUE(language->CheckScriptSyntax("var x = 1;", error)) << error.Message;
  // The stray parenthesis is on the third line, after two valid ones, so a line counted from zero
  // or always reported as the first would show.
  EXPECT_FALSE(language->CheckScriptSyntax("var x = 1;\nvar y = 2;\nvar z = );", error));
  EXPECT_EQ(error.Line, 3);
  EXPECT_NE(error.Message.find("SyntaxError"), std::string::npos) << error.Message;
}

// The real backend, counting the backends made and recording the names of
// the items each is given.
class TCountingBackend : public IScriptBackend
{
public:
  // Static, because the engine creates its backends through the registered factory and the test
  // never holds one. Both members outlive a test, so they are reset before use.
  static inline int Made = 0;
  static inline std::vector<std::string> Items;

  void AddNamedItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object,
                    bool globalMembers) override
  {
    Items.push_back(name);
    FInner->AddNamedItem(name, object, globalMembers);
  }
  bool RemoveNamedItem(const std::string& name) override { return FInner->RemoveNamedItem(name); }
  bool Open(const std::string& text, IScriptBackendSite& site) override { return FInner->Open(text, site); }
  void Close() override { FInner->Close(); }
  bool Reset() override { return FInner->Reset(); }
  bool Call(const std::string& name, std::span<Platform::Variant> args, Platform::Variant& result) override
  {
    return FInner->Call(name, args, result);
  }
  void Evaluate(const std::string& expression, Platform::Variant& result) override
  {
    FInner->Evaluate(expression, result);
  }
  bool CheckSyntax(const std::string& text, IScriptBackendSite& site) override
  {
    return FInner->CheckSyntax(text, site);
  }

private:
  // The comma expression counts first and then creates the real backend, so Made rises once for
  // each wrapper constructed.
  std::unique_ptr<IScriptBackend> FInner = (++Made, CreateJavaScriptBackend());
};

TEST(JavaScriptEngine, AnEngineGivenBackKeepsItsInterpreterAndItemsButNothingTheLastScriptDefined)
{
  TJavaScriptRun run;
  Add(run.Project->Variables, "Flag", TVariableType::btString, "on");
  TCountingBackend::Made = 0;
  // Replaces the factory for the whole process, so it must precede creation of the engine under
  // test and be undone at the end.
  TScriptBackends::Register("JavaScript", [] { return std::make_unique<TCountingBackend>(); });
  const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetScriptEngineClass("JavaScript")->Create();
  engine->SetAction(run.Action);
  // Leaves two kinds of trace: an undeclared assignment that would become a global, and an attempt
  // to overwrite ZBVariables. The returned 'on' shows that the overwrite had no effect even within
  // the same script.
  run.Script("Before", "implicit = 1;\nZBVariables = null;\nreturn ZBVariables.Flag;")
    ->GetParams()
    ->AddParam("a", TScriptParamType::ptConst);
  Platform::Variant result;
  std::string errorText;
  EXPECT_TRUE(engine->ExecuteScript("Before", result, "function helper() {}\nvar declared = 1;", errorText))
    << errorText;
  EXPECT_EQ(result.AsString(), "on");
  // What the pool does when the engine is given back and taken again.
  engine->SetAction(nullptr);
  engine->EngineReleased();
  engine->EngineAllocated();
  // Forgets the items added for the first binding, so that anything recorded from here on comes
  // from binding again.
  TCountingBackend::Items.clear();
  engine->SetAction(run.Action);
  // Covers the script's own name, a global function, a declared variable and an undeclared one.
  // Applied to an unknown name, typeof gives 'undefined' instead of throwing, so each check yields
  // a plain boolean.
  for (const char* name : {"Before", "helper", "declared", "implicit"})
    EXPECT_TRUE(engine->EvaluateScript("", std::string("typeof ") + name + " == 'undefined'", "JavaScript")) << name;
  EXPECT_TRUE(engine->EvaluateScript("", "ZBVariables.Flag == 'on'", "JavaScript"));
  // Nothing is new: the variables object and the action's object were bound again.
  EXPECT_EQ(TCountingBackend::Items, std::vector<std::string>{});
  engine->SetAction(nullptr);
  engine->EngineReleased();
  // Puts the real factory back for later tests. The checks above are EXPECTs, which do not return
  // early, so a failed one still reaches this line.
  TScriptBackends::Register("JavaScript", &CreateJavaScriptBackend);
  // One backend served both bindings, so the interpreter was kept, not rebuilt.
  EXPECT_EQ(TCountingBackend::Made, 1);
}

// WScript stands for the action bound at each run, is not there while none
// is, and does not keep an action alive once the engine lets go of it.
TEST(JavaScriptEngine, WScriptIsTheBoundActionOnly)
{
  TJavaScriptRun run;
  const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetScriptEngineClass("JavaScript")->Create();
  const auto makeAction = [&run](const std::string& description) {
    auto action = std::make_shared<TScriptedAction>();
    action->SetRootObject(run.Project);
    action->SetDescription(description);
    return action;
  };
  const auto evaluate = [&engine](const std::string& expression) {
    return engine->EvaluateScript("", expression, "JavaScript");
  };
  // Observes the first action without owning it.
  std::weak_ptr<TScriptedAction> first;
  {
    const std::shared_ptr<TScriptedAction> action = makeAction("first");
    first = action;
    engine->SetAction(action);
    EXPECT_TRUE(evaluate("WScript.Description == 'first'"));
    // Binding, unbinding and binding the same action again shows that WScript follows the current
    // binding, not the first one.
    engine->SetAction(nullptr);
    EXPECT_TRUE(evaluate("typeof WScript == 'undefined'"));
    engine->SetAction(action);
    EXPECT_TRUE(evaluate("WScript.Description == 'first'"));
    engine->SetAction(nullptr);
  }
  // The block's shared pointer is gone by now, so the action can still be alive only if the engine
  // or its interpreter holds a reference.
  EXPECT_TRUE(first.expired());
  const std::shared_ptr<TScriptedAction> second = makeAction("second");
  engine->SetAction(second);
  EXPECT_TRUE(evaluate("WScript.Description == 'second'"));
  engine->SetAction(nullptr);
  engine->EngineReleased();
}

TEST(JavaScriptEngine, InterruptStopsAnEndlessScript)
{
  TJavaScriptRun run;
  run.Script("Before", "while (true) {}")->GetParams()->AddParam("a", TScriptParamType::ptConst);
  // ExecuteScript blocks the calling thread for as long as the loop runs, so the interrupt has to
  // come from another one.
  std::thread interrupter([&run] {
    // Waits for the engine to report a run, so the interrupt is not sent before there is a script
    // to stop; the pause after it gives the loop time to get going.
    while (!run.Engine->IsRunning())
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.Engine->InterruptScript();
  });
  Platform::Variant result;
  std::string errorText;
  EXPECT_FALSE(run.Engine->ExecuteScript("Before", result, "", errorText));
  // The thread uses run by reference and must finish before run is destroyed; destroying a
  // std::thread that is still joinable would also terminate the program.
  interrupter.join();
  EXPECT_NE(errorText.find("interrupted"), std::string::npos) << errorText;
}

} // namespace
} // namespace Kavlo::Testing
