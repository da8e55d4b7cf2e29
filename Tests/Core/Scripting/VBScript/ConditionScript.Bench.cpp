#include "Support/ConditionBenchmark.h"
#include "VBScript/Kavlo.VBScript.h"

#include <benchmark/benchmark.h>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

constexpr const char* Condition = "ZBVariables.COUNT > 2 And InStr(\"abc\", \"b\") = 2";

void BM_ConditionThroughTheEngine(benchmark::State& state)
{
  RunConditionThroughTheEngine(state, "VBScript", Condition);
}
BENCHMARK(BM_ConditionThroughTheEngine);

// The peer: the same expression evaluated by the interpreter directly, in
// one engine that lives for the whole run, over an object of the script's
// own class.
void BM_ConditionPlainEvaluate(benchmark::State& state)
{
  VBScript::TEngine engine;
  engine.Execute("Class TVariables : Public COUNT : End Class\n"
                 "Set ZBVariables = New TVariables : ZBVariables.COUNT = 3\n");
  for (auto _ : state)
    if (!engine.Evaluate(Condition).AsBoolean())
      state.SkipWithError("the condition failed");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionPlainEvaluate);

} // namespace
