/*
 * Answers questions about the objects of the project currently set, for C++ callers directly and
 * for scripts by number. The member table ties a script's member name to a DispID, and
 * InvokeMethodOrGet turns that number and its arguments into a call of GetObjectList or
 * GetRegisteredObject. Both work on their own copy of the project pointer, so SetProject may swap
 * the project meanwhile. The installed service is a separate process-wide pointer with its own
 * lock, null until one is set.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

namespace {

struct TInstalledDesignService
{
  std::mutex Lock;
  IProjectObjectDesignServicePtr Service;
};

TInstalledDesignService& Installed()
{
  static TInstalledDesignService installed;
  return installed;
}

// A new script member needs a number here, a name in the table below and a case in
// InvokeMethodOrGet; without all three a script cannot call it.
enum class TProjectObjectDesignServiceMember : Platform::DISPID {
  GetObjectList = 200,
  GetRegisteredObject = 201,
};

constexpr Platform::TScriptMember ProjectObjectDesignServiceMembers[] = {
  Platform::ScriptMethod("getobjectlist", TProjectObjectDesignServiceMember::GetObjectList),
  Platform::ScriptMethod("getregisteredobject", TProjectObjectDesignServiceMember::GetRegisteredObject),
};
const Platform::TScriptMemberTable ProjectObjectDesignServiceMemberTable("project objects ProjectObjectDesignService",
                                                                         ProjectObjectDesignServiceMembers);

} // namespace

// The caller gets a share of its own, so the service stays alive for it even if another is
// installed meanwhile.
IProjectObjectDesignServicePtr ZBProjectObjectDesignServices()
{
  TInstalledDesignService& installed = Installed();
  std::lock_guard lock(installed.Lock);
  return installed.Service;
}

// Passing null takes the installed service away.
void SetZBProjectObjectDesignServices(const IProjectObjectDesignServicePtr& value)
{
  TInstalledDesignService& installed = Installed();
  std::lock_guard lock(installed.Lock);
  installed.Service = value;
}

TZBProjectObjectDesignServiceImpl::TZBProjectObjectDesignServiceImpl(std::shared_ptr<IZBProject> project)
  : FProject(std::move(project))
{}

// The copy keeps the project alive for the length of a call, even if SetProject drops it in
// between.
std::shared_ptr<IZBProject> TZBProjectObjectDesignServiceImpl::Project()
{
  std::lock_guard lock(FLock);
  return FProject;
}

void TZBProjectObjectDesignServiceImpl::SetProject(const std::shared_ptr<IZBProject>& project)
{
  std::lock_guard lock(FLock);
  FProject = project;
}

IProjectObjectPtr TZBProjectObjectDesignServiceImpl::GetRegisteredObject(const std::string& name,
                                                                         const std::string& category)
{
  const std::shared_ptr<IZBProject> project = Project();
  if (!project)
    throw Exception("FProject is nil in TZBProjectObjectDesignServiceImpl.GetRegisteredObject");
  return project->GetProjectObjectService()->GetRegisteredObject(name, category);
}

IProjectObjectListPtr TZBProjectObjectDesignServiceImpl::GetObjectList(const std::string& category)
{
  const std::shared_ptr<IZBProject> project = Project();
  if (!project)
    throw Exception("FProject is nil in TZBProjectObjectDesignServiceImpl.GetObjectList");
  // The result is a new list, so the project's own list stays as it is. When nothing matches, the
  // caller gets an empty list and not null.
  const auto result = std::make_shared<TZBProjectObjectList>();
  const IProjectObjectListPtr source = project->GetProjectObjectList();
  for (int index = 0; index < source->Get_Count(); ++index) {
    const IProjectObjectPtr object = source->ProjectObjects(index);
    if (Platform::SameName(object->Get_Category(), category))
      result->AddObject(object);
  }
  return result;
}

const Platform::TScriptMemberTable& TZBProjectObjectDesignServiceImpl::MemberTable() const
{
  return ProjectObjectDesignServiceMemberTable;
}

bool TZBProjectObjectDesignServiceImpl::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                                          std::span<const Platform::Variant> params)
{
  // Arguments are fetched only when a case asks for them, so GetObjectList reads just the first.
  const auto text = [&](std::size_t index) { return ArgumentAt(params, index).AsString(); };
  switch (static_cast<TProjectObjectDesignServiceMember>(dispID)) {
  case TProjectObjectDesignServiceMember::GetObjectList:
    result = Platform::Variant(IInterfacePtr(GetObjectList(text(0))));
    return true;
  case TProjectObjectDesignServiceMember::GetRegisteredObject:
    result = Platform::Variant(IInterfacePtr(GetRegisteredObject(text(0), text(1))));
    return true;
  // Leaves result untouched, so the caller has to test the return value before using it.
  default:
    return false;
  }
}

} // namespace Kavlo
