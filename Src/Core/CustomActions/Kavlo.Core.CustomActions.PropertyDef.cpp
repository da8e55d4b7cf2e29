/*
 * Reads, writes and checks the properties of a package definition. A property goes to and from a
 * "property" element, with short settings as attributes and longer texts as child elements. The
 * list creates its items through the service container, loads them from an owner's "properties"
 * element and hands writing and validation on to each item. Reading checks neither blank names nor
 * spaces, so a loaded list needs ValidateAll to find them.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"
#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

using TBoolForm = TDefXml::TBoolForm;

namespace {

// A subtype number outside the known ones reads as the default.
TZBStringPropertySubtype StringSubtypeOf(std::int32_t number)
{
  // The upper bound relies on stZBVariable having the highest subtype number; a subtype added
  // after it would read back as stDefault until the bound is moved.
  return number >= 0 && number <= static_cast<std::int32_t>(TZBStringPropertySubtype::stZBVariable)
    ? static_cast<TZBStringPropertySubtype>(number)
    : TZBStringPropertySubtype::stDefault;
}

} // namespace

// Both parts are needed: SetPropertyType leaves the string subtype alone, so a property changed
// from a file path to another type still holds stFilePath.
bool TZBUserActionPropertyDef::HasFileFilter() const
{
  return FPropertyType == TZBUserActionPropertyType::ptString &&
    FStringPropertySubtype == TZBStringPropertySubtype::stFilePath;
}

void TZBUserActionPropertyDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "property");
  TDefXml::SetEscaped(element, "name", FName);
  element.SetAttribute("type", ZBUserActionPropertyTypeToString[FPropertyType]);
  TDefXml::SetBool(element, "required", FRequired, TBoolForm::bfTrueOnly);
  TDefXml::SetBool(element, "encrypted", FEncrypted, TBoolForm::bfTrueOnly);
  // ReadFromXML looks for this attribute on string properties alone and takes number 0 when it is
  // absent.
  if (FPropertyType == TZBUserActionPropertyType::ptString &&
      FStringPropertySubtype != TZBStringPropertySubtype::stDefault)
    TDefXml::SetInt(element, "stringsubtype", static_cast<std::int32_t>(FStringPropertySubtype));
  TDefXml::SetBool(element, "ishidden", FIsHidden, TBoolForm::bfTrueOnly);
  TDefXml::SetBool(element, "isdesigntimereadonly", FIsReadOnly, TBoolForm::bfTrueOnly);
  if (HasFileFilter())
    TDefXml::AddTextChild(document, element, "filefilter", FFileFilter);
  TDefXml::AddTextChild(document, element, "description", FPropertyDescription);
  TDefXml::AddTextChild(document, element, "defaultvalue", FDefaultValue);
  TDefXml::AddTextChild(document, element, "category", FCategory);
  TDefXml::AddTextChild(document, element, "alias", FAlias);
}

std::string TZBUserActionPropertyDef::GetXML()
{
  return TDefXml::DocumentXml([this](const TXmlDocumentPtr& document) { WriteToXML(document, {}); });
}

// An absent name or type keeps the value the object already has, while absent texts become empty
// and absent flags false.
void TZBUserActionPropertyDef::ReadFromXML(const Platform::TXmlNode& element)
{
  if (const auto name = TDefXml::Escaped(element, "name"))
    FName = *name;
  FPropertyDescription = TDefXml::TextChild(element, "description").value_or("");
  FDefaultValue = TDefXml::TextChild(element, "defaultvalue").value_or("");
  // The type must be known before the subtype is read, and both before the file filter, because
  // HasFileFilter decides from the two.
  if (const auto type = element.GetAttribute("type"))
    FPropertyType = ZBUserPropertyStringToType(*type);
  if (FPropertyType == TZBUserActionPropertyType::ptString)
    FStringPropertySubtype = StringSubtypeOf(TDefXml::Int(element, "stringsubtype", 0));
  FRequired = TDefXml::Bool(element, "required", false);
  FEncrypted = TDefXml::Bool(element, "encrypted", false);
  FIsHidden = TDefXml::Bool(element, "ishidden", false);
  FIsReadOnly = TDefXml::Bool(element, "isdesigntimereadonly", false);
  FCategory = TDefXml::TextChild(element, "category").value_or("");
  FAlias = TDefXml::TextChild(element, "alias").value_or("");
  if (HasFileFilter())
    FFileFilter = TDefXml::TextChild(element, "filefilter").value_or("");
}

void TZBUserActionPropertyDef::Validate(Platform::TStringList& messages)
{
  // At most one message comes out: a name of a single space is not empty, so it is reported for
  // containing spaces.
  if (FName.empty())
    messages.Add("Property name is blank");
  else if (FName.find(' ') != std::string::npos)
    messages.Add("Property names cannot contain spaces");
}

TPropertyDefList::TItem TPropertyDefList::New(const std::string& name, TZBUserActionPropertyType propertyType,
                                              bool required)
{
  TItem property = TCoreIoC::Resolve<IZBUserActionPropertyDef>();
  // The name is made unique while the new property is still outside the list, so it cannot clash
  // with itself.
  property->SetName(UniqueName(name));
  property->SetPropertyType(propertyType);
  property->SetRequired(required);
  Add(property);
  return property;
}

TPropertyDefList::TItem TPropertyDefList::InsertNew(const TItem& before, const std::string& name,
                                                    TZBUserActionPropertyType propertyType, bool required)
{
  // Unlike New, a taken name is refused rather than numbered, and the check comes first so that a
  // refusal leaves the list unchanged.
  if (Find(name))
    throw Exception("Property : " + name + " - already exists!");
  TItem property = TCoreIoC::Resolve<IZBUserActionPropertyDef>();
  property->SetName(name);
  property->SetPropertyType(propertyType);
  property->SetRequired(required);
  InsertBefore(before, property);
  return property;
}

// Appends to what the list already holds. A property joins after it has been read, so when one
// fails, those before it stay in the list and the failing one does not.
void TPropertyDefList::ReadAll(const Platform::TXmlNode& owner)
{
  for (const TXmlNode& element : owner.SelectNodes("properties/property")) {
    TItem property = TCoreIoC::Resolve<IZBUserActionPropertyDef>();
    try {
      property->ReadFromXML(element);
    } catch (const std::exception& e) {
      // The name is taken from the element, not from the property, which may have failed before
      // its name was set.
      throw Exception("Property \"" + TDefXml::Escaped(element, "name").value_or("") + "\": " + e.what());
    }
    Add(property);
  }
}

// The container has to be the owner's "properties" element for ReadAll to find the properties
// again.
void TPropertyDefList::WriteAll(const TXmlDocumentPtr& document, const Platform::TXmlNode& container) const
{
  for (const TItem& property : *this)
    property->WriteToXML(document, container);
}

void TPropertyDefList::ValidateAll(Platform::TStringList& messages, std::string_view duplicateText) const
{
  ValidateEach(messages, duplicateText,
               [&messages](IZBUserActionPropertyDef& property) { property.Validate(messages); });
}

} // namespace Kavlo
