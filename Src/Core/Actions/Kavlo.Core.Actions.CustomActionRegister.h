#pragma once

#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// Registration of package-defined action types with the type registry.
namespace Kavlo {

// One package-defined action type as it is registered.
struct KAVLO_API TCustomActionRegoRec
{
  std::string Name;
  std::string Category;
  std::string Package;
  TZBActionClass ActionClass = nullptr;
  TActionBitmapPtr Bitmap; // may be empty
  std::string CustomActionID;
  std::string SerializeAs;
  std::string SearchKeyWords;
};

class KAVLO_API ICoreCustomActionRegister : public virtual IInterface
{
public:
  // Bracket a batch of changes for the registry's listeners.
  virtual void BeginUpdate() = 0;
  // Raises Exception "Action [name] had no serialize as value" without a
  // serialize name, EArgumentNilException without a class; a type ID known
  // already is skipped.
  virtual void RegisterCustomAction(const TCustomActionRegoRec& registration) = 0;
  // Does nothing for a type that is not registered.
  virtual void UnregisterCustomAction(const std::string& name, const std::string& category,
                                      const std::string& customActionID) = 0;
  virtual void EndUpdate() = 0;
};

using ICoreCustomActionRegisterPtr = std::shared_ptr<ICoreCustomActionRegister>;

// Raises "Assertion failure" when the registry lacks the interface.
KAVLO_API ICoreCustomActionRegisterPtr CustomActionRegister();

} // namespace Kavlo
