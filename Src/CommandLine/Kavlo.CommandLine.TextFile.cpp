/*
 * Reads a whole file, decodes it and returns its lines, which the parser treats as arguments.
 */
#include "CommandLine/Kavlo.CommandLine.TextFile.h"

#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo::CommandLine {

std::vector<std::string> ReadTextFileLines(const std::string& fileName)
{
  // Null leaves the choice of encoding to DecodeText; neither of these two variables is needed
  // after the call.
  Platform::TEncodingPtr encoding = nullptr;
  bool hasByteOrderMark = false;
  Platform::TStringList lines;
  lines.SetText(Platform::DecodeText(Platform::ReadFileBytes(fileName), encoding, hasByteOrderMark));
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(lines.Count()));
  for (int i = 0; i < lines.Count(); ++i)
    result.push_back(lines.Strings(i));
  return result;
}

} // namespace Kavlo::CommandLine
