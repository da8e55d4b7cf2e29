// kavlo-run: runs a project from the command line.
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Platform/Kavlo.Platform.MainThread.h"
#include "Platform/Kavlo.Platform.StandardStreams.h"
#include "Runner/Kavlo.Runner.Console.h"
#include "Runner/Kavlo.Runner.Options.h"
#include "Runner/Kavlo.Runner.Packages.h"
#include "Runner/Kavlo.Runner.Run.h"
#include "Runner/Kavlo.Runner.Signals.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef KAVLO_WITH_MIMALLOC
#include <mimalloc.h>
#endif

namespace {

using namespace Kavlo::Runner;

constexpr int ExitFailed = 1;
constexpr int ExitBadInput = 2;

// One line however many the message has: each run of line breaks
// becomes a blank.
std::string OneLine(const std::string& text)
{
  std::string line;
  for (const char c : text)
    if (c != '\r' && c != '\n')
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line;
}

int BadInput(const std::string& what)
{
  std::fprintf(stderr, "kavlo-run: %s\nTry 'kavlo-run -help' for usage.\n", OneLine(what).c_str());
  return ExitBadInput;
}

// A large project's objects take hundreds of megabytes; on 2 MB pages the
// heap costs a tenth of the page faults. MIMALLOC_LARGE_OS_PAGES=0 in the
// environment keeps the small pages.
void TuneAllocator()
{
#ifdef KAVLO_WITH_MIMALLOC
  mi_option_set_enabled_default(mi_option_large_os_pages, true);
#endif
}

// The engine started for as long as the object lives, whatever ends it.
class TEngine
{
public:
  TEngine() { Kavlo::InitCore(); }
  ~TEngine() { Kavlo::ShutDownCore(); }
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;
};

// What the run needs of the engine beyond start-up.
void PrepareEngine(const TRunRequest& request, TConsole& console)
{
  HoldEndWhileLogsOpen();
  RegisterHostActions();
  LoadActionPackages(request.PackageFolders, console);
  LoadBuildServerFiles(request.ContextFile, request.TriggerFilesFile);
}

int Run(const TRunRequest& request)
{
  TConsole console(stdout, StandardOutputSettings(request.NoColour, request.Quiet));
  // The first stop signal also wakes the main thread, which sleeps while the
  // run only waits, so that it asks the run to stop.
  const TStopSignalWatch signalWatch(
    [&console] {
      AnnounceStop(console);
      Kavlo::Platform::WakeMainThread();
    },
    [&console] { EndProcessAtOnce(console); });
  try {
    const TEngine engine;
    PrepareEngine(request, console);
    return RunProject(request, console);
  } catch (const EBadInput& error) {
    return BadInput(error.Message());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kavlo-run: %s\n", error.what());
    return ExitFailed;
  }
}

} // namespace

int main(int argc, char** argv)
{
  // Before anything is opened: a closed output must not become the first
  // file the run opens.
  Kavlo::Platform::KeepStandardStreamsOpen();
  CatchStopSignals();
  TuneAllocator();
  TRunRequest request;
  try {
    request = ReadRunRequest(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EBadInput& error) {
    return BadInput(error.Message());
  }
  if (request.ShowUsage) {
    PrintUsage([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    return 0;
  }
  const int exitCode = Run(request);
  // A stop signal that came while the engine shut down still tells the
  // caller the process was stopped.
  const int signal = FirstStopSignal();
  return signal != 0 ? SignalExitCode(signal) : exitCode;
}
