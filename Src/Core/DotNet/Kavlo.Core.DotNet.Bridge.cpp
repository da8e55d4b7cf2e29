#include "Core/DotNet/Kavlo.Core.DotNet.Bridge.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.ClassInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.NativeCalls.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

namespace Kavlo {

namespace {

constexpr const char* HostAssembly = "KVManagedScriptHost";
constexpr const char* BridgeNamespace = "Kavlo.ManagedScriptHost.NativeBridge.";

} // namespace

TDotNetWrapperFactory::TDotNetWrapperFactory(IAssemblyCachePtr cache) : FCache(std::move(cache))
{
  RegisterNativeCalls();
  FManagedWrapperFactory = ManagedFactory();
  // Comes last: if ManagedFactory throws, the destructor does not run, and the cache would keep a
  // pointer to a dead listener.
  FCache->AddUnloadNotify(this);
}

TDotNetWrapperFactory::~TDotNetWrapperFactory()
{
  FCache->RemoveUnloadNotify(this);
}

TManagedObjectPtr TDotNetWrapperFactory::ManagedFactory()
{
  const TManagedAssemblyPtr assembly = FCache->LoadAssembly(HostAssembly);
  if (!assembly)
    throw Exception("Managed WrapperFactory object not available.");
  const std::string prefix = BridgeNamespace;
  TManagedObjectPtr factory = assembly->CreateInstance(prefix + "WrapperFactory");
  if (!assembly->IsInstanceOf(*factory, prefix + "IWrapperFactory"))
    throw Exception("Managed WrapperFactory object not available.");
  // The managed side asks for class descriptions through it.
  const TManagedObjectPtr classInfoFactory = assembly->CreateInstance(prefix + "NativeClassInfoFactory");
  // An object goes in as its own pointer, whereas WrapObject passes the addresses of its two
  // integers.
  void* args[] = {classInfoFactory->Get()};
  factory->Call("SetClassInfoFactory", 1, args);
  return factory;
}

TManagedObjectPtr TDotNetWrapperFactory::WrapObject(const IInterfacePtr& instance)
{
  if (!instance)
    return nullptr;
  TManagedObjectPtr factory;
  {
    const std::lock_guard guard(FLock);
    if (!FManagedWrapperFactory)
      FManagedWrapperFactory = ManagedFactory();
    // The local copy keeps the factory referenced after FLock is released, even when
    // NotifyUnloadPending empties the field meanwhile.
    factory = FManagedWrapperFactory;
  }
  std::int32_t classIdentity = 0;
  std::int64_t handle = HoldForManaged(instance, classIdentity);
  try {
    void* args[] = {&handle, &classIdentity};
    return std::make_shared<TManagedObject>(factory->Call("CreateWrapper", 2, args));
  } catch (...) {
    ReleaseNativeObject(handle);
    throw;
  }
}

void TDotNetWrapperFactory::NotifyUnloadPending()
{
  // Declared before the guard and so destroyed after it: the reference is let go once FLock is
  // free.
  TManagedObjectPtr dropped;
  const std::lock_guard guard(FLock);
  dropped = std::move(FManagedWrapperFactory);
}

std::int64_t HoldForManaged(const IInterfacePtr& instance, std::int32_t& classIdentity)
{
  std::shared_ptr<Platform::IDispatch> dispatch = Supports<Platform::IDispatch>(instance);
  if (!dispatch)
    dispatch = TDispatchWrapperRegistry::GetDispatchWrapper(instance);
  classIdentity = NativeClassIdentity(ClassMetaOf(*instance));
  return HoldNativeObject(std::move(dispatch));
}

IDotNetWrapperFactoryPtr WrapperFactory()
{
  static std::mutex lock;
  static IDotNetWrapperFactoryPtr factory;
  const std::lock_guard guard(lock);
  if (!factory) {
    // When either step throws, factory stays empty and the next call tries again.
    StartHostedRuntime(*CLRHost(), *DotNetFrameWorkInfoService());
    factory = std::make_shared<TDotNetWrapperFactory>(CoreAssemblyCache());
  }
  return factory;
}

} // namespace Kavlo
