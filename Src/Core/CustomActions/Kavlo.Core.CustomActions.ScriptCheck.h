#pragma once

#include <string>

namespace Kavlo::Platform {
class TStringList;
}

// The syntax check of the scripts of package definitions.
namespace Kavlo {

struct TDefinitionScript;

// Compiles the script as the language's engine runs it, without running
// it. An empty text and a language no engine serves are valid; when no
// engine of the language can be had, the reason is appended and the text
// counts as valid. A script error appends "<name> script error at line <n>,
// char <n>: <text>", the line counted in the script's own text (an error
// the compiler finds past its end, an unclosed block, is on its last line),
// and answers false.
bool CheckDefinitionScriptSyntax(const TDefinitionScript& script, const std::string& language,
                                 Platform::TStringList& messages);

} // namespace Kavlo
