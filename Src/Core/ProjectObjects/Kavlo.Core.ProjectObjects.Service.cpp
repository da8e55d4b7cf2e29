#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"

#include "Core/Kavlo.Core.Interfaces.h"

namespace Kavlo {

TZBProjectObjectServiceImpl::TZBProjectObjectServiceImpl(IZBProjectObjectListPrvIntfPtr list,
                                                         IZBProjectPtr rootProject)
  : FList(std::move(list)), FRootProject(std::move(rootProject))
{
}

IProjectObjectServicePtr TZBProjectObjectServiceImpl::RootObjectSvc() const
{
  return FRootProject ? FRootProject->GetProjectObjectService() : nullptr;
}

void TZBProjectObjectServiceImpl::RegisterObject(const IProjectObjectPtr& obj)
{
  FList->AddObject(obj);
}

void TZBProjectObjectServiceImpl::UnRegisterObject(const IProjectObjectPtr& obj)
{
  if (obj)
    FList->DeleteObject(obj->Get_Name(), obj->Get_Category());
}

IProjectObjectPtr TZBProjectObjectServiceImpl::GetRegisteredObject(const std::string& name,
                                                                   const std::string& category)
{
  if (IProjectObjectPtr object = FList->GetObjectByName(name, category))
    return object;
  const IProjectObjectServicePtr root = RootObjectSvc();
  return root ? root->GetRegisteredObject(name, category) : nullptr;
}

bool TZBProjectObjectServiceImpl::IsDuplicateObject(const std::string& name, const std::string& category)
{
  return FList->IsDuplicateObject(name, category);
}

IProjectObjectPtr TZBProjectObjectServiceImpl::AquireProjectObject(const std::string& name,
                                                                   const std::string& category)
{
  if (IProjectObjectPtr object = FList->AquireObject(name, category))
    return object;
  const IProjectObjectServicePtr root = RootObjectSvc();
  return root ? root->AquireProjectObject(name, category) : nullptr;
}

void TZBProjectObjectServiceImpl::ReleaseObject(const IProjectObjectPtr& obj)
{
  FList->ReleaseObject(obj);
  if (const IProjectObjectServicePtr root = RootObjectSvc())
    root->ReleaseObject(obj);
}

} // namespace Kavlo
