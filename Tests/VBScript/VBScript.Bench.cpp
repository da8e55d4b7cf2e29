// Four small programs (a recursive function, a string-building loop, an
// array loop, a loop calling a member of a host object) timed in this
// interpreter and in the machine's python3, each timed inside its own
// interpreter in the same run. Both sides count the CPU time of the code
// alone, so a busy machine weighs on neither.
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "VBScript/Kavlo.VBScript.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <string>

extern char** environ;

using namespace Kavlo::Platform;

namespace {

struct TProgram
{
  const char* VBScript;  // defines Sub Run
  const char* Python;    // defines run()
};

const TProgram Programs[] = {
  {"Function Fib(n)\n If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd Function\n"
   "Sub Run : x = Fib(20) : End Sub\n",
   "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
   "def run():\n    fib(20)\n"},
  {"Sub Run\n s = \"\"\n For i = 1 To 20000 : s = s & \"x\" : Next\nEnd Sub\n",
   "def run():\n    s = ''\n    for i in range(20000):\n        s = s + 'x'\n"},
  {"Sub Run\n Dim a(9999)\n For i = 0 To 9999 : a(i) = i : Next\n t = 0\n"
   " For i = 0 To 9999 : t = t + a(i) : Next\nEnd Sub\n",
   "def run():\n    a = [None] * 10000\n    for i in range(10000):\n        a[i] = i\n    t = 0\n"
   "    for i in range(10000):\n        t = t + a[i]\n"},
  {"Sub Run\n x = 0\n For i = 1 To 10000 : x = Host.Next(x) : Next\nEnd Sub\n",
   "class Host:\n    def Next(self, n):\n        return n + 1\nhost = Host()\n"
   "def run():\n    x = 0\n    for i in range(10000):\n        x = host.Next(x)\n"},
};

// The host object of the member-call loop: Next(n) gives n + 1.
class THost : public IDispatch
{
public:
  HRESULT GetIDsOfNames(std::span<const std::string>, std::span<DISPID> ids) override
  {
    ids[0] = 1;
    return S_OK;
  }
  TDispMemberKind GetMemberKind(DISPID) override { return TDispMemberKind::dmkMethod; }
  HRESULT Invoke(DISPID, TDispatchFlags, TDispParams& params, Variant* result, TExcepInfo*, std::uint32_t*) override
  {
    if (result)
      *result = Variant(params.Args[0].AsInteger() + 1);
    return S_OK;
  }
};

double ThreadCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void VBScriptProgram(benchmark::State& state)
{
  Kavlo::VBScript::TEngine engine;
  engine.AddNamedItem("Host", std::make_shared<THost>(), false);
  engine.Execute(Programs[state.range(0)].VBScript);
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    engine.Call("Run");
    state.SetIterationTime(ThreadCpuSeconds() - start);
  }
}

constexpr int PythonRuns = 20;

// Runs the program PythonRuns times in python3; the seconds one run took.
double PythonSeconds(const char* program)
{
  const std::string code = std::string("import time\n") + program + "run()\nstart = time.process_time()\n" +
                           "for _ in range(" + std::to_string(PythonRuns) + "):\n    run()\n" +
                           "print(time.process_time() - start)\n";
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return 0;
  TSpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.Get(), pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(actions.Get(), pipeEnds[0]);
  char python[] = "python3";
  char dashC[] = "-c";
  std::string codeText = code;
  char* argv[] = {python, dashC, codeText.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "python3", actions.Get(), nullptr, argv, environ);
  close(pipeEnds[1]);
  std::string output;
  char buffer[256];
  for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(count));
  close(pipeEnds[0]);
  if (spawned != 0)
    return 0;
  ReapChild(pid);
  return output.empty() ? 0 : std::stod(output) / PythonRuns;
}

void PythonProgram(benchmark::State& state)
{
  for (auto _ : state) {
    const double seconds = PythonSeconds(Programs[state.range(0)].Python);
    if (seconds <= 0) {
      state.SkipWithError("python3 did not run");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// 0 recursive function, 1 string building, 2 array loop, 3 member calls.
BENCHMARK(VBScriptProgram)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PythonProgram)->DenseRange(0, 3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
