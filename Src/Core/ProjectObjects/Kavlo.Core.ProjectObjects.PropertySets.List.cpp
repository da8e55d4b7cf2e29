/*
 * Implements the property-set list that scripts and C++ callers read, and the type filter that
 * decides which sets enter such a list. The list keeps shared pointers in the order of Add, and
 * that order decides both the indexes and which of several equally named sets is found. Script
 * calls are turned by DispID into calls of the same C++ methods. The filter checks its text once,
 * when constructed, so Matches only compares names.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.List.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>

namespace Kavlo {

using Platform::Variant;

void TZBPropertySetList::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IPropertySetList, TZBPropertySetList>(false);
}

IPropertySetPtr TZBPropertySetList::FindPropertySetByName(const std::string& name)
{
  const auto found = std::ranges::find_if(
    FPropertySets, [&](const IPropertySetPtr& set) { return Platform::SameName(set->Get_Name(), name); });
  return found == FPropertySets.end() ? nullptr : *found;
}

IPropertySetPtr TZBPropertySetList::PropertySets(int index)
{
  // The negative test must come before the cast to size_t below, which would turn -1 into a huge
  // index.
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FPropertySets[static_cast<std::size_t>(index)];
}

namespace {

enum class TPropertySetListMember : Platform::DISPID {
  Count = 201,
  FindPropertySetByName = 202,
  PropertySets = 203,
};

constexpr Platform::TScriptMember PropertySetListMembers[] = {
  Platform::ScriptProperty("count", TPropertySetListMember::Count),
  Platform::ScriptMethod("findpropertysetbyname", TPropertySetListMember::FindPropertySetByName),
  Platform::ScriptMethod("propertysets", TPropertySetListMember::PropertySets),
};
const Platform::TScriptMemberTable PropertySetListMemberTable("project objects PropertySetList",
                                                              PropertySetListMembers);

} // namespace

const Platform::TScriptMemberTable& TZBPropertySetList::MemberTable() const
{
  return PropertySetListMemberTable;
}

bool TZBPropertySetList::InvokeMethodOrGet(Platform::DISPID DispID, Variant& VarResult, std::span<const Variant> Params)
{
  switch (static_cast<TPropertySetListMember>(DispID)) {
  case TPropertySetListMember::Count:
    VarResult = Variant(Count());
    return true;
  case TPropertySetListMember::FindPropertySetByName:
    // A name not found still counts as a handled call: the result wraps a null interface and the
    // method returns true.
    VarResult = Variant(IInterfacePtr(FindPropertySetByName(ArgumentAt(Params, 0).AsString())));
    return true;
  case TPropertySetListMember::PropertySets:
    VarResult = Variant(IInterfacePtr(PropertySets(ArgumentAt(Params, 0).AsInteger())));
    return true;
  default:
    return false;
  }
}

namespace {

// Raises when items in a row of the filter spell a registered type name.
void RefuseSplitTypeNames(const std::vector<std::string>& items, const std::string& typeNames)
{
  // A single item cannot be a split name, so the registry is not asked for an empty filter or one
  // name.
  if (items.size() < 2)
    return;
  Platform::TStringList types;
  TPropertySetServices::TypeRegistry()->GetPropertySetTypes(types);
  for (int type = 0; type < types.Count(); ++type)
    for (std::size_t first = 0; first + 1 < items.size(); ++first) {
      // Tries each run of two or more neighbouring items. With "Win32 Version Info" registered,
      // that text without quotes gives three items; from the first, the run grows to "Win32
      // Version" and then to the full name, which raises. Commas separate items too, so
      // Win32,Version,Info is refused the same way.
      std::string joined = items[first];
      for (std::size_t last = first + 1; last < items.size(); ++last) {
        joined += " " + items[last];
        if (Platform::SameName(joined, types.Strings(type)))
          throw EPropertySetException("The type filter '" + typeNames + "' splits the type name '" +
                                      types.Strings(type) + "' at its blanks: give it in double quotes");
      }
    }
}

} // namespace

TPropertySetTypeFilter::TPropertySetTypeFilter(const std::string& typeNames)
{
  Platform::TStringList list;
  list.SetCommaText(typeNames);
  for (int index = 0; index < list.Count(); ++index)
    FTypeNames.push_back(list.Strings(index));
  // Runs on the split items, while the original text is passed along only for the message.
  RefuseSplitTypeNames(FTypeNames, typeNames);
}

bool TPropertySetTypeFilter::Matches(IPropertySet& propertySet) const
{
  // An empty filter accepts a set without asking for its type name.
  if (FTypeNames.empty())
    return true;
  const std::string typeName = propertySet.TypeName();
  return std::ranges::any_of(FTypeNames, [&](const std::string& name) { return Platform::SameName(name, typeName); });
}

} // namespace Kavlo
