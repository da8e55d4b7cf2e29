#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

using namespace Kavlo;

namespace {

// How a host runs the project.
enum class THost {
  // A stand-alone application instance as a host has it: action and
  // variable channels attached, the run written to the log archive.
  Full,
  // The same instance with its channels attached and the host's setting
  // that keeps runs out of the archive: the least logging a host can ask for.
  NoArchive,
  // The same instance without a log, every channel detached.
  Stripped,
};

// Saves to fileName a project of count project variables V0.. and as many
// Set Variable actions in its start list, action i setting Vi.
void SaveSetVariableProject(const std::string& fileName, int count)
{
  InitCore();
  const auto app = std::make_shared<TZBApplication>(false);
  app->NewProject();
  const IZBProjectPtr project = app->GetProject();
  const ITargetPtr list = project->GetActionLists()->GetStartActionList();
  for (int index = 0; index < count; ++index) {
    const std::string name = "V" + std::to_string(index);
    project->GetVariables()->AddVariable(name, "", TVariableType::btString, "", "", false, false, false, "", "");
    auto action = std::make_shared<TSetVariableAction>();
    action->SetRootObject(std::dynamic_pointer_cast<ISerializable>(project));
    action->SetDescription("set " + name);
    action->SetParent(list->GetRootAction());
    action->VariableName = name;
    action->NewValue = "value " + std::to_string(index);
  }
  if (!app->SaveProject(fileName, true))
    throw Exception("the project could not be saved");
}

// A saved Set Variable project (see SaveSetVariableProject) loaded by a
// host's application instance and run through a project runner.
class TSetVariableProject
{
public:
  TSetVariableProject(THost host, const std::string& fileName)
    : FHost(host), FApp(std::make_shared<TZBApplication>(host == THost::Full))
  {
    InitCore();
    FApp->SetDisableSaveLogtoArchive(host == THost::NoArchive);
    if (!FApp->LoadProject(fileName, TProjectLogMode::Load, nullptr, false, nullptr))
      throw Exception("the project could not be loaded");
    if (host == THost::Stripped)
      DetachChannels();
    const IZBProjectPtr project = FApp->GetProject();
    if (host != THost::Stripped && !project->GetVariables()->GetMessageChannel())
      throw Exception("the host's variable channel is not attached");
    FRunner.OnCompleted = [this](TProjectRunner&) { FCompleted = true; };
    FRunner.Init(FStepper);
    FRunner.SetProject(FApp, project);
  }
  ~TSetVariableProject() { FRunner.Shutdown(); }

  // Runs the project to its end; with the log, until the log holds that end.
  bool Run()
  {
    const std::string before = FHost == THost::Full ? LatestBuildID() : std::string();
    FCompleted = false;
    FRunner.Run();
    while (!FCompleted) {
      FRunner.Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (FHost == THost::Full)
      WaitForTheLogAfter(before);
    return FRunner.GetRunResult();
  }

private:
  void DetachChannels()
  {
    FApp->SetActionMessageChannel(nullptr);
    FApp->SetVariableMessageChannel(nullptr);
    for (IVariableNameSpacePtr nameSpace = FApp->GetProject()->GetVariables(); nameSpace;
         nameSpace = nameSpace->GetParentNamespace())
      nameSpace->SetMessageChannel(nullptr);
  }
  std::string LatestBuildID()
  {
    const IZBBuildHistoryItemPtr latest = FApp->GetLogReceiver()->GetArchive()->GetLatestBuildHistoryItem();
    return latest ? latest->GetBuildID() : std::string();
  }
  // Until the archive holds the end of a build newer than the one before.
  void WaitForTheLogAfter(const std::string& buildBefore)
  {
    const IZBLogReceiverPtr receiver = FApp->GetLogReceiver();
    for (;;) {
      const IZBBuildHistoryItemPtr latest = receiver->GetArchive()->GetLatestBuildHistoryItem();
      if (latest && latest->GetBuildID() != buildBefore && latest->GetEndTime() > 0 && receiver->GetFinished())
        return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  THost FHost;
  std::shared_ptr<TZBApplication> FApp;
  std::shared_ptr<TStepper> FStepper = std::make_shared<TStepper>();
  TProjectRunner FRunner;
  bool FCompleted = false;
};

// One run of the project per iteration; "per action" is the run's time
// divided by its actions, which stays flat as the project grows when each
// action costs the same.
void RunSetVariables(benchmark::State& state, THost host)
{
  const int count = static_cast<int>(state.range(0));
  const Testing::TTempFolder folder;
  const std::string fileName = folder.File("Set Variables.qvp5");
  SaveSetVariableProject(fileName, count);
  TSetVariableProject project(host, fileName);
  for (auto _ : state)
    if (!project.Run())
      state.SkipWithError("the run failed");
  state.counters["per action"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SetVariableRun_Host(benchmark::State& state)
{
  RunSetVariables(state, THost::Full);
}
BENCHMARK(BM_SetVariableRun_Host)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetVariableRun_Stripped(benchmark::State& state)
{
  RunSetVariables(state, THost::Stripped);
}
BENCHMARK(BM_SetVariableRun_Stripped)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's peak resident memory in MB since the last ResetPeakMemory.
double PeakMemoryMB()
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:"))
      return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// The CPU time of every thread of the process so far.
double ProcessCPUSeconds()
{
  timespec time{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Lowers the kernel's peak to the memory resident now.
void ResetPeakMemory()
{
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The whole of a host's job, timed in its parts: a new application instance
// loads the saved project, runs it and (for THost::Full) writes its log to
// the archive. The counters give actions per second of the load and of the
// run with its log, and the peak memory of the process; with each action
// costing the same, both rates stay flat and the memory grows with the
// project.
void RunWholeJob(benchmark::State& state, THost host)
{
  using TClock = std::chrono::steady_clock;
  const int count = static_cast<int>(state.range(0));
  const Testing::TTempFolder folder;
  const std::string fileName = folder.File("Set Variables.qvp5");
  SaveSetVariableProject(fileName, count);
  double loadSeconds = 0.0;
  double runSeconds = 0.0;
  double runCPUSeconds = 0.0;
  double peakMB = 0.0;
  for (auto _ : state) {
    ResetPeakMemory();
    const TClock::time_point start = TClock::now();
    TSetVariableProject project(host, fileName);
    const TClock::time_point loaded = TClock::now();
    const double cpuLoaded = ProcessCPUSeconds();
    if (!project.Run())
      state.SkipWithError("the run failed");
    loadSeconds += std::chrono::duration<double>(loaded - start).count();
    runSeconds += std::chrono::duration<double>(TClock::now() - loaded).count();
    runCPUSeconds += ProcessCPUSeconds() - cpuLoaded;
    peakMB = std::max(peakMB, PeakMemoryMB());
  }
  const double actions = static_cast<double>(count) * static_cast<double>(state.iterations());
  state.counters["load actions/s"] = actions / loadSeconds;
  state.counters["run actions/s"] = actions / runSeconds;
  state.counters["run CPU us/action"] = runCPUSeconds * 1e6 / actions;
  state.counters["peak MB"] = peakMB;
}

void BM_SetVariableWholeRun_Host(benchmark::State& state)
{
  RunWholeJob(state, THost::Full);
}
BENCHMARK(BM_SetVariableWholeRun_Host)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SetVariableWholeRun_NoArchive(benchmark::State& state)
{
  RunWholeJob(state, THost::NoArchive);
}
BENCHMARK(BM_SetVariableWholeRun_NoArchive)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
