#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace Kavlo {

// Lists the objects of the project open in a designer; the host installs it
// with SetZBProjectObjectDesignServices and may hand it to scripts. Script
// members (any letter case): "GetObjectList" 200, "GetRegisteredObject" 201;
// a failure reaches the script as a script error with code 9999. Owned by
// whoever holds it; its lock guards the project only and is never held
// while the project is asked.
class KAVLO_API TZBProjectObjectDesignServiceImpl : public TZBInterfacedDispatchWrapper,
                                                    public IProjectObjectDesignService,
                                                    public IZBProjectObjectServiceImpl
{
public:
  explicit TZBProjectObjectDesignServiceImpl(std::shared_ptr<IZBProject> project);

  // Raises Exception without a project.
  IProjectObjectPtr GetRegisteredObject(const std::string& name, const std::string& category) override;
  // Raises Exception without a project.
  IProjectObjectListPtr GetObjectList(const std::string& category) override;
  void SetProject(const std::shared_ptr<IZBProject>& project) override;

  // Arguments first to last; false for an unknown DispID.
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  std::shared_ptr<IZBProject> Project();

  std::mutex FLock;
  std::shared_ptr<IZBProject> FProject;
};

} // namespace Kavlo
