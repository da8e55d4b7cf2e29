/*
 * Gives a run its own layer of project objects on top of a root project. The constructor makes one
 * object list and hands it to three services, so all of them work on the same objects as the
 * look-ups here. Script calls reach those services through dispatch IDs that carry the service's
 * position, which GetIDsOfNames adds and ServiceOf takes off again. File-set look-ups try the own
 * list and then ask the root's file-set interface, with root indexes shifted up by the number of
 * own objects.
 */
#include "Core/Project/Kavlo.Core.Project.Proxy.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

TProjectProxy::TProjectProxy(IZBProjectPtr ARootProject) : TForwarder(std::move(ARootProject))
{
  // The TForwarder base is built before this body runs, so ForwardTarget() already returns the
  // root; ARootProject has been moved from and must not be used here.
  const auto list = std::make_shared<TZBProjectObjectList>();
  FProjObjList = list;
  FProjectObjectService = std::make_shared<TZBProjectObjectServiceImpl>(list, ForwardTarget());
  FPropertySetService = std::make_shared<TZBPropertySetServiceImpl>(list, ForwardTarget());
  // Takes the project-object service as an argument, so that one has to be assigned first.
  FFileSetService = std::make_shared<TZBFileSetServiceImpl>(list, ForwardTarget(), FProjectObjectService);
}

std::vector<std::shared_ptr<Platform::IDispatch>> TProjectProxy::ServiceDispatches() const
{
  // The order fixes the ID blocks: 1000 for project objects, 2000 for property sets, 3000 for file
  // sets. A service put in between would move the IDs of those after it.
  return {Supports<Platform::IDispatch>(FProjectObjectService), Supports<Platform::IDispatch>(FPropertySetService),
          Supports<Platform::IDispatch>(FFileSetService)};
}

std::shared_ptr<Platform::IDispatch> TProjectProxy::ServiceOf(Platform::DISPID member,
                                                              Platform::DISPID& serviceMember) const
{
  const std::vector<std::shared_ptr<Platform::IDispatch>> services = ServiceDispatches();
  // ID 2005 gives 2005 / 1000 - 1 = 1, the property-set service, and leaves 5 as the member in it.
  // ID 999 gives -1 and ID 4000 gives 3, so neither belongs to a service.
  const Platform::DISPID position = member / ServiceIDBlock - 1;
  if (member < 0 || position < 0 || position >= static_cast<Platform::DISPID>(services.size()))
    return nullptr;
  serviceMember = member % ServiceIDBlock;
  return services[static_cast<std::size_t>(position)];
}

Platform::HRESULT TProjectProxy::GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids)
{
  Platform::HRESULT code = Platform::DISP_E_UNKNOWNNAME;
  Platform::DISPID block = ServiceIDBlock;
  for (const std::shared_ptr<Platform::IDispatch>& service : ServiceDispatches()) {
    code = service->GetIDsOfNames(names, ids);
    if (Platform::Succeeded(code)) {
      // Only ids[0] is shifted because it stands for the member; further entries are IDs of its
      // arguments. A service's own member IDs have to stay below 1000, or the sum falls into the
      // next block.
      ids[0] += block;
      return code;
    }
    block += ServiceIDBlock;
  }
  // When no service knows the name, the code of the last one asked is returned.
  return code;
}

Platform::TDispMemberKind TProjectProxy::GetMemberKind(Platform::DISPID member)
{
  Platform::DISPID serviceMember = Platform::DISPID_UNKNOWN;
  const std::shared_ptr<Platform::IDispatch> service = ServiceOf(member, serviceMember);
  return service ? service->GetMemberKind(serviceMember) : Platform::TDispMemberKind::dmkUnknown;
}

Platform::HRESULT TProjectProxy::Invoke(Platform::DISPID member, Platform::TDispatchFlags flags,
                                        Platform::TDispParams& params, Platform::Variant* result,
                                        Platform::TExcepInfo* excepInfo, std::uint32_t* argErr)
{
  Platform::DISPID serviceMember = Platform::DISPID_UNKNOWN;
  const std::shared_ptr<Platform::IDispatch> service = ServiceOf(member, serviceMember);
  return service ? service->Invoke(serviceMember, flags, params, result, excepInfo, argErr)
                 : Platform::DISP_E_MEMBERNOTFOUND;
}

