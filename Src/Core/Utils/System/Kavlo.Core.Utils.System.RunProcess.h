#pragma once

#include <cstdint>
#include <string>

namespace Kavlo::Platform {
class TEvent;
class TStringList;
} // namespace Kavlo::Platform

namespace Kavlo {

// The exit code that stands for a process ended through the abort event.
inline constexpr std::uint32_t ProcessAbortedExitCode = 999;

// Runs a program without a shell: the command line is the program (in double
// quotes when it holds a blank and no quote), a blank and the parameters,
// split into arguments by POSIX shell quoting. A program without "/" is
// looked up along $PATH; a non-empty workingDirectory becomes the child's
// current folder (never this process's). hidden has no meaning without
// windows.
//
// Without wait: 0 once the program has started; it is reaped when it ends.
// With wait: its exit code (128 + the signal number when a signal ended
// it), or 999 when abortEvent (if given) is set first, in which case the
// process is killed. With wait and an output list, standard output and
// standard error go to a new private temporary file ("zbo" in the
// temporary path) whose lines replace the list's (read with encoding
// detection; "Process Terminated!" is added after an abort); the file is
// deleted.
//
// When the program cannot start, the result is the system error code and
// the list, if given, gets "Failed to execute program. Error : " and the
// system's message. A command line with an unclosed quote raises
// EArgumentException.
std::uint32_t RunProcess(const std::string& program, const std::string& params, bool hidden, bool wait,
                         const std::string& workingDirectory, Platform::TStringList* output,
                         Platform::TEvent* abortEvent);

} // namespace Kavlo
