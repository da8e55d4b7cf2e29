/*
 * Creates, saves, loads and checks a property-set type. A new object gets a fresh GUID at once,
 * and NewID swaps it for another. WriteToXML and ReadFromXML handle the same attributes and
 * description, and leave the properties to FProperties. GetXML reuses WriteToXML on a document of
 * its own, so both give the same element.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertySetDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

TZBUserPropertySetDef::TZBUserPropertySetDef(std::string fileName)
  : FGUID(Platform::NewGUIDString()), FFileName(std::move(fileName))
{}

void TZBUserPropertySetDef::NewID()
{
  FGUID = Platform::NewGUIDString();
}

std::string TZBUserPropertySetDef::GetSerializeName()
{
  return PropertySetSerializeName(FTypeName);
}

void TZBUserPropertySetDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "propertyset");
  TDefXml::SetEscaped(element, "typename", FTypeName);
  element.SetAttribute("id", FGUID);
  TDefXml::AddTextChild(document, element, "description", FDescription);
  FProperties.WriteAll(document, TDefXml::AddElement(document, element, "properties"));
}

// A value absent from the element leaves its field as it was: without an "id" attribute the object
// keeps the GUID its constructor made.
void TZBUserPropertySetDef::ReadFromXML(const Platform::TXmlNode& element)
{
  if (const auto typeName = TDefXml::Escaped(element, "typename"))
    FTypeName = *typeName;
  if (const auto id = element.GetAttribute("id"))
    FGUID = *id;
  if (const auto description = TDefXml::TextChild(element, "description"))
    FDescription = *description;
  FProperties.ReadAll(element);
}

std::string TZBUserPropertySetDef::GetXML()
{
  return TDefXml::DocumentXml([this](const TXmlDocumentPtr& document) { WriteToXML(document, {}); });
}

// Problems are collected rather than raised, so one call can report a blank name, a blank ID and
// duplicate properties together.
void TZBUserPropertySetDef::Validate(Platform::TStringList& messages)
{
  if (Platform::Trim(FTypeName).empty())
    messages.Add("PropertySet type name is blank");
  if (FGUID.empty())
    messages.Add("PropertySet ID is blank");
  FProperties.ValidateAll(messages, "Duplicate property name: ");
}

} // namespace Kavlo
