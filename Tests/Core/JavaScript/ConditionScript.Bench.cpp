#include "Support/ConditionBenchmark.h"

#include <benchmark/benchmark.h>

#include "duktape.h"

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

constexpr const char* Condition = "ZBVariables.COUNT > 2 && 'abc'.indexOf('b') == 1";

void BM_ConditionThroughTheEngine(benchmark::State& state)
{
  RunConditionThroughTheEngine(state, "JavaScript", Condition);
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
