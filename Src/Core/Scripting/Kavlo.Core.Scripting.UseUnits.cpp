/*
 * Expands the USEUNIT directives of a script into one text. Each directive's name is parsed,
 * looked up as a file, decoded and appended behind the script, and the lines it takes up are
 * recorded on request. One language-dependent marker serves both to find directives and to write
 * the comment line above each unit. Nothing is kept between calls.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.UseUnits.h"

#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <filesystem>

namespace Kavlo {

namespace {

bool IsVBScript(std::string_view language)
{
  return ScriptLanguageKey(language) == "vbscript";
}

bool IsUnitNameChar(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == ':' ||
    c == '\\' || c == '/' || c == '_';
}

// An unquoted name ends at the first character outside the allowed set, so My-Unit gives My. A
// quoted name that lacks its closing quote runs to the end of the line.
std::string UnitName(std::string_view rest)
{
  rest = Platform::Trim(rest);
  if (!rest.empty() && rest.front() == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  std::size_t length = 0;
  while (length < rest.size() && IsUnitNameChar(rest[length]))
    ++length;
  return std::string(rest.substr(0, length));
}

// The file a unit name denotes; empty when none exists.
std::string FindUnit(const std::string& name, const std::vector<std::string>& folders)
{
  // With an error code, is_regular_file returns false instead of throwing for a path it cannot
  // examine, so the search goes on to the next folder.
  std::error_code error;
  if (name.empty())
    return {};
  if (name.front() == '/')
    return std::filesystem::is_regular_file(name, error) ? name : std::string();
  for (const std::string& folder : folders) {
    if (folder.empty())
      continue;
    const std::string candidate = Platform::ExpandFileNameRelativeTo(name, folder);
    if (std::filesystem::is_regular_file(candidate, error))
      return candidate;
  }
  return {};
}

// The lines of a text; a final line break ends the last line.
int LineCount(std::string_view text)
{
  const auto breaks = static_cast<int>(std::ranges::count(text, '\n'));
  return text.empty() || text.back() == '\n' ? breaks : breaks + 1;
}

std::string ReadUnitText(const std::string& fileName)
{
  Platform::TEncodingPtr encoding = nullptr; // detected from the bytes
  bool hasByteOrderMark = false;
  std::string text = Platform::DecodeText(Platform::ReadFileBytes(fileName), encoding, hasByteOrderMark);
  std::erase(text, '\r');
  return text;
}

} // namespace

std::string GetUseUnitString(std::string_view language)
{
  return GetUseUnitComment(language) + "USEUNIT ";
}

std::string GetUseUnitComment(std::string_view language)
{
  return IsVBScript(language) ? "'" : "//";
}

std::vector<std::string> GetUsedUnits(std::string_view text, std::string_view language)
{
  const std::string marker = GetUseUnitString(language);
  std::vector<std::string> units;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The marker must begin the line: an indented directive is not recognized.
    if (line.starts_with(marker))
      units.push_back(UnitName(line.substr(marker.size())));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return units;
}

std::string AppendUsedUnits(const std::string& text, std::string_view language, const std::vector<std::string>& folders,
                            std::vector<TUnitLines>* units)
{
  std::string result = text;
  // The names come from the original text, not from the growing result, so the marker lines
  // written below are not expanded again. A unit named twice is appended twice.
  for (const std::string& unit : GetUsedUnits(text, language)) {
    const std::string fileName = FindUnit(unit, folders);
    if (fileName.empty())
      throw Exception("Unabled to load file : " + unit);
    if (!result.empty() && result.back() != '\n')
      result += '\n';
    result += "\n" + GetUseUnitComment(language) + "USEUNIT " + unit + "\n";
    const std::string unitText = ReadUnitText(fileName);
    // For "//USEUNIT a\nx" the result holds four lines here (the two, an empty one, the comment),
    // so FirstLine is 5. An empty file still counts as one line.
    if (units)
      units->push_back({unit, LineCount(result) + 1, std::max(LineCount(unitText), 1)});
    result += unitText;
  }
  return result;
}

} // namespace Kavlo
