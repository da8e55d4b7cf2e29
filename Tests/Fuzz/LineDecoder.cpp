// A child's output bytes turned into lines: the bytes fed at once, one at a
// time and in pieces of varying size must give the same lines, and no line
// holds a control character other than TAB or text that is not UTF-8.
#include "Core/Process/Kavlo.Core.Process.Pipe.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Encoding.h"

#include <string>
#include <vector>

using Kavlo::Platform::TEncoding;

namespace {

// The lines of the bytes fed in pieces of the sizes pieceSize gives.
template <class PieceSize>
std::vector<std::string> Lines(std::string_view bytes, const TEncoding* encoding, PieceSize pieceSize)
{
  std::vector<std::string> lines;
  Kavlo::TZBLineDecoder decoder([&](const std::string& line) { lines.push_back(line); }, encoding);
  while (!bytes.empty()) {
    const std::size_t size = std::min(pieceSize(), bytes.size());
    decoder.Add(bytes.substr(0, size));
    bytes.remove_prefix(size);
  }
  decoder.Finish();
  return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
  std::string joined;
  for (const std::string& line : lines)
    joined += "<" + line + ">\n";
  return joined;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using Kavlo::Fuzzing::Check;
  Kavlo::Fuzzing::TInput input(data, size);
  const std::uint8_t switches = input.TakeByte();
  const TEncoding* const encodings[] = {TEncoding::UTF8(), TEncoding::ANSI(), TEncoding::Unicode(),
                                        TEncoding::BigEndianUnicode(), TEncoding::ASCII()};
  const TEncoding* encoding = encodings[(switches & 7) % std::size(encodings)];
  const std::string_view bytes = input.Rest();

  const std::vector<std::string> whole = Lines(bytes, encoding, [&] { return bytes.size(); });
  for (const std::string& line : whole) {
    Check(Kavlo::Platform::ClassifyUtf8(line) != 2, "a line is not UTF-8", line);
    for (const char c : line)
      Check(static_cast<unsigned char>(c) >= 0x20 || c == '\t', "a line holds a control character", line);
  }
  Check(Joined(Lines(bytes, encoding, [] { return std::size_t{1}; })) == Joined(whole),
        "bytes fed one at a time give other lines", Joined(whole));
  // Piece sizes from 1 to the upper bits of the switches plus one, in a
  // sequence that the switches seed.
  std::uint32_t state = switches;
  const std::size_t largest = (switches >> 3) + 1u;
  const auto varying = [&] {
    state = state * 1103515245u + 12345u;
    return 1 + (state >> 16) % largest;
  };
  Check(Joined(Lines(bytes, encoding, varying)) == Joined(whole), "bytes fed in pieces give other lines",
        Joined(whole));
  return 0;
}
