#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <memory>
#include <string>

// Managed action objects as the engine drives them: the C++ action
// interfaces over an object of a managed class.
namespace Kavlo {

class IAssemblyCache;
class TManagedObject;
using TManagedObjectPtr = std::shared_ptr<TManagedObject>;

// What the managed side does for one managed action object.
class TManagedActionCalls;

// The managed action interfaces, in the order of the bits the managed
// adapter answers.
enum class TManagedActionInterface : std::uint8_t {
  CustomAction,
  ExecuteAction,
  IteratorAction,
  DesignTime,
  DesignTimeCleanup,
  RenameVariables,
  MailboxHandler
};

// A managed object of a class that implements some of the managed action
// interfaces, seen through their C++ counterparts (ICustomAction,
// ICustomExecuteAction, ICustomIteratorAction, ICustomActionDesignTime,
// ICustomActionDesignTimeCleanup, ICustomActionRenameVariables,
// ICustomActionMailboxHandler): asked with Supports, it answers exactly the
// interfaces the class implements. A managed failure raises ECLRException;
// a call never answers a failing TNativeResult.
//
// Native objects go to the managed side as stand-ins made in the object's
// domain and released when the call returns (a mailbox stays attached
// until it is detached). Any thread may call; each attaches to the runtime
// first. The object must go before its domain unloads.
//
// Locks: none of its own; calls run concurrently as the managed class allows.
class TManagedActionObject : public virtual IInterface
{
public:
  // Raises ECLRException when the adapter cannot be made in the object's
  // domain, or an Exception when our assembly is missing from the cache.
  static std::shared_ptr<TManagedActionObject> Create(TManagedObjectPtr object, IAssemblyCache& cache);

  // The managed object itself.
  const TManagedObjectPtr& GetObject() const;
  bool Implements(TManagedActionInterface kind) const;
  // A public instance method of the object's class by name (compared as the
  // runtime's binder does), with one argument; the method's own failure is
  // raised unwrapped. Objects in the parameter go as stand-ins.
  Platform::Variant InvokeMethod(const std::string& name, const Platform::Variant& parameter);

protected:
  virtual const TManagedActionCalls& Calls() const = 0;
};

using TManagedActionObjectPtr = std::shared_ptr<TManagedActionObject>;

} // namespace Kavlo
