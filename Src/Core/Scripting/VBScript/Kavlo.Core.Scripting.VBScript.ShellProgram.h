#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TEvent;
}

// How WScript.Shell's Exec runs a program to its end and keeps what it wrote.
namespace Kavlo {

// A program Exec ran: its exit code, its process ID and its standard output
// and error byte for byte as it wrote them.
struct TShellProgramResult
{
  std::uint32_t ExitCode = 0;
  int ProcessID = 0;
  std::string StdOut;
  std::string StdErr;
};

// Runs words[0] (looked up along $PATH when it holds no "/") with the other
// words as its arguments, without a shell, in the current folder, with an
// empty input, and waits for its end. It leads a process group of its own:
// when stop (if given) is set before the program ends, the group is killed
// and the exit code is the process layer's ProcessTreeKilled. Its output goes
// to memory files, so a program that writes much never waits for a reader.
// A program that cannot start raises Exception with the system's reason.
TShellProgramResult RunShellProgram(const std::vector<std::string>& words, Platform::TEvent* stop);

} // namespace Kavlo
