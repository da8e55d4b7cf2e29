#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where instance messages go and how a close request names its file.
namespace Kavlo {

// The folder of the instances' sockets: "Quenvale5" in XDG_RUNTIME_DIR, else
// "Quenvale5-<uid>" in TMPDIR or /tmp.
std::string InstanceMessageFolder();

// The full path of a file (relative names count from the current folder),
// as close requests carry and compare it: letter for letter, since two names
// that differ in case name two files.
std::string ZBClosePath(std::string_view fileName);
// The ELF hash of the UTF-16 code units of ZBClosePath in lower case.
std::uint32_t ZBFilePathHash(std::string_view fileName);

} // namespace Kavlo
