#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"

#include <span>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// A list of property sets handed to scripts. Script members (any letter
// case): "Count" 201, "FindPropertySetByName" 202, "PropertySets" 203.
class TZBPropertySetList : public TZBInterfacedDispatchWrapper,
                           public virtual IPropertySetList,
                           public virtual IZBPropertySetListPrivate
{
public:
  // Joins the service container as a new list per resolution.
  static void RegisterTypes();

  int Count() override { return static_cast<int>(FPropertySets.size()); }
  IPropertySetPtr FindPropertySetByName(const std::string& name) override;
  IPropertySetPtr PropertySets(int index) override;
  void Add(const IPropertySetPtr& propertySet) override { FPropertySets.push_back(propertySet); }

  // False for an unknown DispID; arguments first to last.
  bool InvokeMethodOrGet(Platform::DISPID DispID, Platform::Variant& VarResult,
                         std::span<const Platform::Variant> Params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  std::vector<IPropertySetPtr> FPropertySets;
};

// Whether a set's type is among the comma text of type names (all types
// when the text is empty). Items are separated by commas or blanks, so a
// type name that holds blanks is given in double quotes.
class TPropertySetTypeFilter
{
public:
  // Raises EPropertySetException when items in a row, joined by single
  // blanks, spell a registered type name: that name was left unquoted and
  // would match nothing.
  explicit TPropertySetTypeFilter(const std::string& typeNames);
  bool Matches(IPropertySet& propertySet) const;

private:
  std::vector<std::string> FTypeNames;
};

} // namespace Kavlo
