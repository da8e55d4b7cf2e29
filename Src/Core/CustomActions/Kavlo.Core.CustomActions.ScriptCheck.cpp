/*
 * Checks a definition script with its language's own checker and turns an error into one readable
 * message. False is returned for a script error alone.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptCheck.h"

#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo {

bool CheckDefinitionScriptSyntax(const TDefinitionScript& script, const std::string& language,
                                 Platform::TStringList& messages)
{
  // Only a text of no characters is skipped; one of blanks still goes to the checker.
  if (script.Text.empty())
    return true;
  const IZBScriptLanguagePtr scriptLanguage = TCoreScripting::FindLanguage(language);
  if (!scriptLanguage)
    return true;
  TScriptSyntaxError error;
  try {
    if (scriptLanguage->CheckDefinitionScriptSyntax(script, error))
      return true;
  } catch (const std::exception& e) {
    messages.Add(e.what());
    return true;
  }
  const int lastLine = 1 + static_cast<int>(std::count(script.Text.begin(), script.Text.end(), '\n'));
  const int line = std::clamp(error.Line, 1, lastLine);
  messages.Add(script.Name + " script error at line " + std::to_string(line) + ", char " +
               std::to_string(error.Column) + ": " + error.Message);
  return false;
}

} // namespace Kavlo
