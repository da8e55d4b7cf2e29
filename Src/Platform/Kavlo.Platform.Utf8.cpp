/*
 * Steps through UTF-8 text one code point at a time and builds counting, copying, searching, case
 * mapping and UTF-16 conversion on that step. TryDecodeUtf8 judges one sequence; DecodeUtf8 turns
 * its failure into U+FFFD, while case mapping and validation act on the failure itself. A failed
 * decode still advances by one byte, so the loops end on malformed text too and a bad lead byte
 * counts as one code point.
 */
#include "Platform/Kavlo.Platform.Utf8.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <cstring>

namespace Kavlo::Platform {

namespace {

bool IsContinuation(unsigned char byte)
{
  return (byte & 0xC0) == 0x80;
}

bool IsSurrogate(char32_t codePoint)
{
  return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

// Decodes one sequence at pos; on failure pos moves past the lead byte only.
bool TryDecodeUtf8(std::string_view text, std::size_t& pos, char32_t& codePoint)
{
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  ++pos;
  if (lead < 0x80) {
    codePoint = lead;
    return true;
  }
  int length;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    // minimum is the smallest code point that needs this length, so overlong forms can be refused
    // below: C0 80 gives 0, which is less than 0x80.
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte without a lead, or a byte from F8 on, cannot start a sequence.
    return false;
  }
  // A separate cursor leaves pos just behind the lead on failure: in E2 82 41 first E2 fails, then
  // 82, and the 41 is still read as "A".
  std::size_t next = pos;
  for (int i = 1; i < length; ++i, ++next) {
    if (next >= text.size() || !IsContinuation(static_cast<unsigned char>(text[next])))
      return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
    codePoint = codePoint << 6 | (static_cast<unsigned char>(text[next]) & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || IsSurrogate(codePoint))
    return false;
  pos = next;
  return true;
}

// ASCII goes through mapAscii without decoding, the rest through mapOther. The number of code
// points stays the same but the number of bytes may not: U+0131 takes two bytes and its upper case
// "I" one.
template <class Map>
std::string MapCodePoints(std::string_view text, char (*mapAscii)(char), Map mapOther)
{
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      result.push_back(mapAscii(static_cast<char>(byte)));
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    char32_t codePoint;
    if (TryDecodeUtf8(text, pos, codePoint))
      AppendUtf8(result, static_cast<char32_t>(mapOther(static_cast<UChar32>(codePoint))));
    else
      result.append(text.substr(start, pos - start)); // keep bytes we cannot read
  }
  return result;
}

// The end of the run of ASCII bytes that starts at pos, found eight bytes at a time.
std::size_t AsciiRunEnd(std::string_view text, std::size_t pos)
{
  constexpr std::uint64_t highBits = 0x8080808080808080;
  std::uint64_t word;
  while (pos + sizeof word <= text.size()) {
    // memcpy because pos need not be aligned for a 64-bit read; the test of the high bits gives
    // the same answer in either byte order.
    std::memcpy(&word, text.data() + pos, sizeof word);
    if (word & highBits)
      break;
    pos += sizeof word;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80)
    ++pos;
  return pos;
}

char AsciiUpper(char c)
{
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

char AsciiLower(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

} // namespace

// pos must be below text.size(), since the lead byte is read without a check.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos)
{
  char32_t codePoint;
  return TryDecodeUtf8(text, pos, codePoint) ? codePoint : ReplacementCharacter;
}

void AppendUtf8(std::string& text, char32_t codePoint)
{
  if (codePoint > 0x10FFFF || IsSurrogate(codePoint))
    codePoint = ReplacementCharacter;
  if (codePoint < 0x80) {
    text.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    text.push_back(static_cast<char>(0xC0 | codePoint >> 6));
    text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | codePoint >> 12));
    text.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | codePoint >> 18));
    text.push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text)
{
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t codePoint;
    if (!TryDecodeUtf8(text, pos, codePoint))
      return false;
  }
  return true;
}

std::size_t Utf8Length(std::string_view text)
{
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t asciiEnd = AsciiRunEnd(text, pos);
    count += asciiEnd - pos;
    pos = asciiEnd;
    if (pos < text.size()) {
      DecodeUtf8(text, pos);
      ++count;
    }
  }
  return count;
}

std::size_t Utf8ByteOffset(std::string_view text, std::size_t codePointIndex)
{
  std::size_t pos = 0;
  for (std::size_t i = 0; i < codePointIndex && pos < text.size(); ++i) {
    if (static_cast<unsigned char>(text[pos]) < 0x80)
      ++pos;
    else
      DecodeUtf8(text, pos);
  }
  return pos;
}

std::string Utf8Copy(std::string_view text, std::ptrdiff_t index, std::ptrdiff_t count)
{
  // count is not shortened for the positions before the start: index -2 with count 3 gives the
  // first three code points.
  if (index < 1)
    index = 1;
  if (count <= 0)
    return {};
  // The offset is at most text.size(), so substr cannot raise and a start past the end leaves an
  // empty rest.
  const std::size_t start = Utf8ByteOffset(text, static_cast<std::size_t>(index - 1));
  const std::string_view rest = text.substr(start);
  return std::string(rest.substr(0, Utf8ByteOffset(rest, static_cast<std::size_t>(count))));
}

std::size_t Utf8Pos(std::string_view sub, std::string_view text, std::size_t from)
{
  if (sub.empty() || from < 1)
    return 0;
  const std::size_t start = Utf8ByteOffset(text, from - 1);
  const std::size_t found = text.find(sub, start);
  if (found == std::string_view::npos)
    return 0;
  // The search works on bytes, so the hit is turned into a position by counting what precedes it:
  // "b" in "aéb" is at byte offset 3, after two code points, and gives 3.
  return Utf8Length(text.substr(0, found)) + 1;
}

std::string Utf8UpperCase(std::string_view text)
{
  return MapCodePoints(text, AsciiUpper, u_toupper);
}

std::string Utf8LowerCase(std::string_view text)
{
  return MapCodePoints(text, AsciiLower, u_tolower);
}

std::u16string Utf8ToUtf16(std::string_view text)
{
  std::u16string result;
  // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t codePoint = DecodeUtf8(text, pos);
    if (codePoint < 0x10000) {
      result.push_back(static_cast<char16_t>(codePoint));
    } else {
      // A surrogate pair carries the 20 bits above 0x10000: U+1F600 leaves 0xF600, which splits
      // into 0x3D and 0x200 and gives D83D DE00.
      result.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    }
  }
  return result;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(result, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(result, unit); // a lone surrogate becomes U+FFFD
    }
  }
  return result;
}

} // namespace Kavlo::Platform
