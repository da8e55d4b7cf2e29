/*
 * Splits, wraps, trims and pads text and measures the terminal. WrapText cuts its input at
 * existing line breaks and hands each paragraph to a temporary TParagraphWrapper, which decodes it
 * once, picks line ends by code point index and appends byte slices of the original text to the
 * shared result. Working in indexes keeps multi-byte characters whole.
 */
#include "CommandLine/Kavlo.CommandLine.Utils.h"

#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <climits>
#include <cstddef>

#include <sys/ioctl.h>
#include <unistd.h>

namespace Kavlo::CommandLine {

namespace {

constexpr std::string_view sWrapLineBreak = "\r\n";

struct TCodePoints
{
  std::vector<char32_t> Chars;
  std::vector<std::size_t> Offsets; // byte offset of each code point, then the text's size
};

TCodePoints Decode(std::string_view text)
{
  TCodePoints result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    result.Offsets.push_back(pos);
    result.Chars.push_back(Platform::DecodeUtf8(text, pos));
  }
  // The extra entry lets Slice accept the code point count as its end.
  result.Offsets.push_back(text.size());
  return result;
}

class TParagraphWrapper
{
public:
  TParagraphWrapper(std::string_view paragraph, std::size_t width, std::u32string_view breakChars)
    : FText(paragraph), FCodePoints(Decode(paragraph)), FWidth(width), FBreakChars(breakChars)
  {}

  void AppendTo(std::string& result) const
  {
    const std::size_t count = FCodePoints.Chars.size();
    std::size_t start = 0;
    // start never passes count, so the subtraction cannot wrap, and inside the loop start + FWidth
    // is a valid index for FindBreak.
    while (count - start > FWidth) {
      std::size_t lineEnd = 0;
      if (!FindBreak(start, lineEnd))
        break;
      std::size_t last = lineEnd;
      // With width 3 and blanks as break characters, "ab  cd" breaks at index 3, the second blank;
      // this drops the first one too.
      while (last > start && IsDroppedAtBreak(last - 1))
        --last;
      if (last > start) {
        result += Slice(start, last);
        result += sWrapLineBreak;
      }
      start = lineEnd;
      while (start < count && IsDroppedAtBreak(start))
        ++start;
    }
    result += Slice(start, count);
  }

private:
  bool IsBreakChar(std::size_t index) const
  {
    return FBreakChars.find(FCodePoints.Chars[index]) != std::u32string_view::npos;
  }

  bool IsDroppedAtBreak(std::size_t index) const
  {
    const char32_t c = FCodePoints.Chars[index];
    return (c == U' ' || c == U'\t') && IsBreakChar(index);
  }

  // The end of the line that starts at start: just before a blank, or just
  // after any other break character. Prefers the longest line that fits, else
  // the shortest that overflows; false when no break character follows start.
  bool FindBreak(std::size_t start, std::size_t& lineEnd) const
  {
    const std::size_t count = FCodePoints.Chars.size();
    const auto endAt = [&](std::size_t index) { return IsDroppedAtBreak(index) ? index : index + 1; };
    // Starts one past the last column that fits: a blank there leaves exactly FWidth code points,
    // while a kept character would make FWidth + 1 and is refused.
    for (std::size_t index = start + FWidth; index > start; --index)
      if (IsBreakChar(index) && endAt(index) - start <= FWidth) {
        lineEnd = endAt(index);
        return true;
      }
    // Reached when no break fits: "abc-def" at width 3, breaking at '-', gives "abc-" and then
    // "def".
    for (std::size_t index = start + FWidth; index < count; ++index)
      if (IsBreakChar(index)) {
        lineEnd = endAt(index);
        return true;
      }
    return false;
  }

  std::string_view Slice(std::size_t first, std::size_t last) const
  {
    const std::size_t begin = FCodePoints.Offsets[first];
    return FText.substr(begin, FCodePoints.Offsets[last] - begin);
  }

  std::string_view FText;
  TCodePoints FCodePoints;
  std::size_t FWidth;
  std::u32string_view FBreakChars;
};

} // namespace

std::vector<std::string> TStringUtils::Split(std::string_view text, std::string_view separator)
{
  std::vector<std::string> pieces;
  // An empty separator would be found at start again and again without advancing it, so the loop
  // below would never end.
  if (separator.empty()) {
    if (!text.empty())
      pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  for (std::size_t found = text.find(separator); found != std::string_view::npos; found = text.find(separator, start)) {
    if (found > start)
      pieces.emplace_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  if (start < text.size())
    pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string TStringUtils::WrapText(std::string_view text, int maxCol, std::u32string_view breakChars)
{
  // A negative maxCol cast directly would become a huge width and turn wrapping off.
  const std::size_t width = maxCol < 1 ? 1 : static_cast<std::size_t>(maxCol);
  std::string result;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of("\r\n", start);
    TParagraphWrapper(text.substr(start, end == std::string_view::npos ? end : end - start), width, breakChars)
      .AppendTo(result);
    if (end == std::string_view::npos)
      break;
    result += sWrapLineBreak;
    // CR LF counts as one break. A text ending in a break gets a last, empty paragraph, so that
    // break is kept.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return result;
}

std::string TStringUtils::Trim(std::string_view text)
{
  return std::string(Platform::Trim(text));
}

std::string TStringUtils::PadRight(std::string_view text, int width)
{
  std::string result(text);
  const std::size_t length = Platform::Utf8Length(text);
  // Without the first test a negative width would cast to a huge count.
  if (width > 0 && length < static_cast<std::size_t>(width))
    result.append(static_cast<std::size_t>(width) - length, ' ');
  return result;
}

int GetConsoleWidth()
{
  winsize size{};
  // Zero reported columns are treated like a failed call: no limit.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return INT_MAX;
}

} // namespace Kavlo::CommandLine
