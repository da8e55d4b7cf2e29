/*
 * Compares and normalizes script language names and builds parameter lists. Both name helpers fold
 * letters through AsciiLower, so names that IsScriptLanguage finds equal also share a key,
 * whatever the locale.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"

#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo {

namespace {

char AsciiLower(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool IsScriptLanguage(std::string_view a, std::string_view b)
{
  return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string ScriptLanguageKey(std::string_view language)
{
  std::string key(language);
  std::ranges::transform(key, key.begin(), AsciiLower);
  return key;
}

std::string GenerateParameterString(const Platform::TStringList& strings, const std::string& separator)
{
  std::string text;
  for (int i = 0; i < strings.Count(); ++i) {
    const std::string& line = strings.Strings(i);
    const std::size_t equals = line.find(strings.NameValueSeparator());
    if (i > 0)
      text += separator;
    // With ", " as separator, the lines "a=1" and "b" give "a, b"; a line that starts with the
    // name-value separator adds an empty entry.
    text += equals == std::string::npos ? line : line.substr(0, equals);
  }
  return text;
}

} // namespace Kavlo
