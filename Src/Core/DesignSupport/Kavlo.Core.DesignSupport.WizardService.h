#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

class TClassMeta;
class IZBAction;
using IZBActionPtr = std::shared_ptr<IZBAction>;

// What the designer offers the wizards that modules register; the designer
// implements it and installs it with SetWizardService.
class KAVLO_API IWizardService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8221CDCF-BA6D-4887-9DF1-AB7D6BFEAD48}");

  virtual const TClassMeta* GetActionClass(const std::string& ActionName) = 0;
  virtual bool InsertActionsInCurrentList(const std::vector<IZBActionPtr>& AList, int ActionCount) = 0;
  virtual void DefineProjectVariable(const std::string& AName, const std::string& groupName,
                                     const std::string& DefaultValue) = 0;
  virtual void RegisterWizardClass(const TClassMeta* AClass, const std::string& AMenuText, const std::string& AMenuHint,
                                   int ABitmapResourceID, bool ARequiresProject) = 0;
  virtual std::vector<IZBActionPtr> GetActionsOfType(const TClassMeta* AClass) = 0;
  virtual void MarkSelectedProjectAsModified() = 0;
};

using IWizardServicePtr = std::shared_ptr<IWizardService>;

// A wizard of a module package: the class it registers with
// RegisterWizardClass makes objects with this interface, and the designer
// runs one when the person picks the wizard's menu entry.
class KAVLO_API IWizard : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{44AD6164-6C60-46B8-8221-47BE0173BCD2}");

  // Does the wizard's work through TCoreWizardService; raises EZBException
  // (or a descendant) when it cannot.
  virtual void Execute() = 0;
};

// The wizard service the host installed; nullptr without a host.
KAVLO_API IWizardServicePtr InstalledWizardService();
// Installs the designer's service (nullptr removes it).
KAVLO_API void SetWizardService(const IWizardServicePtr& service);

// Forwards to the installed wizard service; without one each operation
// answers its default (no class, false, nothing, an empty list). Module
// packages call these.
class KAVLO_API TCoreWizardService
{
public:
  TCoreWizardService() = delete;

  // nullptr (the root of all classes) without a host.
  static const TClassMeta* GetActionClass(const std::string& ActionName);
  static bool InsertActionsInCurrentList(const std::vector<IZBActionPtr>& AList, int ActionCount);
  static void DefineProjectVariable(const std::string& AName, const std::string& groupName,
                                    const std::string& DefaultValue);
  static void RegisterWizardClass(const TClassMeta* AClass, const std::string& AMenuText, const std::string& AMenuHint,
                                  int ABitmapResourceID, bool ARequiresProject);
  static std::vector<IZBActionPtr> GetActionsOfType(const TClassMeta* AClass);
  static void MarkSelectedProjectAsModified();
};

} // namespace Kavlo
