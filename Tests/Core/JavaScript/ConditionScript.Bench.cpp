#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/ScriptHost/ScriptHostTestSupport.h"

#include <benchmark/benchmark.h>

#include "duktape.h"

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

constexpr const char* Condition = "ZBVariables.COUNT > 2 && 'abc'.indexOf('b') == 1";

// A condition as a run checks it: an engine taken from the pool, bound to
// the action, the condition evaluated, the engine given back (a run holds
// the provider).
void BM_ConditionThroughTheEngine(benchmark::State& state)
{
  InitCore();
  (void)TScriptedAction::ClassMeta();
  auto project = std::make_shared<TFakeProject>();
  Add(project->Variables, "COUNT", TVariableType::btInteger, "3");
  auto context = std::make_shared<TFakeActionContext>();
  auto action = std::make_shared<TScriptedAction>();
  action->SetRootObject(project);
  action->StartAction(context);
  IZBActionScriptPtr script = action->AddScript("Condition");
  script->SetScriptLanguage("JavaScript");
  script->SetScript(Condition);
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  for (auto _ : state) {
    const IZBActionScriptEnginePtr engine = provider->GetScriptEngine("JavaScript", false);
    engine->SetAction(action);
    if (!engine->Evaluate("Condition"))
      state.SkipWithError("the condition was false");
    engine->SetAction(nullptr);
    provider->ReleaseScriptEngine(engine, true);
  }
  action->EndAction(true);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionThroughTheEngine);

// The peer: the same kind of expression evaluated by the interpreter
// directly, on one heap that lives for the whole run.
void BM_ConditionPlainPeval(benchmark::State& state)
{
  duk_context* ctx = duk_create_heap_default();
  duk_eval_string_noresult(ctx, "var ZBVariables = { COUNT: 3 };");
  for (auto _ : state) {
    if (duk_peval_string(ctx, Condition) != 0 || !duk_get_boolean(ctx, -1))
      state.SkipWithError("the condition failed");
    duk_pop(ctx);
  }
  duk_destroy_heap(ctx);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionPlainPeval);

} // namespace
