/*
 * Keeps the script for one control's event, supplies the header and footer of a script language,
 * stores the script in the package XML and checks its syntax. The text and FScriptIsValid change
 * together: new text from SetScript or ReadFromXML drops the flag, and Validate sets it again from
 * the check. Since Validate returns at once while the flag holds, repeated validation costs no
 * second check.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ControlEventDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptCheck.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"

#include <vector>

namespace Kavlo {

void TZBUserActionControlEventDef::SetScript(const std::string& value)
{
  // Setting the same text again keeps a passed check valid.
  if (value == FScript)
    return;
  FScript = value;
  FScriptIsValid = false;
}

std::string TZBUserActionControlEventDef::GetHeader(const std::string& language, const std::string& methodPrefix)
{
  const IZBScriptLanguagePtr scriptLanguage = TCoreScripting::FindLanguage(language);
  // An unknown language gives an empty header, not an error.
  if (!scriptLanguage)
    return {};
  std::vector<std::string> params;
  for (int index = 0; index < FParameters.Count(); ++index)
    params.push_back(FParameters.Strings(index));
  return scriptLanguage->GetActionDefScriptProcHeader(FName, methodPrefix, params);
}

std::string TZBUserActionControlEventDef::GetFooter(const std::string& language)
{
  const IZBScriptLanguagePtr scriptLanguage = TCoreScripting::FindLanguage(language);
  return scriptLanguage ? scriptLanguage->GetScriptFooter() : std::string();
}

void TZBUserActionControlEventDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "controlevent");
  element.SetAttribute("name", FName);
  element.SetAttribute("controlname", FControlName);
  element.SetAttribute("parameters", FParameters.CommaText());
  // An empty script adds no child; ReadFromXML turns its absence back into an empty text.
  TDefXml::AddTextChild(document, element, "scriptcode", FScript);
}

void TZBUserActionControlEventDef::ReadFromXML(const Platform::TXmlNode& element)
{
  FName = element.GetAttribute("name").value_or("");
  FControlName = element.GetAttribute("controlname").value_or("");
  FParameters.SetCommaText(element.GetAttribute("parameters").value_or(""));
  FScript = TDefXml::TextChild(element, "scriptcode").value_or("");
  FScriptIsValid = false;
}

void TZBUserActionControlEventDef::Validate(Platform::TStringList& messages, const std::string& language)
{
  if (FScriptIsValid)
    return;
  if (language == "PowerShell") {
    FScriptIsValid = true;
    return;
  }
  // The check names the procedure by control, then event: "Button1" and "Click" give
  // "Button1Click".
  TDefinitionScript script{FControlName + FName, TZBScriptType::stProcedure, FScript, {}};
  for (int index = 0; index < FParameters.Count(); ++index)
    script.Params.push_back({FParameters.Strings(index), TZBEventParamType::ptIn, {}});
  // A failed script stays unmarked, so the next Validate checks it again.
  FScriptIsValid = CheckDefinitionScriptSyntax(script, language, messages);
}

} // namespace Kavlo
