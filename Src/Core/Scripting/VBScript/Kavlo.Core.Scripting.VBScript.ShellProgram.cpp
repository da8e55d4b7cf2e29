/*
 * Starts a child with posix_spawnp, waits for it and hands back its exit code and captured output.
 * RunShellProgram wires the child's input to /dev/null and its two outputs to memory files. It
 * then polls for the end and the stop event together, reaps the child, and only then reads the
 * files with ReadWhole. Setup failures surface as Exception.
 */
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.ShellProgram.h"

#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Kavlo {

namespace {

// How long the wait for the program's end lasts before it looks at the stop
// again.
constexpr int StopLookMs = 50;

int OpenOrRaise(int handle, const char* what)
{
  if (handle < 0)
    throw Exception(std::string("Could not open ") + what + " for the program: " + std::strerror(errno));
  // A handle numbered 0 to 2 would be overwritten by the dup2 steps of the spawn: an output file
  // on 0, say, would be lost when the input is put there.
  return Platform::AboveStandardStreams(handle);
}

// A file in memory that the program writes one of its streams to.
int NewOutputFile(const char* name)
{
  return OpenOrRaise(::memfd_create(name, MFD_CLOEXEC), name);
}

// Everything written to the file, from its start.
std::string ReadWhole(int handle)
{
  std::string text;
  char buffer[65536];
  // pread with an offset of its own, because the child wrote through a duplicate that shares this
  // handle's file position, which now stands after the output.
  for (off_t offset = 0;;) {
    const ssize_t count = ::pread(handle, buffer, sizeof buffer, offset);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return text;
    text.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

} // namespace

TShellProgramResult RunShellProgram(const std::vector<std::string>& words, Platform::TEvent* stop)
{
  const Platform::TOwnedDescriptor input(OpenOrRaise(::open("/dev/null", O_RDONLY | O_CLOEXEC), "/dev/null"));
  const Platform::TOwnedDescriptor output(NewOutputFile("stdout"));
  const Platform::TOwnedDescriptor errors(NewOutputFile("stderr"));
  Platform::TSpawnActions actions;
  ::posix_spawn_file_actions_adddup2(actions.Get(), input.Get(), STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.Get(), output.Get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.Get(), errors.Get(), STDERR_FILENO);
  const Platform::TSpawnAttributes attributes(true);

  // A copy, since the argument vector needs non-const character pointers and words is const.
  std::vector<std::string> arguments = words;
  const std::vector<char*> argv = Platform::SpawnVector(arguments);
  std::vector<std::string> environment = Platform::TEnvironment::Strings();
  const std::vector<char*> envp = Platform::SpawnVector(environment);

  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), envp.data());
  if (error != 0)
    throw Exception("Failed to execute program. Error : " + std::string(std::strerror(error)));

  TShellProgramResult result;
  result.ProcessID = pid;
  bool killed = false;
  {
    const Platform::TProcessHandle process(pid);
    // Each round waits up to StopLookMs, so a stop is noticed about 50 ms late at worst. Without a
    // stop event the loop ends only with the program.
    while (!process.WaitForEnd(StopLookMs)) {
      if (stop && stop->IsSet()) {
        Platform::KillProcessGroup(pid);
        killed = true;
        break;
      }
    }
  }
  // Reaping comes after any kill: until then the process ID cannot be reused, so the kill cannot
  // hit a stranger's group.
  const int status = Platform::ReapChild(pid);
  result.ExitCode = killed ? ProcessTreeKilled : Platform::ExitCodeOfStatus(status);
  result.StdOut = ReadWhole(output.Get());
  result.StdErr = ReadWhole(errors.Get());
  return result;
}

} // namespace Kavlo
