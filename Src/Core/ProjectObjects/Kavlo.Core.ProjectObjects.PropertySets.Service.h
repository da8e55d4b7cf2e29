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

class IZBProject;

// The property-set service of a project or of a run's stand-in project: the
// property sets of its own project-object list, then (for a stand-in) those
// of the root project. Script members (any letter case):
// "GetPropertySetList" 101, "GetPropertySetByName" 102,
// "GetPropertySetIndex" 103, "GetPropertySetByIndex" 104.
class TZBPropertySetServiceImpl : public TZBInterfacedDispatchWrapper, public virtual IPropertySetService
{
public:
  TZBPropertySetServiceImpl(IZBProjectObjectListPrvIntfPtr list, std::shared_ptr<IZBProject> rootProject);

  IPropertySetListPtr GetPropertySetList(const std::string& typeNames) override;
  IPropertySetPtr GetPropertySetByName(const std::string& name) override;
  int GetPropertySetIndex(const std::string& name) override;
  IPropertySetPtr GetPropertySetByIndex(int index) override;

  // False for an unknown DispID; arguments first to last.
  bool InvokeMethodOrGet(Platform::DISPID DispID, Platform::Variant& VarResult,
                         std::span<const Platform::Variant> Params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  // The own property sets, then (with a root project) the root's.
  std::vector<IPropertySetPtr> CombinedPropertySets();

  const IZBProjectObjectListPrvIntfPtr FList;
  const std::shared_ptr<IZBProject> FRootProject;
};

// The property sets among a project-object list's objects, in list order;
// an object of their category that is no property set raises EIntfCastError.
std::vector<IPropertySetPtr> PropertySetsOf(IProjectObjectList& list);

} // namespace Kavlo
