// How often kavlo-run's main thread wakes while its run only waits: the run's
// one action waits ten minutes, and each iteration counts the main thread's
// voluntary context switches (each one a sleep it woke from) over a second
// of that wait. WakeUpsPerSecond is the figure to watch: a few at most.
#include "RunnerBenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <thread>

namespace {

const char* const WaitingProject =
  "Project\nbegin\n  name = \"Waiting\"\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n"
  "      action.delay\n      begin\n        description = \"wait ten minutes\"\n        delay = 600000\n"
  "      end\n    end\n  end\nend\n";

// The voluntary context switches of the process's main thread so far.
long MainThreadSwitches(pid_t pid)
{
  std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(key))
      return std::stol(line.substr(key.size()));
  throw std::runtime_error("kavlo-run ended before the measurement");
}

void IdleRunWakeUps(benchmark::State& state)
{
  const Kavlo::Testing::TTempFolder folder;
  Kavlo::Testing::TKavloRun run(folder, {"-noarchive", folder.Write("Waiting.qvp5", WaitingProject)});
  run.WaitFor("wait ten minutes");
  long wakeUps = 0;
  for (auto _ : state) {
    const long before = MainThreadSwitches(run.Process());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    wakeUps += MainThreadSwitches(run.Process()) - before;
  }
  state.counters["WakeUpsPerSecond"] =
    benchmark::Counter(static_cast<double>(wakeUps), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(IdleRunWakeUps)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
