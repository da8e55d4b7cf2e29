/*
 * Builds, edits, stores and checks one event definition. Parameters come in through NewParameter,
 * which refuses a taken name before the list is touched, so AddParameter and InsertParameter
 * differ only in where they place the result. WriteToXML and ReadFromXML are counterparts over the
 * same element: name as an attribute, description as a child, then one child for each parameter.
 * Validate only reports on the name and changes nothing.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.EventDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptParams.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"

namespace Kavlo {

IZBUserActionScriptParamDefPtr TZBUserActionEventDef::NewParameter(const std::string& name, TZBEventParamType paramType)
{
  if (FParameters.Find(name))
    throw Exception("Parameter : " + name + " - already exists!");
  return std::make_shared<TZBUserActionScriptParamDef>(name, paramType);
}

IZBUserActionScriptParamDefPtr TZBUserActionEventDef::AddParameter(const std::string& name, TZBEventParamType paramType)
{
  IZBUserActionScriptParamDefPtr param = NewParameter(name, paramType);
  FParameters.Add(param);
  return param;
}

IZBUserActionScriptParamDefPtr TZBUserActionEventDef::InsertParameter(const IZBUserActionScriptParamDefPtr& before,
                                                                      const std::string& name,
                                                                      TZBEventParamType paramType)
{
  // The parameter is made first, so a name already taken raises before the list changes.
  IZBUserActionScriptParamDefPtr param = NewParameter(name, paramType);
  FParameters.InsertBefore(before, param);
  return param;
}

void TZBUserActionEventDef::MoveParameter(const IZBUserActionScriptParamDefPtr& param, int index)
{
  FParameters.Move(param, index);
}

void TZBUserActionEventDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "event");
  TDefXml::SetEscaped(element, "name", FName);
  TDefXml::AddTextChild(document, element, "description", FEventDescription);
  for (const IZBUserActionScriptParamDefPtr& param : FParameters)
    param->WriteToXML(document, element);
}

std::string TZBUserActionEventDef::GetXML()
{
  // The empty node passed as parent makes the event element the top of a document of its own.
  return TDefXml::DocumentXml([this](const TXmlDocumentPtr& document) { WriteToXML(document, {}); });
}

void TZBUserActionEventDef::ReadFromXML(const Platform::TXmlNode& element)
{
  // A missing name or description leaves the current value as it was.
  if (const auto name = TDefXml::Escaped(element, "name"))
    FName = *name;
  if (const auto description = TDefXml::TextChild(element, "description"))
    FEventDescription = *description;
  // Parameters are appended to those already held; a repeated name raises from NewParameter, with
  // the earlier ones already added.
  for (const TXmlNode& parameter : element.SelectNodes("parameter")) {
    const auto name = parameter.GetAttribute("name");
    const auto type = parameter.GetAttribute("type");
    // An element lacking either attribute is passed over without an error.
    if (name && type)
      AddParameter(UnEscapeForXML(*name), ZBUserEventStringToType(*type));
  }
}

void TZBUserActionEventDef::Validate(Platform::TStringList& messages)
{
  // A name gets at most one message, since the search for a space runs only when it is not blank.
  if (FName.empty())
    messages.Add("Event name is blank");
  else if (FName.find(' ') != std::string::npos)
    messages.Add("Event names cannot contain spaces");
}

} // namespace Kavlo
