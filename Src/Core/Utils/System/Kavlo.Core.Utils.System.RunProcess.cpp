/*
 * Starts a child process with posix_spawnp and, if asked, waits for it and collects its output.
 * RunProcess splits the command line into words, prepares redirection and working folder as spawn
 * actions, and then either hands the child to a background reaper or calls WaitForEnd. Captured
 * output travels through a temporary file that is read back only after the child has ended.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.RunProcess.h"

#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.ShellWords.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace Kavlo {

namespace {

// How often a wait that can be aborted looks at the abort event.
constexpr std::uint32_t AbortPollMs = 10;

std::string CommandLine(const std::string& program, const std::string& params)
{
  // The blank would otherwise split the path: /opt/my app/run is quoted to stay one word. A
  // program that already holds a quote is taken as quoted by the caller.
  const bool quote = program.find(' ') != std::string::npos && program.find_first_of("\"'") == std::string::npos;
  return (quote ? "\"" + program + "\"" : program) + " " + params;
}

// The output file of a waited-for run, removed when the run is over.
class TOutputFile
{
public:
  TOutputFile() : FFile(TFileInfo::OpenTemporaryFile("zbo")) {}
  ~TOutputFile()
  {
    Close();
    ::unlink(FFile.Name.c_str());
  }
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  int Handle() const { return FFile.Handle; }
  const std::string& Name() const { return FFile.Name; }
  void Close()
  {
    if (FFile.Handle >= 0)
      ::close(FFile.Handle);
    // Marks the handle as closed, because RunProcess closes it before reading and the destructor
    // calls Close again. A second close could hit a descriptor that has since been given out anew.
    FFile.Handle = -1;
  }

private:
  TFileInfo::TOpenTemporaryFile FFile;
};

// The exit code, or nothing when the abort event came first (the process is
// then killed and reaped).
std::optional<std::uint32_t> WaitForEnd(pid_t pid, Platform::TEvent* abortEvent)
{
  // With nothing to abort the wait, a blocking reap does without polling.
  if (!abortEvent)
    return Platform::ExitCodeOfStatus(Platform::ReapChild(pid));
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid)
      return Platform::ExitCodeOfStatus(status);
    // waitpid returns 0 while the child runs; that case and an interrupted call go on to the wait
    // below.
    if (ended < 0 && errno != EINTR)
      return 0; // not our child any more: nothing left to wait for
    // Waiting on the event is also the pause between two looks at the child.
    if (abortEvent->WaitFor(AbortPollMs) == Platform::TWaitResult::wrSignaled) {
      ::kill(pid, SIGKILL);
      // Collects the killed child so that no zombie is left; its status is not used.
      Platform::ReapChild(pid);
      return std::nullopt;
    }
  }
}

void ReadOutput(const std::string& fileName, Platform::TStringList& output)
{
  try {
    output.SetText(TFileReader::LoadFromFile(fileName));
  } catch (const Exception&) {
    // The output is a courtesy; the exit code is the result.
  }
}

} // namespace

std::uint32_t RunProcess(const std::string& program, const std::string& params, bool /*hidden*/, bool wait,
                         const std::string& workingDirectory, Platform::TStringList* output,
                         Platform::TEvent* abortEvent)
{
  std::vector<std::string> words = Platform::SplitShellWords(CommandLine(program, params));
  // A blank command line gives no words. The empty one keeps argv[0] a valid string, so the
  // failure is reported by the spawn call like any other.
  if (words.empty())
    words.emplace_back();
  const std::vector<char*> argv = Platform::SpawnVector(words);

  // Without wait nothing is captured, and the list can only receive the start error.
  const bool capture = wait && output;
  std::optional<TOutputFile> outputFile;
  Platform::TSpawnActions actions;
  if (capture) {
    outputFile.emplace();
    ::posix_spawn_file_actions_adddup2(actions.Get(), outputFile->Handle(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.Get(), outputFile->Handle(), STDERR_FILENO);
  }
  if (!workingDirectory.empty())
    ::posix_spawn_file_actions_addchdir_np(actions.Get(), workingDirectory.c_str());

  const Platform::TSpawnAttributes attributes;
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (error != 0) {
    if (output)
      output->Add("Failed to execute program. Error : " + std::string(std::strerror(error)));
    return static_cast<std::uint32_t>(error);
  }
  if (!wait) {
    // Someone must still collect the exit status, or the ended child would remain as a zombie.
    Platform::ReapChildInBackground(pid);
    return 0;
  }

  const std::optional<std::uint32_t> exitCode = WaitForEnd(pid, abortEvent);
  if (capture) {
    outputFile->Close();
    // After an abort the captured text is not read; the list keeps its lines and gains the
    // message.
    if (exitCode)
      ReadOutput(outputFile->Name(), *output);
    else
      output->Add("Process Terminated!");
  }
  // An exit status is at most 255, so 999 cannot be confused with one.
  return exitCode.value_or(ProcessAbortedExitCode);
}

} // namespace Kavlo
