/*
 * Starts a program with posix_spawnp and, when asked, waits for its exit code while its output
 * collects in a temporary file. RunProcess joins program and parameters to one command line,
 * splits that into the words of argv, prepares file actions and signal attributes, then spawns. A
 * waited-for run passes through WaitForEnd, which an abort event can cut short. The output file is
 * read only after the wait is over and is removed on return.
 */
#include "Core/Utils/Kavlo.Core.Utils.RunProcess.h"

#include "Core/Utils/Kavlo.Core.Utils.FileInfo.h"
#include "Core/Utils/Kavlo.Core.Utils.TextFile.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.ShellWords.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Kavlo {

namespace {

// How often a wait that can be aborted looks at the abort event.
constexpr std::uint32_t AbortPollMs = 10;

std::string CommandLine(const std::string& program, const std::string& params)
{
  // A program path with a blank is quoted so that it stays one word when split: /opt/my tool/run
  // would otherwise become two. A text that already holds a quote mark is left as it is.
  const bool quote = program.find(' ') != std::string::npos && program.find_first_of("\"'") == std::string::npos;
  return (quote ? "\"" + program + "\"" : program) + " " + params;
}

class TSpawnActions
{
public:
  TSpawnActions() { ::posix_spawn_file_actions_init(&FActions); }
  ~TSpawnActions() { ::posix_spawn_file_actions_destroy(&FActions); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;

  posix_spawn_file_actions_t* Get() { return &FActions; }

private:
  posix_spawn_file_actions_t FActions;
};

// The child starts with every signal at its default and none blocked,
// whatever this process's threads have changed.
class TSpawnAttributes
{
public:
  TSpawnAttributes()
  {
    ::posix_spawnattr_init(&FAttributes);
    sigset_t signals;
    ::sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&FAttributes, &signals);
    ::sigfillset(&signals);
    ::posix_spawnattr_setsigdefault(&FAttributes, &signals);
    ::posix_spawnattr_setflags(&FAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~TSpawnAttributes() { ::posix_spawnattr_destroy(&FAttributes); }
  TSpawnAttributes(const TSpawnAttributes&) = delete;
  TSpawnAttributes& operator=(const TSpawnAttributes&) = delete;

  const posix_spawnattr_t* Get() const { return &FAttributes; }

private:
  posix_spawnattr_t FAttributes;
};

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
    // Runs on request and again from the destructor; the -1 keeps a handle from being closed
    // twice.
    if (FFile.Handle >= 0)
      ::close(FFile.Handle);
    FFile.Handle = -1;
  }

private:
  TFileInfo::TOpenTemporaryFile FFile;
};

// A normal exit gives its own status; death by a signal gives 128 plus the signal number, as
// shells do, so SIGKILL (9) becomes 137.
std::uint32_t ExitCode(int status)
{
  if (WIFEXITED(status))
    return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return 128 + static_cast<std::uint32_t>(WTERMSIG(status));
  return 0;
}

int WaitFor(pid_t pid)
{
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The exit code, or nothing when the abort event came first (the process is
// then killed and reaped).
std::optional<std::uint32_t> WaitForEnd(pid_t pid, Platform::TEvent* abortEvent)
{
  if (!abortEvent)
    return ExitCode(WaitFor(pid));
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid)
      return ExitCode(status);
    if (ended < 0 && errno != EINTR)
      return 0;  // not our child any more: nothing left to wait for
    // The timed wait is also the pause between two looks at the child.
    if (abortEvent->WaitFor(AbortPollMs) == Platform::TWaitResult::wrSignaled) {
      ::kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay a zombie.
      WaitFor(pid);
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
  if (words.empty())
    words.emplace_back();
  // These pointers lead into the strings of words, which must stay unchanged until the spawn is
  // done.
  std::vector<char*> argv;
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  // Without a wait nothing is captured; output then receives at most the message of a failed
  // start.
  const bool capture = wait && output;
  std::optional<TOutputFile> outputFile;
  TSpawnActions actions;
  if (capture) {
    // Both streams become copies of one handle and share its file offset, so neither overwrites
    // the other's text.
    outputFile.emplace();
    ::posix_spawn_file_actions_adddup2(actions.Get(), outputFile->Handle(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.Get(), outputFile->Handle(), STDERR_FILENO);
  }
  if (!workingDirectory.empty())
    ::posix_spawn_file_actions_addchdir_np(actions.Get(), workingDirectory.c_str());

  const TSpawnAttributes attributes;
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
  // posix_spawnp returns its error number instead of setting errno; that number becomes the
  // result, such as ENOENT (2) for a missing program.
  if (error != 0) {
    if (output)
      output->Add("Failed to execute program. Error : " + std::string(std::strerror(error)));
    return static_cast<std::uint32_t>(error);
  }
  if (!wait) {
    // The child must still be reaped when it ends. The thread holds its own copy of pid because
    // this function returns at once.
    std::thread([pid] { WaitFor(pid); }).detach();
    return 0;
  }

  const std::optional<std::uint32_t> exitCode = WaitForEnd(pid, abortEvent);
  if (capture) {
    outputFile->Close();
    if (exitCode)
      ReadOutput(outputFile->Name(), *output);
    else
      output->Add("Process Terminated!");
  }
  return exitCode.value_or(ProcessAbortedExitCode);
}

} // namespace Kavlo
