/*
 * Folds names one code point at a time and builds comparison, equality and hash on that same step,
 * so names that compare equal also hash alike, as hashed containers need.
 */
#include "Platform/Kavlo.Platform.NameCompare.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <unicode/uchar.h>

namespace Kavlo::Platform {

namespace {

char32_t FoldAscii(unsigned char c)
{
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Reads the next code point of a name, folded.
char32_t NextFolded(std::string_view text, std::size_t& pos)
{
  const unsigned char byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return FoldAscii(byte);
  }
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(DecodeUtf8(text, pos)), U_FOLD_CASE_DEFAULT));
}

} // namespace

std::string FoldName(std::string_view name)
{
  // ASCII folds byte by byte; the rest goes through the code point path.
  std::string result(name);
  std::size_t pos = 0;
  for (; pos < result.size() && static_cast<unsigned char>(result[pos]) < 0x80; ++pos)
    result[pos] = static_cast<char>(FoldAscii(static_cast<unsigned char>(result[pos])));
  if (pos == result.size())
    return result;
  // Only the folded ASCII prefix stays, since a folded code point may differ in byte length: for
  // "AbÉ" pos is 2, "ab" is kept and "é" appended.
  result.resize(pos);
  while (pos < name.size())
    AppendUtf8(result, NextFolded(name, pos));
  return result;
}

int CompareNames(std::string_view a, std::string_view b)
{
  std::size_t posA = 0;
  std::size_t posB = 0;
  while (posA < a.size() && posB < b.size()) {
    const char32_t ca = NextFolded(a, posA);
    const char32_t cb = NextFolded(b, posB);
    // Order follows folded code point values, not a locale: "B" comes after "_" because b is 98
    // and _ is 95.
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  // One name is a prefix of the other: the shorter sorts first.
  if (posA < a.size())
    return 1;
  if (posB < b.size())
    return -1;
  return 0;
}

bool SameName(std::string_view a, std::string_view b)
{
  return CompareNames(a, b) == 0;
}

std::size_t NameHash(std::string_view name)
{
  // FNV-1a over the folded code points.
  std::size_t hash = 14695981039346656037ULL;
  std::size_t pos = 0;
  while (pos < name.size()) {
    hash ^= NextFolded(name, pos);
    hash *= 1099511628211ULL;
  }
  return hash;
}

} // namespace Kavlo::Platform
