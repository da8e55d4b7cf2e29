#include "CommandLine/Kavlo.CommandLine.TextFile.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

namespace Kavlo::CommandLine {

namespace {

using Platform::AppendUtf8;
using Platform::ReplacementCharacter;

constexpr std::string_view sUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view sUtf16LEBom = "\xFF\xFE";
constexpr std::string_view sUtf16BEBom = "\xFE\xFF";

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the five unassigned
// bytes keep their own value, as Windows maps them.
constexpr std::array<char16_t, 32> sWindows1252High = {
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
  0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string ReadBytes(const std::string& fileName)
{
  std::ifstream stream(fileName, std::ios::binary);
  std::string bytes;
  if (stream)
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  if (!stream.good() && !stream.eof())
    throw Exception("Cannot read file \"" + fileName + "\" : " + std::strerror(errno));
  return bytes;
}

std::string FromUtf16(std::string_view bytes, bool bigEndian)
{
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
  }
  std::string text = Platform::Utf16ToUtf8(units);
  if (bytes.size() % 2 != 0)
    AppendUtf8(text, ReplacementCharacter);
  return text;
}

// Re-encodes text, each invalid byte becoming U+FFFD.
std::string SanitizeUtf8(std::string_view bytes)
{
  if (Platform::IsValidUtf8(bytes))
    return std::string(bytes);
  std::string text;
  std::size_t pos = 0;
  while (pos < bytes.size())
    AppendUtf8(text, Platform::DecodeUtf8(bytes, pos));
  return text;
}

std::string FromWindows1252(std::string_view bytes)
{
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80 && value <= 0x9F)
      AppendUtf8(text, sWindows1252High[value - 0x80]);
    else
      AppendUtf8(text, value);
  }
  return text;
}

std::string DecodeText(std::string_view bytes)
{
  if (bytes.starts_with(sUtf8Bom))
    return SanitizeUtf8(bytes.substr(sUtf8Bom.size()));
  if (bytes.starts_with(sUtf16LEBom))
    return FromUtf16(bytes.substr(sUtf16LEBom.size()), false);
  if (bytes.starts_with(sUtf16BEBom))
    return FromUtf16(bytes.substr(sUtf16BEBom.size()), true);
  if (Platform::IsValidUtf8(bytes))
    return std::string(bytes);
  return FromWindows1252(bytes);
}

} // namespace

std::vector<std::string> ReadTextFileLines(const std::string& fileName)
{
  Platform::TStringList lines;
  lines.SetText(DecodeText(ReadBytes(fileName)));
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(lines.Count()));
  for (int i = 0; i < lines.Count(); ++i)
    result.push_back(lines.Strings(i));
  return result;
}

} // namespace Kavlo::CommandLine
