#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"

namespace Kavlo {

// Lists the property sets of the project open in the designer, through the
// project-object design service the host installed; empty without one.
class TPropertySetDesignService : public TWeakReferencedObject, public virtual IPropertySetDesignService
{
public:
  // Joins the service container as the IPropertySetDesignService singleton.
  static void RegisterTypes();

  IPropertySetListPtr GetPropertySetList(const std::string& typeNames) override;
};

} // namespace Kavlo
