/*
 * Collects the property sets of the project open in the designer into a new list, keeping those
 * whose type passes a filter. A script call comes in through InvokeMethodOrGet, which runs the
 * same GetPropertySetList that C++ callers use. The member table and the dispatch share one
 * enumeration, so the ID a script is given and the ID tested cannot drift apart.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Design.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

namespace {

enum class TPropertySetDesignServiceMember : Platform::DISPID { GetPropertySetList = 200 };

constexpr Platform::TScriptMember PropertySetDesignServiceMembers[] = {
  Platform::ScriptMethod("getpropertysetlist", TPropertySetDesignServiceMember::GetPropertySetList),
};
const Platform::TScriptMemberTable PropertySetDesignServiceMemberTable("project objects PropertySetDesignService",
                                                                       PropertySetDesignServiceMembers);

} // namespace

void TPropertySetDesignService::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IPropertySetDesignService, TPropertySetDesignService>(true);
}

IPropertySetListPtr TPropertySetDesignService::GetPropertySetList(const std::string& typeNames)
{
  // Resolved anew for each call, since the list type is registered as non-singleton; one caller's
  // list never gains another's sets.
  const IPropertySetListPtr result = TCoreIoC::Resolve<IPropertySetList>();
  // Built before the design service is looked up, so a filter that splits a type name raises even
  // when there is nothing to list.
  const TPropertySetTypeFilter filter(typeNames);
  const IProjectObjectDesignServicePtr design = ZBProjectObjectDesignServices();
  if (!design)
    return result;
  // IPropertySetList has no way to add; this second interface of the same object fills it, and the
  // caller gets only the reading one.
  const auto adder = InterfaceCast<IZBPropertySetListPrivate>(result);
  for (const IPropertySetPtr& set : PropertySetsOf(*design->GetObjectList(PropertySetCategory)))
    if (filter.Matches(*set))
      adder->Add(set);
  return result;
}

const Platform::TScriptMemberTable& TPropertySetDesignService::MemberTable() const
{
  return PropertySetDesignServiceMemberTable;
}

bool TPropertySetDesignService::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                                  std::span<const Platform::Variant> params)
{
  if (static_cast<TPropertySetDesignServiceMember>(dispID) != TPropertySetDesignServiceMember::GetPropertySetList)
    return false;
  result = Platform::Variant(IInterfacePtr(GetPropertySetList(ArgumentAt(params, 0).AsString())));
  return true;
}

} // namespace Kavlo
