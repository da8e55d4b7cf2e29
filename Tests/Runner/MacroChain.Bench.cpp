// A fresh kavlo-run, with its log archive, on a project of macros that each
// read the next (M0 = %M1%, ..., the last "end"): the load resets them all and
// the run's one Set Variable reads M0 through every link. The floor is the
// same project with plain variables, which read nothing. Each size runs at
// 100 and 1,000 links: a cost that grows with the chain's length keeps the
// ratio to the floor small at both.
#include "RunnerBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

std::string ChainProject(std::int64_t links, bool macros)
{
  std::string project = "Project\nbegin\n  name = \"Chain\"\n  target\n  begin\n    name = Default\n"
                        "    rootaction\n    begin\n      action.variable.set\n      begin\n"
                        "        description = \"read the chain\"\n        variablename = SHOWN\n"
                        "        newvalue = \"%M0%\"\n      end\n    end\n  end\n"
                        "  variable\n  begin\n    name = SHOWN\n  end\n";
  for (std::int64_t index = 0; index < links; ++index)
    project += "  variable\n  begin\n    name = M" + std::to_string(index) + "\n" +
      (macros ? "    ismacro = true\n" : "") + "    defaultvalue = \"" +
      (index + 1 < links ? "%M" + std::to_string(index + 1) + "%" : std::string("end")) + "\"\n  end\n";
  return project + "end\n";
}

void RunChain(benchmark::State& state, bool macros)
{
  const Kavlo::Testing::TTempFolder folder;
  const std::string project = folder.Write("Chain.qvp5", ChainProject(state.range(0), macros));
  for (auto _ : state) {
    Kavlo::Testing::TKavloRun run(folder, {project});
    if (run.Finish() != 0)
      state.SkipWithError(("kavlo-run failed: " + run.Printed()).c_str());
  }
}

void BM_KavloRunMacroChain(benchmark::State& state)
{
  RunChain(state, true);
}

void BM_KavloRunPlainVariables(benchmark::State& state)
{
  RunChain(state, false);
}

} // namespace

BENCHMARK(BM_KavloRunMacroChain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KavloRunPlainVariables)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
