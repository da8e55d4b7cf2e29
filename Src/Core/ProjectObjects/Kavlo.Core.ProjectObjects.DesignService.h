#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

// Lists the objects of the project open in a designer; the host installs it
// with SetZBProjectObjectDesignServices.
class KAVLO_API TZBProjectObjectDesignServiceImpl : public TWeakReferencedObject,
                                                    public IProjectObjectDesignService,
                                                    public IZBProjectObjectServiceImpl
{
public:
  explicit TZBProjectObjectDesignServiceImpl(std::shared_ptr<IZBProject> project);

  IProjectObjectPtr GetRegisteredObject(const std::string& name, const std::string& category) override;
  IProjectObjectListPtr GetObjectList(const std::string& category) override;
  void SetProject(const std::shared_ptr<IZBProject>& project) override;

private:
  std::shared_ptr<IZBProject> Project();

  std::mutex FLock;
  std::shared_ptr<IZBProject> FProject;
};

} // namespace Kavlo
