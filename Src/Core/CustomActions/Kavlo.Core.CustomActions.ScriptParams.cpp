/*
 * Copies script parameters, writes them to XML and adds them to a list by name. Cloning a list
 * clones each parameter, so the two lists share no objects.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptParams.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"

namespace Kavlo {

TZBUserActionScriptParamDef::TZBUserActionScriptParamDef(std::string name, TZBEventParamType paramType)
  : FName(std::move(name)), FParamType(paramType)
{}

IZBUserActionScriptParamDefPtr TZBUserActionScriptParamDef::Clone()
{
  auto copy = std::make_shared<TZBUserActionScriptParamDef>(FName, FParamType);
  // The constructor takes only name and type, so the value has to be carried over separately.
  copy->FValue = FValue;
  return copy;
}

void TZBUserActionScriptParamDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "parameter");
  TDefXml::SetEscaped(element, "name", FName);
  // The type goes out by name, unlike the script type, which is written as a number.
  element.SetAttribute("type", ZBEventParamTypeToString[FParamType]);
}

IZBUserActionScriptParamsDefPtr TZBUserActionScriptParamsDef::Clone()
{
  auto copy = std::make_shared<TZBUserActionScriptParamsDef>();
  for (const IZBUserActionScriptParamDefPtr& param : FParams)
    copy->FParams.Add(param->Clone());
  return copy;
}

IZBUserActionScriptParamDefPtr TZBUserActionScriptParamsDef::AddParam(const std::string& name,
                                                                      TZBEventParamType paramType)
{
  // A name already in the list keeps its object, place and value and only changes its type, so
  // pointers handed out earlier stay valid.
  IZBUserActionScriptParamDefPtr param = FParams.Find(name);
  if (param) {
    param->SetParamType(paramType);
  } else {
    param = std::make_shared<TZBUserActionScriptParamDef>(name, paramType);
    FParams.Add(param);
  }
  return param;
}

} // namespace Kavlo
