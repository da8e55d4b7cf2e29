// Five small programs (a recursive function, two string-building loops, an
// array loop, a loop calling a member of a host object) timed in this
// interpreter and in the machine's python3, each timed inside its own
// interpreter in the same run. Both sides count the CPU time of the code
// alone, so a busy machine weighs on neither. Beside them, the memory a
// long text of simple statements takes at its peak while it is compiled and
// run, per statement, here and in python3.
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "VBScript/Kavlo.VBScript.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

extern char** environ;

using namespace Kavlo::Platform;

namespace {

struct TProgram
{
  const char* VBScript; // defines Sub Run
  const char* Python;   // defines run()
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
  {"Sub Run\n s = \"\"\n For i = 1 To 100000 : s = s & i & \",\" : Next\nEnd Sub\n",
   // Python's own in-place form: s = s + str(i) + ',' copies s each time.
   "def run():\n    s = ''\n    for i in range(1, 100001):\n        s += str(i) + ','\n"},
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

// What python3 prints running the code; empty when it did not run.
std::string PythonOutput(const std::string& code)
{
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return {};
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
    return {};
  ReapChild(pid);
  return output;
}

constexpr int PythonRuns = 20;

// Runs the program PythonRuns times in python3; the seconds one run took.
double PythonSeconds(const char* program)
{
  const std::string output =
    PythonOutput(std::string("import time\n") + program + "run()\nstart = time.process_time()\n" + "for _ in range(" +
                 std::to_string(PythonRuns) + "):\n    run()\n" + "print(time.process_time() - start)\n");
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

// 0 recursive function, 1 string building, 2 array loop, 3 member calls,
// 4 a text built of numbers and commas (s = s & i & ",").
BENCHMARK(VBScriptProgram)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PythonProgram)->DenseRange(0, 4)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The statements of the long text, in turn, valid in both languages.
constexpr const char* Statements[] = {"x = x + 1", "y = x * 2 - 1", "s = \"t\"", "z = y"};
constexpr int StatementCount = 200'000;
constexpr int Rounds = StatementCount / static_cast<int>(std::size(Statements));

std::string LongText()
{
  std::string text = "x = 0\ny = 0\n";
  for (int i = 0; i < Rounds; ++i)
    for (const char* statement : Statements)
      text.append(statement).append("\n");
  return text;
}

// Bytes of the heap in use, and the most since Reset.
struct THeapUse
{
  std::size_t Now = 0;
  std::size_t Peak = 0;
  void Reset() { Peak = Now; }
};
THeapUse HeapUse;

// Memory at the peak of Execute of the long text, per statement.
void VBScriptStatementMemory(benchmark::State& state)
{
  const std::string text = LongText();
  for (auto _ : state) {
    Kavlo::VBScript::TEngine engine;
    const std::size_t before = HeapUse.Now;
    HeapUse.Reset();
    engine.Execute(text);
    state.counters["bytes_per_statement"] = static_cast<double>(HeapUse.Peak - before) / StatementCount;
  }
}

// The same text compiled and run by python3: how far its peak resident
// memory grew (tracemalloc would take minutes).
void PythonStatementMemory(benchmark::State& state)
{
  std::string statements;
  for (const char* statement : Statements)
    statements.append("'").append(statement).append("',");
  const std::string program = "import resource\n"
                              "text = 'x = 0\\ny = 0\\n' + '\\n'.join([" +
    statements + "] * " + std::to_string(Rounds) + ") + '\\n'\n" +
    "before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
    "exec(compile(text, 'text', 'exec'), {})\n"
    "after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
    "print((after - before) * 1024 / " +
    std::to_string(StatementCount) + ")\n";
  for (auto _ : state) {
    const std::string output = PythonOutput(program);
    if (output.empty()) {
      state.SkipWithError("python3 did not run");
      break;
    }
    state.counters["bytes_per_statement"] = std::stod(output);
  }
}

BENCHMARK(VBScriptStatementMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(PythonStatementMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// Every allocation of the process counts in HeapUse.
void* operator new(std::size_t size)
{
  void* block = std::malloc(size == 0 ? 1 : size);
  if (!block)
    throw std::bad_alloc();
  HeapUse.Now += malloc_usable_size(block);
  HeapUse.Peak = std::max(HeapUse.Peak, HeapUse.Now);
  return block;
}

void operator delete(void* block) noexcept
{
  if (!block)
    return;
  HeapUse.Now -= malloc_usable_size(block);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
  operator delete(block);
}
