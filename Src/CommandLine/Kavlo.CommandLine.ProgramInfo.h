#pragma once

#include <string>
#include <vector>

namespace Kavlo::CommandLine {

// The arguments the process was started with, without the program's own path.
std::vector<std::string> GetProgramArguments();

// The file name of the running program without folder and extension, in lower
// case.
std::string GetProgramName();

} // namespace Kavlo::CommandLine
