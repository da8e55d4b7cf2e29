#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptCheck.h"

#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

bool CheckDefinitionScriptSyntax(const std::string& name, const std::string& scriptText, const std::string& language,
                                 Platform::TStringList& messages)
{
  if (scriptText.empty())
    return true;
  const IZBScriptLanguagePtr scriptLanguage = TCoreScripting::FindLanguage(language);
  if (!scriptLanguage)
    return true;
  TScriptSyntaxError error;
  try {
    if (scriptLanguage->CheckScriptSyntax(scriptText, error))
      return true;
  } catch (const std::exception& e) {
    messages.Add(e.what());
    return true;
  }
  messages.Add(name + " script error at line " + std::to_string(error.Line) + ", char " + std::to_string(error.Column) +
               ": " + error.Message);
  return false;
}

} // namespace Kavlo
