/*
 * Gets the arguments and the name of the running program from the Linux /proc file system, so
 * neither has to be passed in from main.
 */
#include "CommandLine/Kavlo.CommandLine.ProgramInfo.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace Kavlo::CommandLine {

std::vector<std::string> GetProgramArguments()
{
  // The kernel keeps the arguments as NUL-terminated texts, the program first.
  std::ifstream stream("/proc/self/cmdline", std::ios::binary);
  // Read to the end of the stream because /proc files report no usable size; an unreadable file
  // gives no arguments.
  const std::string block{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  bool isProgram = true;
  while (start < block.size()) {
    // Two NULs in a row give an empty argument, which is kept.
    std::size_t end = block.find('\0', start);
    if (end == std::string::npos)
      end = block.size();
    if (!isProgram)
      arguments.push_back(block.substr(start, end - start));
    isProgram = false;
    start = end + 1;
  }
  return arguments;
}

std::string GetProgramName()
{
  std::error_code error;
  // On failure the path is empty, and so is the name.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return Platform::Utf8LowerCase(program.stem().string());
}

} // namespace Kavlo::CommandLine
