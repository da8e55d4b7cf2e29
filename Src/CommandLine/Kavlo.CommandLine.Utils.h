#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text routines of the parser and the usage printer. Widths and columns count
// code points.
namespace Kavlo::CommandLine {

class TStringUtils
{
public:
  TStringUtils() = delete;

  // The pieces of text between occurrences of separator; empty pieces are
  // left out.
  static std::vector<std::string> Split(std::string_view text, std::string_view separator);

  // Breaks text into lines of at most maxCol code points, joined by CR LF.
  // A line ends after the last of breakChars that lets it fit; blanks and tabs
  // at a break are dropped, other break characters stay at the line's end. A
  // word longer than maxCol stays whole. Line breaks already in the text (CR LF,
  // LF or CR) are kept, written as CR LF.
  static std::string WrapText(std::string_view text, int maxCol, std::u32string_view breakChars);

  // text without leading and trailing blanks and control characters.
  static std::string Trim(std::string_view text);

  // text followed by blanks up to width code points; a longer text is kept whole.
  static std::string PadRight(std::string_view text, int width);
};

// Width in characters of the terminal on the standard output; the largest
// 32-bit signed number when the output is no terminal.
int GetConsoleWidth();

} // namespace Kavlo::CommandLine
