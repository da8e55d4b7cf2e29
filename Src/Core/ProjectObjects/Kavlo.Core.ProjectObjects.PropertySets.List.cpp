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
    VarResult = Variant(IInterfacePtr(FindPropertySetByName(ArgumentAt(Params, 0).AsString())));
    return true;
  case TPropertySetListMember::PropertySets:
    VarResult = Variant(IInterfacePtr(PropertySets(ArgumentAt(Params, 0).AsInteger())));
    return true;
  default:
    return false;
  }
}

TPropertySetTypeFilter::TPropertySetTypeFilter(const std::string& typeNames)
{
  Platform::TStringList list;
  list.SetCommaText(typeNames);
  for (int index = 0; index < list.Count(); ++index)
    FTypeNames.push_back(list.Strings(index));
}

bool TPropertySetTypeFilter::Matches(IPropertySet& propertySet) const
{
  if (FTypeNames.empty())
    return true;
  const std::string typeName = propertySet.TypeName();
  return std::ranges::any_of(FTypeNames, [&](const std::string& name) { return Platform::SameName(name, typeName); });
}

} // namespace Kavlo
