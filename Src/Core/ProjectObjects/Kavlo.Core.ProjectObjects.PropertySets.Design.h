#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"

#include <span>

namespace Kavlo {

// Lists the property sets of the project open in the designer, through the
// project-object design service the host installed; empty without one. A
// script object with one member (any letter case), "GetPropertySetList"
// 200; a failure reaches the script as a script error with code 9999. The
// container's singleton; no state.
class TPropertySetDesignService : public TZBInterfacedDispatchWrapper, public virtual IPropertySetDesignService
{
public:
  // Joins the service container as the IPropertySetDesignService singleton.
  static void RegisterTypes();

  // Raises EPropertySetException for a type filter that splits a type name
  // (TPropertySetTypeFilter), EIntfCastError for an object of the property
  // sets' category that is no property set.
  IPropertySetListPtr GetPropertySetList(const std::string& typeNames) override;

  // Arguments first to last; false for an unknown DispID.
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;
};

} // namespace Kavlo
