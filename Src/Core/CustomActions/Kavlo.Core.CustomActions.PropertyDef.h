#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <string>

// One property of a package definition, and the property list that
// actions, options pages and property-set types share.
namespace Kavlo {

// A property: its name, type, default value and how the editor shows it.
class TZBUserActionPropertyDef : public TWeakReferencedObject, public virtual IZBUserActionPropertyDef
{
public:
  std::string GetDescription() override { return FPropertyDescription; }
  void SetDescription(const std::string& value) override { FPropertyDescription = value; }
  std::string GetDefaultValue() override { return FDefaultValue; }
  void SetDefaultValue(const std::string& value) override { FDefaultValue = value; }
  std::string GetName() override { return FName; }
  void SetName(const std::string& value) override { FName = value; }
  TZBUserActionPropertyType GetPropertyType() override { return FPropertyType; }
  void SetPropertyType(TZBUserActionPropertyType value) override { FPropertyType = value; }
  TZBUserActionPropertySubType GetSubType() override { return FSubType; }
  void SetSubType(TZBUserActionPropertySubType value) override { FSubType = value; }
  TZBStringPropertySubtype GetStringPropertySubtype() override { return FStringPropertySubtype; }
  void SetStringPropertySubtype(TZBStringPropertySubtype value) override { FStringPropertySubtype = value; }
  bool GetIsHidden() override { return FIsHidden; }
  void SetIsHidden(bool value) override { FIsHidden = value; }
  bool GetIsReadOnly() override { return FIsReadOnly; }
  void SetIsReadOnly(bool value) override { FIsReadOnly = value; }
  std::string GetAlias() override { return FAlias; }
  void SetAlias(const std::string& value) override { FAlias = value; }
  std::string GetCategory() override { return FCategory; }
  void SetCategory(const std::string& value) override { FCategory = value; }
  bool GetRequired() override { return FRequired; }
  void SetRequired(bool value) override { FRequired = value; }
  bool GetEncrypted() override { return FEncrypted; }
  void SetEncrypted(bool value) override { FEncrypted = value; }
  std::string GetFileFilter() override { return FFileFilter; }
  void SetFileFilter(const std::string& value) override { FFileFilter = value; }
  void WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent) override;
  std::string GetXML() override;
  void ReadFromXML(const Platform::TXmlNode& element) override;
  void Validate(Platform::TStringList& messages) override;

private:
  bool HasFileFilter() const;

  std::string FDefaultValue;
  std::string FName;
  TZBUserActionPropertyType FPropertyType = TZBUserActionPropertyType::ptString;
  TZBUserActionPropertySubType FSubType = TZBUserActionPropertySubType::stNormal;
  TZBStringPropertySubtype FStringPropertySubtype = TZBStringPropertySubtype::stDefault;
  bool FRequired = false;
  bool FEncrypted = false;
  std::string FPropertyDescription;
  std::string FCategory;
  std::string FAlias;
  bool FIsHidden = false;
  bool FIsReadOnly = false;
  std::string FFileFilter;
};

// The properties of one definition, new ones from the service container.
class TPropertyDefList : public TDefList<IZBUserActionPropertyDef>
{
public:
  // Named name, or name with a number when taken.
  TItem New(const std::string& name, TZBUserActionPropertyType propertyType, bool required);
  // Raises "Property : <name> - already exists!" for a name taken.
  TItem InsertNew(const TItem& before, const std::string& name, TZBUserActionPropertyType propertyType, bool required);
  // Appends a property for each "properties/property" element of owner.
  void ReadAll(const Platform::TXmlNode& owner);
  // Writes each property under container.
  void WriteAll(const TXmlDocumentPtr& document, const Platform::TXmlNode& container) const;
  // duplicateText + name for each later property of the same name, and
  // each property's own validation.
  void ValidateAll(Platform::TStringList& messages, std::string_view duplicateText) const;
};

} // namespace Kavlo
