#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"

#include <cstdint>
#include <memory>
#include <mutex>

// Native objects handed to managed code as stand-ins made by the factory of
// our assembly "KVManagedScriptHost"; their member calls come back through
// the objects' dispatch interface (Kavlo.Core.DotNet.NativeCalls).
namespace Kavlo {

class IDotNetWrapperFactory : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E3F4A1D2-6B7C-4E8F-9A0B-1C2D3E4F5A6B}");

  // The managed object that stands for the instance (nullptr for nullptr).
  virtual TManagedObjectPtr WrapObject(const IInterfacePtr& instance) = 0;
};

using IDotNetWrapperFactoryPtr = std::shared_ptr<IDotNetWrapperFactory>;

// Hands native objects to the managed wrapper factory of the cache's
// domain. When that domain is about to unload, the managed factory is
// dropped; the next wrap makes a new one in the new domain.
//
// Locks: FLock guards the managed factory; the cache's lock may be held
// when NotifyUnloadPending takes it (cache lock, then FLock).
class TDotNetWrapperFactory : public TWeakReferencedObject, public IDotNetWrapperFactory, public IAppDomainUnloadNotify
{
public:
  // Raises "Managed WrapperFactory object not available." when our assembly
  // does not offer the factory.
  explicit TDotNetWrapperFactory(IAssemblyCachePtr cache);
  ~TDotNetWrapperFactory() override;

  TManagedObjectPtr WrapObject(const IInterfacePtr& instance) override;
  void NotifyUnloadPending() override;

private:
  TManagedObjectPtr ManagedFactory();

  IAssemblyCachePtr FCache;
  std::mutex FLock;
  TManagedObjectPtr FManagedWrapperFactory;
};

// Holds the instance for the managed side until released there: itself as
// a dispatch object, or the dispatch wrapper scripts see. Answers the handle
// it goes by and sets the identity of its class.
std::int64_t HoldForManaged(const IInterfacePtr& instance, std::int32_t& classIdentity);

// The process-wide factory over the process's cache; starts the hosted
// runtime first when it is not running.
IDotNetWrapperFactoryPtr WrapperFactory();

} // namespace Kavlo
