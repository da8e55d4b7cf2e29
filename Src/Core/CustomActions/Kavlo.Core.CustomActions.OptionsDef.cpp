/*
 * Holds the definition of a set of options, with its pages and properties, and moves it to and
 * from an "options" XML element. WriteToXML and ReadFromXML must agree on element and attribute
 * names, since a value read under another name would be lost. Validate adds its findings to a
 * message list and changes nothing itself.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyPageDef.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

// A new definition has an identity at once; ReadFromXML replaces it when the element carries a
// guid.
TZBUserOptionsDef::TZBUserOptionsDef() : FOptionGUID(Platform::NewGUIDString()) {}

IZBUserPropPageWithScriptDefPtr TZBUserOptionsDef::NewOptionPage(const std::string& name)
{
  auto page = std::make_shared<TZBUserActionPropertyPageWithScriptDef>();
  // The name is made unique before the page joins the list, so the page is not compared with
  // itself.
  page->SetName(FOptionPages.UniqueName(name));
  FOptionPages.Add(page);
  return page;
}

void TZBUserOptionsDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "options");
  TDefXml::AddRawTextChild(document, element, "bitmap", FIconString);
  element.SetAttribute("title", FOptionTitle);
  element.SetAttribute("guid", FOptionGUID);
  element.SetAttribute("category", FCategory);
  element.SetAttribute("optionkeyname", FOptionsKeyName);
  TDefXml::SetInt(element, "framehelptopic", FOptionsFrameHelpTopic);
  element.SetAttribute("optionslocation", FOptionsLocation == TZBOptionsSaveLocation::olUser ? "USER" : "MACHINE");
  TDefXml::SetEscaped(element, "searchkeywords", FSearchKeyWords);
  // Empty collections write no element of their own.
  if (!FProperties.Empty())
    FProperties.WriteAll(document, TDefXml::AddElement(document, element, "properties"));
  if (!FOptionPages.Empty()) {
    const TXmlNode pages = TDefXml::AddElement(document, element, "optionpages");
    for (const IZBUserPropPageWithScriptDefPtr& page : FOptionPages)
      page->WriteToXML(document, pages);
  }
}

void TZBUserOptionsDef::ReadFromXML(const Platform::TXmlNode& element)
{
  if (!element)
    return;
  // Here and below, a value that is absent leaves its field as it was, so a missing title keeps
  // the present one.
  if (const auto icon = TDefXml::RawTextChild(element, "bitmap"))
    FIconString = *icon;
  if (const auto title = element.GetAttribute("title"))
    FOptionTitle = *title;
  if (const auto guid = element.GetAttribute("guid"))
    FOptionGUID = *guid;
  if (const auto category = element.GetAttribute("category"))
    FCategory = *category;
  if (const auto keywords = TDefXml::Escaped(element, "searchkeywords"))
    FSearchKeyWords = *keywords;
  if (const auto keyName = element.GetAttribute("optionkeyname"))
    FOptionsKeyName = *keyName;
  if (const auto helpTopic = TDefXml::StrictInt(element, "framehelptopic"))
    FOptionsFrameHelpTopic = *helpTopic;
  // Just the exact text "USER" selects the user location; "user" or any other text selects the
  // machine, and a missing attribute keeps the present setting.
  if (const auto location = element.GetAttribute("optionslocation"))
    FOptionsLocation = *location == "USER" ? TZBOptionsSaveLocation::olUser : TZBOptionsSaveLocation::olMachine;
  FProperties.ReadAll(element);
  // Pages are added in document order, after those already held.
  for (const TXmlNode& pageElement : element.SelectNodes("optionpages/propertypage")) {
    IZBUserPropPageWithScriptDefPtr page = TCoreIoC::Resolve<IZBUserPropPageWithScriptDef>();
    page->ReadFromXML(pageElement);
    FOptionPages.Add(page);
  }
}

void TZBUserOptionsDef::Validate(Platform::TStringList& messages)
{
  FOptionPages.ValidateEach(messages, "Duplicate option page name: ", [&messages](IZBUserPropPageWithScriptDef& page) {
    page.ValidateWithOwnLanguage(messages);
  });
  FProperties.ValidateAll(messages, "Duplicate option property name: ");
  // Title, category and key name are required just when there is a page; a definition with
  // properties alone passes without them. Trim makes a text of spaces count as blank.
  if (FOptionPages.Empty())
    return;
  if (Platform::Trim(FOptionTitle).empty())
    messages.Add("Options title is blank");
  if (Platform::Trim(FCategory).empty())
    messages.Add("Options category is blank");
  if (Platform::Trim(FOptionsKeyName).empty())
    messages.Add("Options Key Name is blank");
}

// Replaces the identity and leaves all other fields alone, so a copied definition can be told from
// its source.
void TZBUserOptionsDef::NewGUID()
{
  FOptionGUID = Platform::NewGUIDString();
}

} // namespace Kavlo
