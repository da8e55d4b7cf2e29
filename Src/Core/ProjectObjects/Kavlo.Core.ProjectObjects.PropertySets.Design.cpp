#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Design.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"

namespace Kavlo {

void TPropertySetDesignService::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IPropertySetDesignService, TPropertySetDesignService>(true);
}

IPropertySetListPtr TPropertySetDesignService::GetPropertySetList(const std::string& typeNames)
{
  const IPropertySetListPtr result = TCoreIoC::Resolve<IPropertySetList>();
  const IProjectObjectDesignServicePtr design = ZBProjectObjectDesignServices();
  if (!design)
    return result;
  const auto adder = InterfaceCast<IZBPropertySetListPrivate>(result);
  const TPropertySetTypeFilter filter(typeNames);
  for (const IPropertySetPtr& set : PropertySetsOf(*design->GetObjectList(PropertySetCategory)))
    if (filter.Matches(*set))
      adder->Add(set);
  return result;
}

} // namespace Kavlo
