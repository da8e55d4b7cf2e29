#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.ErrorInfo.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class IDispatch;
}

// The objects every script host publishes beside the run's own: the
// registered constants, the registered script classes and the owner's bare
// variable names. Added with global members, they make those names usable
// without a prefix.
namespace Kavlo {

// The bare names a host's owner resolves for its scripts; numbers are the
// owner's own (-1: unknown name).
class IScriptUserVariables
{
public:
  virtual ~IScriptUserVariables() = default;

  virtual int GetUserVarID(const std::string& name) = 0;
  virtual Platform::Variant GetUserVar(int id) = 0;
  // S_OK, or DISP_E_MEMBERNOTFOUND for a number that cannot be written.
  virtual Platform::HRESULT SetUserVar(int id, const Platform::Variant& value) = 0;
};

// A new constants object over the constants registered at this moment;
// names compare without regard to case.
KAVLO_API std::shared_ptr<Platform::IDispatch> CreateConstantsWrapper();

// The process-wide object of the script classes, built at its first request
// from the classes registered then; each member gives the class-level
// object of its class.
KAVLO_API std::shared_ptr<Platform::IDispatch> GetClassDispatchWrapper();

// An object whose members are the owner's bare variable names. The owner
// must outlive it (the host that publishes it does: closing the host drops
// every item).
KAVLO_API std::shared_ptr<Platform::IDispatch> CreateUserVarWrapper(IScriptUserVariables& owner);

} // namespace Kavlo
