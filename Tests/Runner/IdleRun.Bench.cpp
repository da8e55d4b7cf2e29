// How often kavlo-run's main thread wakes while its run only waits: the run's
// one action waits ten minutes, and each iteration counts the main thread's
// voluntary context switches (each one a sleep it woke from) over a second
// of that wait. WakeUpsPerSecond is the figure to watch: a few at most.
#include "Support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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

// kavlo-run on the waiting project, its home in the folder, until the object
// goes; the constructor returns once the action has started.
class TWaitingRun
{
public:
  explicit TWaitingRun(const Kavlo::Testing::TTempFolder& folder)
  {
    const std::string project = folder.Write("Waiting.qvp5", WaitingProject);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      environment.emplace_back(*entry);
    for (const char* key : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      environment.push_back(std::string(key) + "=" + folder.Path());
    std::vector<char*> envp;
    for (std::string& entry : environment)
      envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = KAVLO_RUN_PROGRAM;
    std::string noArchive = "-noarchive";
    std::string projectArgument = project;
    char* argv[] = {program.data(), noArchive.data(), projectArgument.data(), nullptr};

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int error = ::posix_spawn(&FProcess, program.c_str(), &actions, nullptr, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    FOutput = output[0];
    if (error != 0)
      throw std::runtime_error("kavlo-run did not start");
    WaitFor("wait ten minutes");
  }
  ~TWaitingRun()
  {
    ::kill(FProcess, SIGKILL);
    ::waitpid(FProcess, nullptr, 0);
    ::close(FOutput);
  }
  TWaitingRun(const TWaitingRun&) = delete;
  TWaitingRun& operator=(const TWaitingRun&) = delete;

  pid_t Process() const { return FProcess; }

private:
  // Reads the output until it holds the text (a minute at most).
  void WaitFor(const std::string& text)
  {
    std::string printed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (printed.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the action never started: " + printed);
      pollfd ready{FOutput, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0)
        continue;
      char buffer[4096];
      const ssize_t count = ::read(FOutput, buffer, sizeof buffer);
      if (count <= 0)
        throw std::runtime_error("kavlo-run ended: " + printed);
      printed.append(buffer, static_cast<std::size_t>(count));
    }
  }

  pid_t FProcess = 0;
  int FOutput = -1;
};

void IdleRunWakeUps(benchmark::State& state)
{
  const Kavlo::Testing::TTempFolder folder;
  const TWaitingRun run(folder);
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
