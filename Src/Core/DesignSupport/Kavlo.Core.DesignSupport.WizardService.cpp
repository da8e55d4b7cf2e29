/*
 * Holds the installed wizard service and forwards the static calls of TCoreWizardService to it.
 * Each call takes its own shared pointer through InstalledWizardService, under the lock, then runs
 * the service after the lock is released. Nothing is queued while no service is installed: such
 * calls are dropped or answer a default, so SetWizardService has to come first.
 */
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.WizardService.h"

#include <mutex>

namespace Kavlo {

namespace {

// Guards the installed service; never held while it runs.
std::mutex& ServiceLock()
{
  static std::mutex lock;
  return lock;
}

IWizardServicePtr& Service()
{
  static IWizardServicePtr service;
  return service;
}

} // namespace

// Returns a copy of the pointer, which keeps the service alive through the caller's use even if
// another thread replaces it meanwhile.
IWizardServicePtr InstalledWizardService()
{
  std::lock_guard lock(ServiceLock());
  return Service();
}

void SetWizardService(const IWizardServicePtr& service)
{
  std::lock_guard lock(ServiceLock());
  Service() = service;
}

const TClassMeta* TCoreWizardService::GetActionClass(const std::string& ActionName)
{
  const IWizardServicePtr service = InstalledWizardService();
  return service ? service->GetActionClass(ActionName) : nullptr;
}

bool TCoreWizardService::InsertActionsInCurrentList(const std::vector<IZBActionPtr>& AList, int ActionCount)
{
  const IWizardServicePtr service = InstalledWizardService();
  return service && service->InsertActionsInCurrentList(AList, ActionCount);
}

void TCoreWizardService::DefineProjectVariable(const std::string& AName, const std::string& groupName,
                                               const std::string& DefaultValue)
{
  if (const IWizardServicePtr service = InstalledWizardService())
    service->DefineProjectVariable(AName, groupName, DefaultValue);
}

// A wizard registered before the designer installs its service is lost, because the call is not
// kept for later.
void TCoreWizardService::RegisterWizardClass(const TClassMeta* AClass, const std::string& AMenuText,
                                             const std::string& AMenuHint, int ABitmapResourceID, bool ARequiresProject)
{
  if (const IWizardServicePtr service = InstalledWizardService())
    service->RegisterWizardClass(AClass, AMenuText, AMenuHint, ABitmapResourceID, ARequiresProject);
}

std::vector<IZBActionPtr> TCoreWizardService::GetActionsOfType(const TClassMeta* AClass)
{
  const IWizardServicePtr service = InstalledWizardService();
  return service ? service->GetActionsOfType(AClass) : std::vector<IZBActionPtr>();
}

void TCoreWizardService::MarkSelectedProjectAsModified()
{
  if (const IWizardServicePtr service = InstalledWizardService())
    service->MarkSelectedProjectAsModified();
}

} // namespace Kavlo
