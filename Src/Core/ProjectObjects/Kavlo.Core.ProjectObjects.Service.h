#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"

#include <memory>
#include <string>
#include <utility>

namespace Kavlo {

using IZBProjectPtr = std::shared_ptr<IZBProject>;

// The project-object service of a project or of a run's stand-in project:
// its own list first, then (for a stand-in) the root project's service.
// Script members (any letter case): "RegisterObject" 201,
// "UnRegisterObject" 202, "GetRegisteredObject" 203, "IsDuplicateObject"
// 204, "AquireProjectObject" 205, "ReleaseObject" 206.
class TZBProjectObjectServiceImpl : public TZBInterfacedDispatchWrapper, public virtual IProjectObjectService
{
public:
  TZBProjectObjectServiceImpl(IZBProjectObjectListPrvIntfPtr list, IZBProjectPtr rootProject);

  void RegisterObject(const IProjectObjectPtr& obj) override;
  void UnRegisterObject(const IProjectObjectPtr& obj) override;
  IProjectObjectPtr GetRegisteredObject(const std::string& name, const std::string& category) override;
  bool IsDuplicateObject(const std::string& name, const std::string& category) override;
  IProjectObjectPtr AquireProjectObject(const std::string& name, const std::string& category) override;
  void ReleaseObject(const IProjectObjectPtr& obj) override;

  // The root project, or nullptr for an ordinary project.
  const IZBProjectPtr& RootProject() const { return FRootProject; }
  // The root project's service, or nullptr without a root project.
  IProjectObjectServicePtr RootObjectSvc() const;

  // Arguments first to last; a call that needs a project object and gets
  // none is left unhandled (false).
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  const IZBProjectObjectListPrvIntfPtr FList;
  const IZBProjectPtr FRootProject;
};

// The object of an acquisition as interface I; an object without I is
// released again and nullptr returned, so no entry stays locked.
template <class I>
std::shared_ptr<I> AquireProjectObjectAs(IProjectObjectService& service, const std::string& name,
                                         const std::string& category)
{
  const IProjectObjectPtr object = service.AquireProjectObject(name, category);
  std::shared_ptr<I> result = std::dynamic_pointer_cast<I>(object);
  if (object && !result)
    service.ReleaseObject(object);
  return result;
}

// One acquisition of a project object as interface I, released when the
// hold ends (or earlier through Release) on every path.
template <class I>
class TAcquiredProjectObject
{
public:
  // Empty without a service, an object of that name and category, or I.
  TAcquiredProjectObject(IProjectObjectServicePtr service, const std::string& name, const std::string& category)
    : FService(std::move(service)), FObject(FService ? AquireProjectObjectAs<I>(*FService, name, category) : nullptr)
  {}
  TAcquiredProjectObject(const TAcquiredProjectObject&) = delete;
  TAcquiredProjectObject& operator=(const TAcquiredProjectObject&) = delete;
  ~TAcquiredProjectObject()
  {
    try {
      Release();
    } catch (...) {
      // A release that fails here has nobody left to tell.
    }
  }

  const std::shared_ptr<I>& Get() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }

  // Ends the acquisition now; a failure of the service raises.
  void Release()
  {
    if (const std::shared_ptr<I> object = std::exchange(FObject, nullptr))
      FService->ReleaseObject(object);
  }

private:
  IProjectObjectServicePtr FService;
  std::shared_ptr<I> FObject;
};

} // namespace Kavlo
