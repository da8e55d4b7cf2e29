/*
 * Measures what the runner costs per action by timing the same kind of list, 10,000 trivial
 * actions, in two ways: stepped by a TTargetRunner, and called directly in a loop. Each benchmark
 * builds its own TBenchList before its timed loop starts, so set-up is not counted. The gap
 * between the two actions-per-second figures is the runner's share of the time.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/ProjectTestSupport.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.h"
#include "Support/FakeProject.h"

#include <benchmark/benchmark.h>

using namespace Kavlo;

namespace {

constexpr int ActionCount = 10000;

// The simplest action there is: it succeeds.
class TSimpleAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The function-local static registers the class once, however often ClassMeta is called.
    static const TClassMeta& meta =
      TClassBuilder<TSimpleAction>("TBenchSimpleAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }
  bool Execute() override { return true; }
};

// Initialised at start-up, so the class is registered before a benchmark creates its actions.
[[maybe_unused]] const TClassMeta& Declared = TSimpleAction::ClassMeta();

struct TBenchList
{
  std::shared_ptr<Testing::TFakeProject> Project;
  std::shared_ptr<TTarget> List = std::make_shared<TTarget>();
  std::vector<std::shared_ptr<TSimpleAction>> Actions;

  TBenchList()
  {
    ProjectTest::RegisterProjectTypes();
    Project = std::make_shared<Testing::TFakeProject>();
    List->SetProject(Project);
    for (int index = 0; index < ActionCount; ++index) {
      auto action = std::make_shared<TSimpleAction>();
      action->SetRootObject(Project);
      action->SetDescription("Simple action");
      action->SetParent(List->GetRootAction());
      Actions.push_back(action);
    }
  }
};

// The runner stepping 10,000 simple actions in one list, no log records.
bool RunOnce(TBenchList& bench)
{
  // A new runner for each run keeps the last run's result out of this one; the list and its
  // actions are reused.
  auto runner = std::make_shared<TTargetRunner>(bench.List->GetParameters());
  runner->SetProject(bench.Project);
  runner->SetTarget(bench.List);
  runner->ProcessCommands(nullptr, TSteppingMode::None, nullptr);
  return runner->GetRunResult();
}

void BM_RunListOfSimpleActions(benchmark::State& state)
{
  TBenchList bench;
  RunOnce(bench); // actions make their standard scripts on first use
  for (auto _ : state)
    if (!RunOnce(bench))
      state.SkipWithError("the run failed");
  // The rate is 10,000 times the iterations, divided by the measured time: 5 ms per run shows as
  // 2,000,000.
  state.counters["actions/s"] =
    benchmark::Counter(static_cast<double>(ActionCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RunListOfSimpleActions)->Unit(benchmark::kMillisecond);

// The floor: each action's own work, called directly in a plain loop.
void BM_PlainLoopFloor(benchmark::State& state)
{
  TBenchList bench;
  for (auto _ : state)
    for (const auto& action : bench.Actions) {
      TZBAction& plain = *action;
      // Without this the compiler could drop the unused result, and the loop with it.
      benchmark::DoNotOptimize(plain.Execute());
    }
  state.counters["actions/s"] =
    benchmark::Counter(static_cast<double>(ActionCount), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainLoopFloor)->Unit(benchmark::kMillisecond);

} // namespace
