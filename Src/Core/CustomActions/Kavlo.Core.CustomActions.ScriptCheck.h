#pragma once

#include <string>

namespace Kavlo::Platform {
class TStringList;
}

// The syntax check of the scripts of package definitions.
namespace Kavlo {

// Compiles the text in the language without running it. An empty text and
// a language no engine serves are valid; when no engine of the language can
// be had, the reason is appended and the text counts as valid. A script
// error appends "<name> script error at line <n>, char <n>: <text>" and
// answers false.
bool CheckDefinitionScriptSyntax(const std::string& name, const std::string& scriptText, const std::string& language,
                                 Platform::TStringList& messages);

} // namespace Kavlo