IProjectObjectListPtr TProjectProxy::GetProjectObjectList()
{
  const auto merged = std::make_shared<TZBProjectObjectList>();
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  for (int index = 0; index < own->Get_Count(); ++index)
    merged->AddObject(own->ProjectObjects(index));
  if (ForwardTarget())
    if (const IProjectObjectListPtr root = ForwardTarget()->GetProjectObjectList())
      for (int index = 0; index < root->Get_Count(); ++index) {
        const IProjectObjectPtr object = root->ProjectObjects(index);
        // Checked against merged and not just the own list, so a root object is also left out when
        // an earlier root object has the same name and category.
        if (!merged->GetObjectByName(object->Get_Name(), object->Get_Category()))
          merged->AddObject(object);
      }
  return merged;
}

std::shared_ptr<IZBFileSetService> TProjectProxy::GetFileSetAPI()
{
  return AsInterface<IZBFileSetService>();
}

namespace {

const char* const FileSetCategory = "FileSetObject";

std::shared_ptr<IZBFileSetService> RootFileSets(const IZBProjectPtr& root)
{
  // Without a root the file-set look-ups see the own objects only.
  return root ? root->GetFileSetAPI() : nullptr;
}

} // namespace

IZBFileSetListPtr TProjectProxy::GetFileSetList()
{
  const auto result = std::make_shared<TZBFileSetList>();
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  for (int index = 0; index < own->Get_Count(); ++index) {
    const IProjectObjectPtr object = own->ProjectObjects(index);
    if (Platform::SameName(object->Get_Category(), FileSetCategory))
      if (const auto fileSet = std::dynamic_pointer_cast<IZBFileSet>(object))
        result->AddFileSet(fileSet);
  }
  return result;
}

IZBFileSetPtr TProjectProxy::GetFileSetByName(const std::string& name)
{
  // Casting a null result gives null, so a missing name and an object that is no file set both go
  // on to the root.
  if (const auto own = std::dynamic_pointer_cast<IZBFileSet>(FProjObjList->GetObjectByName(name, FileSetCategory)))
    return own;
  const auto root = RootFileSets(ForwardTarget());
  return root ? root->GetFileSetByName(name) : nullptr;
}

int TProjectProxy::GetFileSetIndex(const std::string& name)
{
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  const int ownCount = own->Get_Count();
  for (int index = 0; index < ownCount; ++index) {
    const IProjectObjectPtr object = own->ProjectObjects(index);
    // The index counts every own object, file set or not, so it fits GetFileSetByIndex and is not
    // a position in GetFileSetList.
    if (Platform::SameName(object->Get_Name(), name) && std::dynamic_pointer_cast<IZBFileSet>(object))
      return index;
  }
  const auto root = RootFileSets(ForwardTarget());
  const int rootIndex = root ? root->GetFileSetIndex(name) : -1;
  // With 3 own objects, root index 2 becomes 5, and GetFileSetByIndex(5) turns it back into 2. A
  // miss must stay -1: adding the count would give 2, the index of an own object.
  return rootIndex < 0 ? -1 : rootIndex + ownCount;
}

IZBFileSetPtr TProjectProxy::GetFileSetByIndex(int index)
{
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  const int ownCount = own->Get_Count();
  if (index >= 0 && index < ownCount)
    return std::dynamic_pointer_cast<IZBFileSet>(own->ProjectObjects(index));
  const auto root = RootFileSets(ForwardTarget());
  return root ? root->GetFileSetByIndex(index - ownCount) : nullptr;
}

int TProjectProxy::GetMyRefCount()
{
  return static_cast<int>(GetRefCount());
}

void TProjectProxy::ResetProjectObjects()
{
  ForwardTarget()->ResetProjectObjects();
  FProjObjList->ResetObjects();
}

} // namespace Kavlo
