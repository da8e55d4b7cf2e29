/*
 * Finds property sets by type, name or position in a project-object list, and for name and
 * position also in the root project when there is one. Position lookups share
 * CombinedPropertySets, which builds a fresh vector on each call, so an index holds only while
 * neither list changes. Scripts reach the same four methods through the member table, which gives
 * a name its number, and InvokeMethodOrGet, which runs the method of that number.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.List.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

std::vector<IPropertySetPtr> PropertySetsOf(IProjectObjectList& list)
{
  std::vector<IPropertySetPtr> result;
  const int count = list.Get_Count();
  for (int index = 0; index < count; ++index) {
    const IProjectObjectPtr object = list.ProjectObjects(index);
    // The category is tested before the cast, because the list also holds objects of other kinds
    // and the cast raises on an object that is no property set.
    if (Platform::SameName(object->Get_Category(), PropertySetCategory))
      result.push_back(InterfaceCast<IPropertySet>(object));
  }
  return result;
}

TZBPropertySetServiceImpl::TZBPropertySetServiceImpl(IZBProjectObjectListPrvIntfPtr list,
                                                     std::shared_ptr<IZBProject> rootProject)
  : FList(std::move(list)), FRootProject(std::move(rootProject))
{}

std::vector<IPropertySetPtr> TZBPropertySetServiceImpl::CombinedPropertySets()
{
  std::vector<IPropertySetPtr> result = PropertySetsOf(*InterfaceCast<IProjectObjectList>(FList));
  // Root sets go after the own ones, so own positions do not depend on the root. With two own sets
  // and three root sets, indexes 0 and 1 are own and 2 to 4 are the root's.
  if (FRootProject)
    if (const IProjectObjectListPtr rootList = FRootProject->GetProjectObjectList())
      for (IPropertySetPtr& set : PropertySetsOf(*rootList))
        result.push_back(std::move(set));
  return result;
}

IPropertySetListPtr TZBPropertySetServiceImpl::GetPropertySetList(const std::string& typeNames)
{
  const IPropertySetListPtr result = TCoreIoC::Resolve<IPropertySetList>();
  // The list is filled through its private interface, so the resolved object has to implement both
  // interfaces.
  const auto adder = InterfaceCast<IZBPropertySetListPrivate>(result);
  // The filter is built once from typeNames and then applied to each set of the own list, keeping
  // list order.
  const TPropertySetTypeFilter filter(typeNames);
  for (const IPropertySetPtr& set : PropertySetsOf(*InterfaceCast<IProjectObjectList>(FList)))
    if (filter.Matches(*set))
      adder->Add(set);
  return result;
}

IPropertySetPtr TZBPropertySetServiceImpl::GetPropertySetByName(const std::string& name)
{
  IProjectObjectPtr object = FList->GetObjectByName(name, PropertySetCategory);
  // The root is asked only when the own list has no such object, so an own set hides a root set of
  // the same name.
  if (!object && FRootProject)
    if (const IProjectObjectServicePtr rootService = FRootProject->GetProjectObjectService())
      object = rootService->GetRegisteredObject(name, PropertySetCategory);
  // This cast gives null both for a missing object and for one that is no property set, where
  // PropertySetsOf would raise.
  return std::dynamic_pointer_cast<IPropertySet>(object);
}

// The first match wins, so a name present in both lists gives the own set's position. The result
// is -1 when there is none.
int TZBPropertySetServiceImpl::GetPropertySetIndex(const std::string& name)
{
  const std::vector<IPropertySetPtr> sets = CombinedPropertySets();
  for (std::size_t index = 0; index < sets.size(); ++index)
    if (Platform::SameName(sets[index]->Get_Name(), name))
      return static_cast<int>(index);
  return -1;
}

IPropertySetPtr TZBPropertySetServiceImpl::GetPropertySetByIndex(int index)
{
  const std::vector<IPropertySetPtr> sets = CombinedPropertySets();
  // Out-of-range positions give null, including the -1 that GetPropertySetIndex returns for an
  // unknown name, so its result can be passed straight in.
  if (index < 0 || static_cast<std::size_t>(index) >= sets.size())
    return nullptr;
  return sets[static_cast<std::size_t>(index)];
}

namespace {

// These numbers tie the script table to the switch in InvokeMethodOrGet. A new member needs a
// value here, a table row and a case.
enum class TPropertySetServiceMember : Platform::DISPID {
  GetPropertySetList = 101,
  GetPropertySetByName = 102,
  GetPropertySetIndex = 103,
  GetPropertySetByIndex = 104,
};

constexpr Platform::TScriptMember PropertySetServiceMembers[] = {
  Platform::ScriptMethod("getpropertysetlist", TPropertySetServiceMember::GetPropertySetList),
  Platform::ScriptMethod("getpropertysetbyname", TPropertySetServiceMember::GetPropertySetByName),
  Platform::ScriptMethod("getpropertysetindex", TPropertySetServiceMember::GetPropertySetIndex),
  Platform::ScriptMethod("getpropertysetbyindex", TPropertySetServiceMember::GetPropertySetByIndex),
};
const Platform::TScriptMemberTable PropertySetServiceMemberTable("project objects PropertySetService",
                                                                 PropertySetServiceMembers);

} // namespace

const Platform::TScriptMemberTable& TZBPropertySetServiceImpl::MemberTable() const
{
  return PropertySetServiceMemberTable;
}

bool TZBPropertySetServiceImpl::InvokeMethodOrGet(Platform::DISPID DispID, Variant& VarResult,
                                                  std::span<const Variant> Params)
{
  // The enum has a fixed underlying type, so casting an unknown DispID is well defined and ends in
  // the default branch, with VarResult untouched.
  switch (static_cast<TPropertySetServiceMember>(DispID)) {
  case TPropertySetServiceMember::GetPropertySetList:
    VarResult = Variant(IInterfacePtr(GetPropertySetList(ArgumentAt(Params, 0).AsString())));
    return true;
  case TPropertySetServiceMember::GetPropertySetByName:
    VarResult = Variant(IInterfacePtr(GetPropertySetByName(ArgumentAt(Params, 0).AsString())));
    return true;
  case TPropertySetServiceMember::GetPropertySetIndex:
    VarResult = Variant(GetPropertySetIndex(ArgumentAt(Params, 0).AsString()));
    return true;
  case TPropertySetServiceMember::GetPropertySetByIndex:
    VarResult = Variant(IInterfacePtr(GetPropertySetByIndex(ArgumentAt(Params, 0).AsInteger())));
    return true;
  default:
    return false;
  }
}

} // namespace Kavlo
