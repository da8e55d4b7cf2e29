/*
 * Keeps project objects findable by name and category, for C++ callers and for scripts.
 * Registering, unregistering and the duplicate check touch only the service's own list, while
 * finding and acquiring go on to the root project's service when that list has no match. A release
 * goes to both. Script calls arrive in InvokeMethodOrGet with a numeric id, which is matched to a
 * method after the arguments are converted. A new script method therefore needs an id, a table
 * entry and a switch case.
 */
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
  // The entry is looked up by the object's current name and category, so both must still be those
  // it was registered under. Null is ignored.
  if (obj)
    FList->DeleteObject(obj->Get_Name(), obj->Get_Category());
}

IProjectObjectPtr TZBProjectObjectServiceImpl::GetRegisteredObject(const std::string& name, const std::string& category)
{
  // The own list wins, so a local object hides one of the same name and category in the root
  // project.
  if (IProjectObjectPtr object = FList->GetObjectByName(name, category))
    return object;
  const IProjectObjectServicePtr root = RootObjectSvc();
  return root ? root->GetRegisteredObject(name, category) : nullptr;
}

bool TZBProjectObjectServiceImpl::IsDuplicateObject(const std::string& name, const std::string& category)
{
  // The root project is not asked: a name used only there counts as free, and registering it here
  // hides the root's object from lookups.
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
  // An acquired object does not tell which list supplied it, so the release is passed to the own
  // list and to the root service. Each of them has to accept an object it did not hand out.
  FList->ReleaseObject(obj);
  if (const IProjectObjectServicePtr root = RootObjectSvc())
    root->ReleaseObject(obj);
}

namespace {

enum class TProjectObjectServiceMember : Platform::DISPID {
  RegisterObject = 201,
  UnRegisterObject = 202,
  GetRegisteredObject = 203,
  IsDuplicateObject = 204,
  AquireProjectObject = 205,
  ReleaseObject = 206,
};

constexpr Platform::TScriptMember ProjectObjectServiceMembers[] = {
  Platform::ScriptMethod("registerobject", TProjectObjectServiceMember::RegisterObject),
  Platform::ScriptMethod("unregisterobject", TProjectObjectServiceMember::UnRegisterObject),
  Platform::ScriptMethod("getregisteredobject", TProjectObjectServiceMember::GetRegisteredObject),
  Platform::ScriptMethod("isduplicateobject", TProjectObjectServiceMember::IsDuplicateObject),
  Platform::ScriptMethod("aquireprojectobject", TProjectObjectServiceMember::AquireProjectObject),
  Platform::ScriptMethod("releaseobject", TProjectObjectServiceMember::ReleaseObject),
};
const Platform::TScriptMemberTable ProjectObjectServiceMemberTable("project objects ProjectObjectService",
                                                                   ProjectObjectServiceMembers);

} // namespace

const Platform::TScriptMemberTable& TZBProjectObjectServiceImpl::MemberTable() const
{
  return ProjectObjectServiceMemberTable;
}

bool TZBProjectObjectServiceImpl::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                    std::span<const Variant> params)
{
  // Shared by the three methods that take an object: converts the first argument and calls the
  // given method. Without a project object it calls nothing and returns false, which marks the
  // script call as unhandled.
  const auto withObject = [&](void (TZBProjectObjectServiceImpl::*call)(const IProjectObjectPtr&)) {
    const IProjectObjectPtr object = Supports<IProjectObject>(ObjectOfScriptValue(ArgumentAt(params, 0)));
    if (object)
      (this->*call)(object);
    return object != nullptr;
  };
  const auto text = [&](std::size_t index) { return ArgumentAt(params, index).AsString(); };
  switch (static_cast<TProjectObjectServiceMember>(dispID)) {
  case TProjectObjectServiceMember::RegisterObject:
    return withObject(&TZBProjectObjectServiceImpl::RegisterObject);
  case TProjectObjectServiceMember::UnRegisterObject:
    return withObject(&TZBProjectObjectServiceImpl::UnRegisterObject);
  case TProjectObjectServiceMember::GetRegisteredObject:
    // A search that finds nothing is still a handled call: the result holds a null interface and
    // true is returned.
    result = Variant(IInterfacePtr(GetRegisteredObject(text(0), text(1))));
    return true;
  case TProjectObjectServiceMember::IsDuplicateObject:
    result = Variant(IsDuplicateObject(text(0), text(1)));
    return true;
  case TProjectObjectServiceMember::AquireProjectObject:
    result = Variant(IInterfacePtr(AquireProjectObject(text(0), text(1))));
    return true;
  case TProjectObjectServiceMember::ReleaseObject:
    return withObject(&TZBProjectObjectServiceImpl::ReleaseObject);
  default:
    return false;
  }
}

} // namespace Kavlo
