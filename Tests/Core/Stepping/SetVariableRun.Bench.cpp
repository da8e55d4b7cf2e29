#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Logging/Kavlo.Core.Logging.Archive.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
BENCHMARK(BM_SetVariableWholeRun_Host)
  ->Arg(10000)
  ->Arg(100000)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(1);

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

void CheckSQLite(int rc, int expected = SQLITE_OK)
{
  if (rc != expected)
    throw std::runtime_error("database call failed: " + std::string(sqlite3_errstr(rc)));
}

// The rows the archive gets from a run of count Set Variable actions: per
// action its row and two message lines.
struct TSetVariableRows
{
  explicit TSetVariableRows(int count)
  {
    for (int index = 0; index < count; ++index) {
      const std::string name = "V" + std::to_string(index);
      ActionIDs.push_back(Platform::NewGUIDString());
      ItemNames.push_back("set " + name);
      Lines.push_back("Variable " + name + " set to: value " + std::to_string(index));
    }
  }

  std::vector<std::string> ActionIDs, ItemNames, Lines;
};

// A statement of the floor's loop.
class TRawStatement
{
public:
  TRawStatement(sqlite3* db, const char* sql) { CheckSQLite(sqlite3_prepare_v2(db, sql, -1, &FStatement, nullptr)); }
  ~TRawStatement() { sqlite3_finalize(FStatement); }
  TRawStatement(const TRawStatement&) = delete;
  TRawStatement& operator=(const TRawStatement&) = delete;

  TRawStatement& Text(int parameter, const std::string& text)
  {
    sqlite3_bind_text(FStatement, parameter, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  TRawStatement& Int(int parameter, sqlite3_int64 value)
  {
    sqlite3_bind_int64(FStatement, parameter, value);
    return *this;
  }
  void Run()
  {
    CheckSQLite(sqlite3_step(FStatement), SQLITE_DONE);
    sqlite3_reset(FStatement);
  }

private:
  sqlite3_stmt* FStatement = nullptr;
};

// The floor of the archive's part of a whole run: the rows a run of count
// Set Variable actions leaves in the archive, written by a plain loop of
// prepared single-row inserts in one transaction, into a file of the
// archive's schema opened with the archive's settings. The texts are made
// before the clock starts.
void BM_SetVariableWholeRun_ArchiveFloor(benchmark::State& state)
{
  const int count = static_cast<int>(state.range(0));
  const TSetVariableRows rows(count);
  const std::string buildID = Platform::NewGUIDString();
  const std::string time = "2026-12-15 17:43:55.066";
  double cpuSeconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    const Testing::TTempFolder folder;
    const std::string file = folder.File("Floor.log5");
    TZBLogArchive().Open(file, false, nullptr);
    sqlite3* db = nullptr;
    CheckSQLite(sqlite3_open(file.c_str(), &db));
    CheckSQLite(sqlite3_exec(db,
                             "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"
                             " PRAGMA cache_size=-8192; PRAGMA temp_store=MEMORY;",
                             nullptr, nullptr, nullptr));
    {
      TRawStatement action(db,
                           "INSERT INTO \"Floor\" (BuildID, ActionID, OriginalActionID, Instance, ParentID,"
                           " LogType, Result, StartTime, EndTime, ItemName, ActionName, ActionType, Status,"
                           " Hidden, HasChildErrors) VALUES (?, ?, ?, 1, 2, 3, 1, ?, ?, ?, 'Set Variable',"
                           " 'TSetVariableAction', 5, 0, NULL)");
      TRawStatement line(db, "INSERT INTO \"Floor:ZBMessages\" (ParentID, Message, Tag) VALUES (?, ?, ?)");
      const std::string success = "Success";
      state.ResumeTiming();
      const double cpuStart = ProcessCPUSeconds();
      CheckSQLite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
      for (int index = 0; index < count; ++index) {
        const std::string& id = rows.ActionIDs[static_cast<std::size_t>(index)];
        action.Text(1, buildID).Text(2, id).Text(3, id).Text(4, time).Text(5, time);
        action.Text(6, rows.ItemNames[static_cast<std::size_t>(index)]).Run();
        const sqlite3_int64 logID = sqlite3_last_insert_rowid(db);
        line.Int(1, logID).Text(2, rows.Lines[static_cast<std::size_t>(index)]).Int(3, 0).Run();
        line.Int(1, logID).Text(2, success).Int(3, 1).Run();
      }
      CheckSQLite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
      cpuSeconds += ProcessCPUSeconds() - cpuStart;
      state.PauseTiming();
    }
    sqlite3_close(db);
    state.ResumeTiming();
  }
  const double actions = static_cast<double>(count) * static_cast<double>(state.iterations());
  state.counters["CPU us/action"] = cpuSeconds * 1e6 / actions;
  state.counters["per action"] = benchmark::Counter(
    static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetVariableWholeRun_ArchiveFloor)
  ->Arg(10000)
  ->Arg(100000)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(1);

} // namespace
