/*
 * Keeps one script of a definition, moves it to and from a "script" XML element, and has it
 * checked and framed for a script language. Setting a different text or reading the element drops
 * the stored check result; Validate runs the syntax checker and stores the result again. GetHeader
 * and GetFooter find the language by name and ask it for the lines around the script. Parameters
 * are neither written nor read here: they come in through GetParams and feed both the check and
 * the header.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptCheck.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

namespace {

TZBScriptType ScriptTypeOf(std::int32_t number)
{
  // The range is tested before the cast, so a number such as -1 raises instead of becoming an
  // unnamed enum value. The test relies on stStandalone being the highest type.
  if (number < 0 || number > static_cast<std::int32_t>(TZBScriptType::stStandalone))
    throw Platform::EConvertError("Unknown script type : " + std::to_string(number));
  return static_cast<TZBScriptType>(number);
}

std::vector<std::string> NamesOf(const IZBUserActionScriptParamsDefPtr& params)
{
  std::vector<std::string> names;
  for (int index = 0; index < params->GetCount(); ++index)
    names.push_back(params->GetParam(index)->GetName());
  return names;
}

} // namespace

TZBUserScriptDef::TZBUserScriptDef() : FParams(TCoreIoC::Resolve<IZBUserActionScriptParamsDef>()) {}

TZBUserScriptDef::TZBUserScriptDef(std::string name) : TZBUserScriptDef()
{
  FName = std::move(name);
}

// The parameters are cloned because a copied pointer would let a parameter added to the copy show
// up in the source as well.
TZBUserScriptDef::TZBUserScriptDef(const TZBUserScriptDef& source)
  : IZBUserScriptDef(),
    TWeakReferencedObject(),
    FScript(source.FScript),
    FName(source.FName),
    FParams(source.FParams->Clone()),
    FScriptType(source.FScriptType),
    FScriptIsValid(source.FScriptIsValid)
{}

IZBUserScriptDefPtr TZBUserScriptDef::Clone()
{
  return std::make_shared<TZBUserScriptDef>(*this);
}

void TZBUserScriptDef::SetScript(const std::string& value)
{
  // Setting the same text again keeps the check result, which spares a second syntax check.
  if (value == FScript)
    return;
  FScript = value;
  FScriptIsValid = false;
}

void TZBUserScriptDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "script");
  element.SetAttribute("name", FName);
  // The type is stored as its number and read back by ScriptTypeOf, so the order of the enum is
  // part of the file format.
  TDefXml::SetInt(element, "scripttype", static_cast<std::int32_t>(FScriptType));
  TDefXml::AddTextChild(document, element, "scriptcode", FScript);
}

void TZBUserScriptDef::ReadFromXML(const Platform::TXmlNode& element)
{
  if (!element)
    return;
  // A missing name or type attribute keeps the present value, while a missing "scriptcode" element
  // empties the text further down.
  if (const auto name = element.GetAttribute("name"))
    FName = *name;
  if (const auto scriptType = TDefXml::StrictInt(element, "scripttype"))
    FScriptType = ScriptTypeOf(*scriptType);
  const TXmlNode code = TDefXml::Child(element, "scriptcode");
  const std::optional<std::string> script = code ? TDefXml::Text(code) : std::nullopt;
  // A script outside a CDATA section would read as none: the action would
  // fail without a word. Blanks alone are an empty script.
  if (!script && code && !Platform::Trim(code.Text()).empty())
    throw Exception("The script " + FName + " is not held in a CDATA section");
  FScript = script.value_or("");
  FScriptIsValid = false;
}

void TZBUserScriptDef::Validate(Platform::TStringList& messages, const std::string& language)
{
  if (FScriptIsValid)
    return;
  // The checker gets the parameters as well as the text. Messages are added only when a check
  // runs, so a script already marked valid returns with the list untouched.
  TDefinitionScript script{FName, FScriptType, FScript, {}};
  for (int index = 0; index < FParams->GetCount(); ++index) {
    const IZBUserActionScriptParamDefPtr param = FParams->GetParam(index);
    script.Params.push_back({param->GetName(), param->GetParamType(), {}});
  }
  FScriptIsValid = CheckDefinitionScriptSyntax(script, language, messages);
}

std::string TZBUserScriptDef::GetHeader(const std::string& language, const std::string& methodPrefix)
{
  // A standalone script has no header, and neither has a script whose language is unknown; both
  // give an empty string, not an error.
  const IZBScriptLanguagePtr scriptLanguage =
    FScriptType == TZBScriptType::stStandalone ? nullptr : TCoreScripting::FindLanguage(language);
  if (!scriptLanguage)
    return {};
  return FScriptType == TZBScriptType::stFunction
    ? scriptLanguage->GetActionDefScriptFunctionHeader(FName, methodPrefix, NamesOf(FParams))
    : scriptLanguage->GetActionDefScriptProcHeader(FName, methodPrefix, NamesOf(FParams));
}

std::string TZBUserScriptDef::GetFooter(const std::string& language)
{
  // Takes the same decisions as GetHeader, so a script gets both parts or neither.
  const IZBScriptLanguagePtr scriptLanguage =
    FScriptType == TZBScriptType::stStandalone ? nullptr : TCoreScripting::FindLanguage(language);
  if (!scriptLanguage)
    return {};
  return FScriptType == TZBScriptType::stFunction ? scriptLanguage->GetScriptFunctionFooter()
                                                  : scriptLanguage->GetScriptFooter();
}

} // namespace Kavlo
