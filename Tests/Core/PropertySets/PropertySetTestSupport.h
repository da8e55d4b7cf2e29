#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Design.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Registry.h"

#include <string>
#include <tuple>
#include <vector>

namespace PropertySetTest {

// Registers the property-set services and the built-in types once per process.
inline void RegisterPropertySetTypes()
{
  static const bool registered = [] {
    Kavlo::TZBPropertySetList::RegisterTypes();
    Kavlo::TZBPropertySetTypeRegistry::RegisterTypes();
    Kavlo::TPropertySetDesignService::RegisterTypes();
    Kavlo::TZBPropertySetTypeRegistry::RegisterPropertySetTypes();
    return true;
  }();
  (void)registered;
}

class TFakePropertyDef : public Kavlo::IZBUserActionPropertyDef
{
public:
  TFakePropertyDef(std::string name, Kavlo::TZBUserActionPropertyType type, std::string defaultValue)
    : FName(std::move(name)), FType(type), FDefault(std::move(defaultValue)) {}
  std::string GetName() override { return FName; }
  Kavlo::TZBUserActionPropertyType GetPropertyType() override { return FType; }
  std::string GetDefaultValue() override { return FDefault; }

private:
  std::string FName;
  Kavlo::TZBUserActionPropertyType FType;
  std::string FDefault;
};

// A package-defined property-set type with the given properties.
class TFakePropertySetDef : public Kavlo::IZBUserPropertySetDef
{
public:
  using TProperty = std::tuple<std::string, Kavlo::TZBUserActionPropertyType, std::string>;

  TFakePropertySetDef(std::string typeName, const std::vector<TProperty>& properties) : FTypeName(std::move(typeName))
  {
    for (const auto& [name, type, value] : properties)
      FProperties.push_back(std::make_shared<TFakePropertyDef>(name, type, value));
  }
  int GetPropertyCount() override { return static_cast<int>(FProperties.size()); }
  Kavlo::IZBUserActionPropertyDefPtr GetProperty(int index) override
  {
    return index >= 0 && index < GetPropertyCount() ? FProperties[static_cast<std::size_t>(index)] : nullptr;
  }
  std::string GetTypeName() override { return FTypeName; }
  std::string GetSerializeName() override { return Kavlo::PropertySetSerializeName(FTypeName); }

private:
  std::string FTypeName;
  std::vector<Kavlo::IZBUserActionPropertyDefPtr> FProperties;
};

// A new set of a registered type, named.
inline Kavlo::IPropertySetPtr NewSet(const std::string& typeName, const std::string& name)
{
  RegisterPropertySetTypes();
  Kavlo::IPropertySetPtr set = Kavlo::TPropertySetServices::TypeRegistry()->CreatePropertySet(typeName);
  if (set)
    set->Set_Name(name);
  return set;
}

} // namespace PropertySetTest
