#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::TDispMemberKind;
using Platform::Variant;

TZBProjectObjectServiceImpl::TZBProjectObjectServiceImpl(IZBProjectObjectListPrvIntfPtr list, IZBProjectPtr rootProject)
  : FList(std::move(list)), FRootProject(std::move(rootProject))
{}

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

IProjectObjectPtr TZBProjectObjectServiceImpl::GetRegisteredObject(const std::string& name, const std::string& category)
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

IProjectObjectPtr TZBProjectObjectServiceImpl::AquireProjectObject(const std::string& name, const std::string& category)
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

std::span<const TScriptMember> TZBProjectObjectServiceImpl::Members() const
{
  static constexpr TScriptMember members[] = {
    {"RegisterObject", 201, TDispMemberKind::dmkMethod},      {"UnRegisterObject", 202, TDispMemberKind::dmkMethod},
    {"GetRegisteredObject", 203, TDispMemberKind::dmkMethod}, {"IsDuplicateObject", 204, TDispMemberKind::dmkMethod},
    {"AquireProjectObject", 205, TDispMemberKind::dmkMethod}, {"ReleaseObject", 206, TDispMemberKind::dmkMethod},
  };
  return members;
}

bool TZBProjectObjectServiceImpl::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                    std::span<const Variant> params)
{
  const auto withObject = [&](void (TZBProjectObjectServiceImpl::*call)(const IProjectObjectPtr&)) {
    const IProjectObjectPtr object = Supports<IProjectObject>(ObjectOfScriptValue(ArgumentAt(params, 0)));
    if (object)
      (this->*call)(object);
    return object != nullptr;
  };
  const auto text = [&](std::size_t index) { return ArgumentAt(params, index).AsString(); };
  switch (dispID) {
  case 201:
    return withObject(&TZBProjectObjectServiceImpl::RegisterObject);
  case 202:
    return withObject(&TZBProjectObjectServiceImpl::UnRegisterObject);
  case 203:
    result = Variant(IInterfacePtr(GetRegisteredObject(text(0), text(1))));
    return true;
  case 204:
    result = Variant(IsDuplicateObject(text(0), text(1)));
    return true;
  case 205:
    result = Variant(IInterfacePtr(AquireProjectObject(text(0), text(1))));
    return true;
  case 206:
    return withObject(&TZBProjectObjectServiceImpl::ReleaseObject);
  default:
    return false;
  }
}

} // namespace Kavlo
