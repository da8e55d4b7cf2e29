#include "Runner/Kavlo.Runner.Run.h"

#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Platform/Kavlo.Platform.MainThread.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"
#include "Runner/Kavlo.Runner.Console.h"
#include "Runner/Kavlo.Runner.EngineReports.h"
#include "Runner/Kavlo.Runner.LogHold.h"
#include "Runner/Kavlo.Runner.MessageFeed.h"
#include "Runner/Kavlo.Runner.Options.h"
#include "Runner/Kavlo.Runner.Project.h"
#include "Runner/Kavlo.Runner.Signals.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace Kavlo::Runner {

namespace {

// How long the run's last records may take to reach the console after the
// runner reported the end.
constexpr std::chrono::seconds RunDelivery{30};
// How long a second signal waits for a run under way to post its start.
constexpr std::chrono::seconds RunStartPosting{5};
// How long the main thread sleeps at most while the run only waits: it
// wakes at once for the run's replies, its queued calls and a stop signal,
// and at least this often to redraw the progress and flush the output.
constexpr std::chrono::milliseconds IdleWake{250};

// What an exported log holds besides the actions and their messages.
const TZBLogExportOptions ExportOptions{
  TZBLogExportOption::eoIncludeActionOutput,    TZBLogExportOption::eoIncludeActionType,
  TZBLogExportOption::eoIncludeActionStartTime, TZBLogExportOption::eoIncludeActionEndTime,
  TZBLogExportOption::eoIncludeActionRunTime,   TZBLogExportOption::eoIncludeSummary,
  TZBLogExportOption::eoIncludeHeading,         TZBLogExportOption::eoIncludeXMLRoot,
  TZBLogExportOption::eoIncludeSearch};

// What a second stop signal finishes before it ends the process: the
// instance whose archive holds the run, and whether the run is under way and
// not ended (then the archive gets a stopped end behind the run's records,
// once the run has posted its start: an end posted before it would leave
// the start without one). Set on the main thread and, for the start, the
// run's; read on the signal watch's. Lock alone; Changed is signalled with
// either flag.
struct TAbandonTarget
{
  std::mutex Lock;
  std::condition_variable Changed;
  std::shared_ptr<TZBApplication> App;
  bool RunUnfinished = false;
  bool RunStartPosted = false;
};

TAbandonTarget& AbandonTarget()
{
  static TAbandonTarget target;
  return target;
}

// The instance a second signal finishes, while the object lives.
class TAbandonScope
{
public:
  explicit TAbandonScope(std::shared_ptr<TZBApplication> app)
  {
    const std::lock_guard<std::mutex> guard(AbandonTarget().Lock);
    AbandonTarget().App = std::move(app);
  }
  ~TAbandonScope()
  {
    const std::lock_guard<std::mutex> guard(AbandonTarget().Lock);
    AbandonTarget().App.reset();
  }
  TAbandonScope(const TAbandonScope&) = delete;
  TAbandonScope& operator=(const TAbandonScope&) = delete;
};

// Who ends the process: the main thread, once it prints its last line, or
// the answer to a second stop signal, whichever comes first, so that the
// last line and the exit code name the same end. The second signal's answer
// takes Lock and keeps it until the process ends, so the main thread's
// closing work stops at its next line; the main thread holds it while it
// prints each line of its closing work. Lock is taken before the console's
// and the archive's locks.
struct TProcessEnd
{
  std::mutex Lock;
  // The main thread printed its last line: the process ends as it says.
  bool Decided = false;
};

TProcessEnd& ProcessEnd()
{
  static TProcessEnd end;
  return end;
}

// Held by the main thread while it prints a line of its closing work.
std::unique_lock<std::mutex> HoldEnd()
{
  return std::unique_lock<std::mutex>(ProcessEnd().Lock);
}

// Marks the run's start as posted when the engine's notice that the project
// started comes (on the run's thread, after the start record).
class TRunStartNotice : public TWeakReferencedObject, public virtual IProjectRunnerMessageSubscriber
{
public:
  void HandleProjectMessage(const void* AMessage) override
  {
    std::uint32_t id = 0;
    std::memcpy(&id, AMessage, sizeof id);
    if (id != TProjectStartedMessage::ID || static_cast<const TProjectStartedMessage*>(AMessage)->IsIncludedProject)
      return;
    {
      const std::lock_guard<std::mutex> guard(AbandonTarget().Lock);
      AbandonTarget().RunStartPosted = true;
    }
    AbandonTarget().Changed.notify_all();
  }
};

// The run counts as under way and not ended while the object lives.
class TUnfinishedRun
{
public:
  TUnfinishedRun() : FNotice(std::make_shared<TRunStartNotice>())
  {
    Mark(true);
    ProjectRunnerMessageService()->SubScribe(FNotice, 0);
  }
  ~TUnfinishedRun()
  {
    ProjectRunnerMessageService()->UnSubScribe(FNotice);
    Mark(false);
  }
  TUnfinishedRun(const TUnfinishedRun&) = delete;
  TUnfinishedRun& operator=(const TUnfinishedRun&) = delete;

private:
  const std::shared_ptr<TRunStartNotice> FNotice;

