#pragma once

#include <string>
#include <vector>

namespace Kavlo::CommandLine {

// The lines of a text file as UTF-8 (CR LF, LF or CR end a line). A UTF-8,
// UTF-16 LE or UTF-16 BE byte-order mark selects the encoding; without one the
// text is UTF-8 when valid, else Windows-1252. Raises Kavlo::Exception naming
// the file when it cannot be read.
std::vector<std::string> ReadTextFileLines(const std::string& fileName);

} // namespace Kavlo::CommandLine
