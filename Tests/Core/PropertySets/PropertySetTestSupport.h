#pragma once

#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertySetDef.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Design.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Registry.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace PropertySetTest {

// A component that lists variables like an action does, and expands the
// reference %HERE% to Here.
class TVariablesOwner : public Kavlo::TWeakReferencedObject, public Kavlo::IStringExpand
{
public:
  std::vector<std::string> Names;
  std::string Here;
  std::string ExpandString(const std::string& s, bool) override
  {
    static const std::string reference = "%HERE%";
    std::string text = s;
    // The search goes on behind the inserted text, so a Here that contained %HERE% itself would
    // not be expanded again and the loop comes to an end. With Here as "/srv", "%HERE%/a" becomes
    // "/srv/a" and the next search starts at position 4.
    for (auto at = text.find(reference); at != std::string::npos; at = text.find(reference, at + Here.size()))
      text.replace(at, reference.size(), Here);
    return text;
  }
  std::string ExpandStringWithDefaultValues(const std::string& s, bool) override { return s; }
  void GetVariablesList(Kavlo::Platform::TStringList& list, bool updatableOnly, Kavlo::TVariableScopes scopes,
                        bool withTypes, Kavlo::TVariableTypes types) override
  {
    // These check the caller: it has to ask for updatable variables, without types and without
    // narrowing by scope or type. A mismatch fails the running test but the names are still
    // delivered.
    EXPECT_TRUE(updatableOnly);
    EXPECT_TRUE(scopes.IsEmpty());
    EXPECT_FALSE(withTypes);
    EXPECT_TRUE(types.IsEmpty());
    list.Clear();
    for (const std::string& name : Names)
      list.Add(name);
  }
  void GetVariablesNameDefaultValuePairs(Kavlo::Platform::TStringList&) override {}
};

// Registers the property-set services and the built-in types once per process.
inline void RegisterPropertySetTypes()
{
  // The static makes repeated calls harmless, so helpers and fixtures may call this freely.
  static const bool registered = [] {
    Kavlo::TZBPropertySetList::RegisterTypes();
    Kavlo::TZBPropertySetTypeRegistry::RegisterTypes();
    Kavlo::TPropertySetDesignService::RegisterTypes();
    Kavlo::TZBPropertySetTypeRegistry::RegisterPropertySetTypes();
    return true;
  }();
  (void)registered;
}

// A package-defined property-set type with the given properties.
class TPackagePropertySetDef : public Kavlo::TZBUserPropertySetDef
{
public:
  using TProperty = std::tuple<std::string, Kavlo::TZBUserActionPropertyType, std::string>;

  TPackagePropertySetDef(const std::string& typeName, const std::vector<TProperty>& properties)
  {
    SetTypeName(typeName);
    // Properties are added in the order given, and default values are text whatever the type, such
    // as "3" for an integer.
    for (const auto& [name, type, value] : properties) {
      auto property = std::make_shared<Kavlo::TZBUserActionPropertyDef>();
      property->SetName(name);
      property->SetPropertyType(type);
      property->SetDefaultValue(value);
      AddProperty(property);
    }
  }
};

// A new set of a registered type, named.
inline Kavlo::IPropertySetPtr NewSet(const std::string& typeName, const std::string& name)
{
  RegisterPropertySetTypes();
  // An unknown type gives a null set, which is returned without naming it, so callers have to
  // allow for null.
  Kavlo::IPropertySetPtr set = Kavlo::TPropertySetServices::TypeRegistry()->CreatePropertySet(typeName);
  if (set)
    set->Set_Name(name);
  return set;
}

} // namespace PropertySetTest