  static void Mark(bool unfinished)
  {
    {
      const std::lock_guard<std::mutex> guard(AbandonTarget().Lock);
      AbandonTarget().RunUnfinished = unfinished;
      AbandonTarget().RunStartPosted = false;
    }
    AbandonTarget().Changed.notify_all();
  }
};

// For the tests of stops at a given point: with KAVLO_RUN_TEST_HOLD=point in
// the environment the runner says so on stderr ("kavlo-run: holding
// <what>") and waits for that many stop signals, longest at most.
void HoldForTest(std::string_view point, const char* what, int signals, std::chrono::minutes longest)
{
  const char* const hold = std::getenv("KAVLO_RUN_TEST_HOLD");
  if (!hold || std::string_view(hold) != point)
    return;
  std::fprintf(stderr, "kavlo-run: holding %s\n", what);
  std::fflush(stderr);
  const auto deadline = std::chrono::steady_clock::now() + longest;
  while (StopSignalCount() < signals && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A dispatcher of the instance's action channel that delivers to the feed
// while the object lives.
class TFeedSubscription
{
public:
  TFeedSubscription(IMessageChannelPtr channel, TMessageTarget& feed)
    : FChannel(std::move(channel)), FDispatcher(TMessageDispatcherFactory::CreateDispatcher())
  {
    FDispatcher->SetTarget(&feed);
    if (FChannel)
      FChannel->Subscribe(FDispatcher);
  }
  ~TFeedSubscription()
  {
    if (FChannel)
      FChannel->UnSubscribe(FDispatcher);
    FDispatcher->SetTarget(nullptr);
  }
  TFeedSubscription(const TFeedSubscription&) = delete;
  TFeedSubscription& operator=(const TFeedSubscription&) = delete;

private:
  const IMessageChannelPtr FChannel;
  const IMessageDispatcherPtr FDispatcher;
};

// How the pumping ended.
enum class TPumpEnd : std::uint8_t {
  Completed, // the run ended and raised nothing on the way
  Raised,    // the run ended after raising an error on the way
};

// How the pumping ended, and the first error the run raised.
struct TPumpResult
{
  TPumpEnd End = TPumpEnd::Raised;
  std::string FirstError;
};

// Starts the run and pumps the runner's replies until it has ended; a stop
// signal asks it to stop.
TPumpResult PumpToEnd(TProjectRunner& runner, TConsole& console)
{
  bool completed = false;
  std::string firstError;
  bool clean = true;
  bool stopping = false;
  runner.OnCompleted = [&completed](TProjectRunner&) { completed = true; };
  // A stop that comes with the start: the loop below asks for it right
  // after Run, before the run's first reply.
  HoldForTest("run-start", "as the run starts", 1, std::chrono::minutes(1));
  runner.Run();
  while (!completed) {
    try {
      runner.Pump();
    } catch (const std::exception& error) {
      if (clean)
        firstError = error.what();
      clean = false;
      PrintNow(console, TStatusTag::Error, std::string("The run raised an error: ") + error.what());
    }
    if (StopSignalCount() > 0 && !stopping) {
      stopping = true;
      AnnounceStop(console);
      runner.Stop();
    }
    console.Tick();
    if (!completed)
      Platform::WaitForMainThreadWork(IdleWake);
  }
  return {clean ? TPumpEnd::Completed : TPumpEnd::Raised, std::move(firstError)};
}

// What the result line names as the failure when no action failed the run.
std::string FailureWithoutAction(const TRunEnd& end, const TPumpResult& pumped)
{
  if (!pumped.FirstError.empty())
    return pumped.FirstError;
  if (!end.Started)
    return "nothing to run";
  if (end.Stopped)
    return "the run was stopped";
  return {};
}

// Keeps the project's objects until the process ends: freeing a large
// project one object at a time costs more than its run's last report, and
// nothing the user sees depends on it once the log is closed (the instance
// closes it whatever holds the project). Held from a global, so leak checkers
// count the objects as reachable.
void KeepUntilProcessEnds(IZBProjectPtr project)
{
  static auto* const kept = new std::vector<IZBProjectPtr>;
  kept->push_back(std::move(project));
}

// The archive the instance's run is written to, if any.
IZBLogArchivePtr ArchiveOf(TZBApplication& app)
{
  const IZBLogReceiverPtr receiver = app.GetLogReceiver();
  return receiver ? receiver->GetArchive() : nullptr;
}

void WaitForArchive(TZBApplication& app)
{
  if (const IZBLogArchivePtr archive = ArchiveOf(app))
    archive->WaitForBuildFinish();
}

} // namespace

void HoldEndWhileLogsOpen()
{
  // A stop while the project loads, before its archive opens: a load that
  // does not end by itself.
  HoldWhileLogsOpen(ProcessEnd().Lock, [] {
    HoldForTest("loading", "while the project loads", std::numeric_limits<int>::max(), std::chrono::minutes(5));
  });
}

void AnnounceStop(TConsole& console)
{
  // Held while the line is printed, so that no thread goes on as if it
  // were printed before it is (then taken before the console's lock).
  static std::mutex lock;
  static bool announced = false;
  const std::lock_guard<std::mutex> guard(lock);
  if (!std::exchange(announced, true))
    PrintNowBeforeEnd(console, TStatusTag::Warning, "Stopping the run");
}

void EndProcessAtOnce(TConsole& console)
{
  // Kept until the process ends, unless the main thread has ended the run.
  ProcessEnd().Lock.lock();
  if (ProcessEnd().Decided) {
    ProcessEnd().Lock.unlock();
    return;
  }
  const int signal = LastStopSignal();
  PrintNowBeforeEnd(console, TStatusTag::Warning, "Ending the process without waiting for the run");
  std::shared_ptr<TZBApplication> app;
  bool runUnfinished = false;
  {
    // A run under way that has not posted its start yet does so at once;
    // the end must come behind it.
    std::unique_lock<std::mutex> guard(AbandonTarget().Lock);
    AbandonTarget().Changed.wait_for(guard, RunStartPosting,
                                     [] { return !AbandonTarget().RunUnfinished || AbandonTarget().RunStartPosted; });
    app = AbandonTarget().App;
    runUnfinished = AbandonTarget().RunUnfinished && AbandonTarget().RunStartPosted;
  }
  if (app) {
    // The run's end goes behind its records, so the archive writes every
    // record that waits and then the end.
    if (const IMessageChannelPtr channel = app->GetActionMessageChannel(); channel && runUnfinished)
      channel->GetQueue().Send(TCoreBuildEndMessage("", 0, false, true));
    WaitForArchive(*app);
    // Closed once no write is under way, so that the process ends outside
    // a write transaction and no later record is written.
    if (const IZBLogArchivePtr archive = ArchiveOf(*app))
      archive->Close();
  }
  Platform::RemoveTemporariesBeforeExit();
  console.PrintStopped(SignalName(signal));
  std::fflush(stderr);
  std::_Exit(SignalExitCode(signal));
}

namespace {

// Prints that the first stop signal stopped the run as the last line, with
// the process's end held, and returns its exit code.
int EndStopped(TConsole& console, std::unique_lock<std::mutex> held)
{
  const int signal = FirstStopSignal();
  AnnounceStop(console);
  console.PrintStopped(SignalName(signal));
  ProcessEnd().Decided = true;
  held.unlock();
  return SignalExitCode(signal);
}

// "" when the log was written to the file, else what went wrong.
std::string ExportLog(TZBApplication& app, const TLogExportRequest& request)
{
  const std::string file = std::filesystem::absolute(request.FileName).lexically_normal().string();
  const std::string failure = "the log could not be exported to '" + request.FileName + "'";
  try {
    if (app.ExportCurrentLog(nullptr, file, request.Format, TLogExportHTMLStyle::Tree, TLogExportHtmlTheme::Light,
                             ExportOptions, nullptr, "", "", false))
      return {};
    return failure;
  } catch (const std::exception& error) {
    return failure + ": " + error.what();
  }
}

// "" when the run's log was written whole, else what says it was not.
std::string IncompleteLog(TZBApplication& app)
{
  const IZBLogArchivePtr archive = ArchiveOf(app);
  if (!archive || archive->GetBuildLogComplete())
    return {};
  return "the run's log is incomplete: it could not all be written to '" + archive->GetFileName() + "'";
}

// The export files of the request, as given, separated by commas.
std::string ExportFiles(const TRunRequest& request)
{
  std::string files;
  for (const TLogExportRequest& exportRequest : request.Exports)
    files += (files.empty() ? "" : ", ") + exportRequest.FileName;
  return files;
}

// The archive file the run went to; "" with -noarchive.
std::string ArchiveFile(TZBApplication& app, const TRunRequest& request)
{
  const IZBLogArchivePtr archive = request.NoArchive ? nullptr : ArchiveOf(app);
  return archive ? archive->GetFileName() : std::string();
}

// Where the run's log can be read after the run.
std::string LogLocation(const std::string& archiveFile, const TRunRequest& request)
{
  if (!archiveFile.empty())
    return archiveFile;
  if (!request.Exports.empty())
    return ExportFiles(request);
  return "none kept (-noarchive)";
}

// Names the archive that holds the run and how to read a run's log.
void PrintArchiveHint(TConsole& console, const std::string& archiveFile, const TRunRequest& request)
{
  if (archiveFile.empty())
    return;
  PrintNow(console, TStatusTag::Information,
           "Log archive: " + archiveFile +
             (request.Exports.empty() ? " (-export:FILE.html, .txt or .xml writes the log of a run to a file)"
                                      : "; the run's log exported to " + ExportFiles(request)));
}

// Runs the selection to its end with the feed on the instance's action
// channel, then waits until the feed has printed every record and the log
// archive holds the run.
TRunEnd RunSelection(const std::shared_ptr<TZBApplication>& app, const TRunSelection& selection, TConsole& console)
{
  TRunMessageFeed feed(console);
  const IMessageChannelPtr channel = app->GetActionMessageChannel();
  const TFeedSubscription subscription(channel, feed);
  TProjectRunner runner;
  runner.Init(std::make_shared<TStepper>());
  runner.SetProject(app, app->GetProject());
  runner.SetTargetsToRun(app, selection.ListIDs);
  runner.SetActionsToRun(selection.ActionsList, selection.Actions, true);
  TPumpResult pumped;
  try {
    const TUnfinishedRun unfinished;
    pumped = PumpToEnd(runner, console);
  } catch (const EProjectRunnerException& error) {
    throw EBadInput(error.Message());
  }
  // A stop after the run's last action.
  HoldForTest("after-run", "after the run", 1, std::chrono::minutes(1));
  const bool clean = pumped.End == TPumpEnd::Completed;
  if (channel)
    feed.WaitForDelivery(*channel, RunDelivery);
  TRunEnd end = feed.RunEnd();
  if (!end.Ended)
    end.Succeeded = runner.GetRunResult();
  // A run that started no action did not do what was asked of it.
  end.Succeeded = end.Succeeded && clean && end.Started;
  if (end.FailingAction.empty())
    end.FailingAction = FailureWithoutAction(end, pumped);
  WaitForArchive(*app);
  runner.Shutdown();
  return end;
}

} // namespace

int RunProject(const TRunRequest& request, TConsole& console)
{
  // From the project's loading on: a damaged archive is set aside there.
  TEngineReports reports(console);
  const std::shared_ptr<TZBApplication> app = NewProjectInstance(request);
  // A second signal while the project loads ends the process at once, but
  // waits while its archive opens (HoldEndWhileLogsOpen); the instance is
  // the loading thread's until the load has ended.
  OpenProject(*app, request);
  const TAbandonScope abandonable(app);
  reports.Watch(app->GetActionMessageChannel());
  // What the project file holds that could not be read as written counts
  // among the run's warnings.
  const std::vector<std::string> loadWarnings = app->GetWarnings();
  for (const std::string& warning : loadWarnings)
    PrintNow(console, TStatusTag::Warning, warning);
  KeepUntilProcessEnds(app->GetProject());
  const TRunSelection selection = SelectionOf(app->GetProject(), request);
  // Before the reset, so that defaults reading the flags see the run's.
  MarkUnattendedRun(*app);
  ResetProjectVariables(*app, request);
  SetRunVariables(app->GetProject(), request.Variables);
  // A signal while the project loaded stops the run before it starts.
  if (FirstStopSignal() != 0)
    return EndStopped(console, HoldEnd());

  const auto started = std::chrono::steady_clock::now();
  const TRunEnd end = RunSelection(app, selection, console);
  const auto elapsed =
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // The values kept between runs, as the run left them.
  const std::string unkept = KeepPersistentValues(*app);
  if (!unkept.empty()) {
    const auto held = HoldEnd();
    PrintNow(console, TStatusTag::Warning, unkept);
  }
  bool succeeded = end.Succeeded;
  std::string failure = end.FailingAction;
  const auto fail = [&](const std::string& error) {
    const auto held = HoldEnd();
    PrintNow(console, TStatusTag::Error, error);
    if (succeeded)
      failure = error;
    succeeded = false;
  };
  if (const std::string error = IncompleteLog(*app); !error.empty())
    fail(error);
  for (const TLogExportRequest& exportRequest : request.Exports)
    if (const std::string error = ExportLog(*app, exportRequest); !error.empty())
      fail(error);
  const std::string archiveFile = ArchiveFile(*app, request);
  auto held = HoldEnd();
  PrintArchiveHint(console, archiveFile, request);
  // A run the user stopped ends as a process a signal ended, also when the
  // signal came after its last action: the closing work was done whole.
  if (FirstStopSignal() != 0)
    return EndStopped(console, std::move(held));
  TRunCounts counts = end.Counts;
  counts.Warnings += static_cast<int>(loadWarnings.size()) + (unkept.empty() ? 0 : 1);
  console.PrintResult({succeeded, failure, elapsed, counts, LogLocation(archiveFile, request)});
  ProcessEnd().Decided = true;
  return succeeded ? 0 : 1;
}

} // namespace Kavlo::Runner
