#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// What a module package's registration entry may call.
namespace Kavlo {

// What a module's registration entry may ask of the host.
class KAVLO_API IPackageLoadContext : public virtual IInterface
{
public:
  // Whether the host is the designer.
  virtual bool GetIsIDE() = 0;
  // Adds a variable of the group "System" to the process-wide Application
  // namespace.
  virtual void AddSystemVariable(const std::string& AName, const std::string& ADefaultValue,
                                 const std::string& AComment) = 0;
  // Whether the Application namespace resolves the name.
  virtual bool IsSystemVariableDefined(const std::string& AName) = 0;
};

using IPackageLoadContextPtr = std::shared_ptr<IPackageLoadContext>;

// The context one load call gives every module it registers.
class KAVLO_API TPackageLoadContext : public TWeakReferencedObject, public virtual IPackageLoadContext
{
public:
  // IPackageLoadContext, documented there; isIDE: the host is the designer.
  explicit TPackageLoadContext(bool isIDE) : FIsIDE(isIDE) {}

  bool GetIsIDE() override { return FIsIDE; }
  void AddSystemVariable(const std::string& AName, const std::string& ADefaultValue,
                         const std::string& AComment) override;
  bool IsSystemVariableDefined(const std::string& AName) override;

private:
  bool FIsIDE;
};

// The entry points a module package exports with C linkage: "Initialize"
// runs its start-up, "ZBRegister" registers its actions and variables.
extern "C" {
using TPackageInitializeProc = void (*)();
using TPackageRegisterProc = void (*)(IPackageLoadContext& context);
}

} // namespace Kavlo
