#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Helpers shared by the fuzz targets.
namespace Kavlo::Fuzzing {

// The fuzzer's bytes as text.
inline std::string_view TextOf(const std::uint8_t* data, std::size_t size)
{
  return {reinterpret_cast<const char*>(data), size};
}

// The text's lines as a program's arguments, one a line (empty ones too).
inline std::vector<std::string> ArgumentsOf(std::string_view text)
{
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    arguments.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// How many lines JavaScript sees in the text: a line ends at LF, at CR (CR
// LF counting once), at U+2028 and at U+2029.
inline int JavaScriptLineCount(std::string_view text)
{
  int lines = 1;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '\n' || (text[pos] == '\r' && (pos + 1 == text.size() || text[pos + 1] != '\n')))
      ++lines;
    else if (text.substr(pos, 3) == "\xE2\x80\xA8" || text.substr(pos, 3) == "\xE2\x80\xA9")
      ++lines;
  }
  return lines;
}

// Stops the run with a finding when a property the target checks fails.
inline void Check(bool condition, std::string_view what, std::string_view detail = {})
{
  if (condition)
    return;
  // A default view's data() is null, which %.*s may not be given.
  std::fprintf(stderr, "Fuzz check failed: %s\n%s\n", std::string(what).c_str(), std::string(detail).c_str());
  std::abort();
}

// Takes the first byte of the input as a set of switches for the target.
class TInput
{
public:
  TInput(const std::uint8_t* data, std::size_t size) : FText(TextOf(data, size)) {}

  std::uint8_t TakeByte()
  {
    if (FText.empty())
      return 0;
    const auto value = static_cast<std::uint8_t>(FText.front());
    FText.remove_prefix(1);
    return value;
  }
  std::string_view Rest() const { return FText; }

private:
  std::string_view FText;
};

} // namespace Kavlo::Fuzzing
