#pragma once

#include <string>
#include <string_view>

namespace Kavlo::Platform {
class TStringList;
}

// Small helpers every script engine shares.
namespace Kavlo {

// Whether two language names are equal without regard to ASCII case.
bool IsScriptLanguage(std::string_view a, std::string_view b);

// The language name as the provider keys it: ASCII lower case.
std::string ScriptLanguageKey(std::string_view language);

// One entry per line of strings, joined with separator: the name part of a
// line "name=value", or the whole line when it has none.
std::string GenerateParameterString(const Platform::TStringList& strings, const std::string& separator);

} // namespace Kavlo
