#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <vector>

namespace Kavlo::CommandLine {

// The arguments the process was started with, without the program's own path.
KAVLO_API std::vector<std::string> GetProgramArguments();

// The file name of the running program without folder and extension, in lower
// case.
KAVLO_API std::string GetProgramName();

} // namespace Kavlo::CommandLine
