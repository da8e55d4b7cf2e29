/*
 * Saves and loads an action's reference to a shared page, which consists of the page's name alone.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyPageProxyDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"

namespace Kavlo {

void TZBUserActionPropertyPageProxyDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "propertypage");
  TDefXml::SetEscaped(element, "name", FName);
  // The element name is the same as for a full page, so this attribute is what marks it as a
  // reference.
  element.SetAttribute("sharedpageproxy", "True");
}

std::string TZBUserActionPropertyPageProxyDef::GetXML()
{
  return TDefXml::DocumentXml([this](const TXmlDocumentPtr& document) { WriteToXML(document, {}); });
}

void TZBUserActionPropertyPageProxyDef::ReadFromXML(const Platform::TXmlNode& element)
{
  // An element without a name leaves the current one unchanged.
  if (const auto name = TDefXml::Escaped(element, "name"))
    FName = *name;
}

Platform::TXmlNode TZBUserActionPropertyPageProxyDef::GetControlsNode(const TXmlDocumentPtr&)
{
  return {};
}

} // namespace Kavlo
