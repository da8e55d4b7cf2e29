/*
 * Resolves services by interface name and optional registration name. A look-up finds the
 * registration first; its activator then runs under the container lock, at each call for a
 * transient and only while Instance is empty for a singleton. Releasing a singleton empties
 * Instance but keeps the registration, so the next resolution makes a new object.
 */
#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

namespace {

// Raises instead of returning nullptr, so callers dereference the result unchecked.
TIoCRegistrationPtr FindRegistration(const std::string& interfaceName, const std::string& name)
{
  TIoCRegistrationPtr registration = IocContainerInfo().Find(IocKey(interfaceName, name));
  if (!registration)
    throw EIoCResolutionException("No implementation registered for type " + interfaceName);
  return registration;
}

// Called with the container lock held.
IInterfacePtr CreateInstance(const TIoCRegistration& registration)
{
  // An empty delegate ends in the same exception as one that returns nullptr.
  IInterfacePtr instance = registration.ActivatorDelegate ? registration.ActivatorDelegate() : nullptr;
  if (!instance)
    throw EIoCResolutionException("The Activator Delegate registered for type " + registration.InterfaceName +
                                  " did not instantiate an instance");
  return instance;
}

} // namespace

IInterfacePtr TCoreIoC::ResolveInstance(const std::string& interfaceName, const std::string& name)
{
  const TIoCRegistrationPtr registration = FindRegistration(interfaceName, name);
  if (!registration->IsSingleton) {
    std::lock_guard lock(IocContainerInfo().ContainerLock());
    return CreateInstance(*registration);
  }
  // A singleton already made is returned without waiting for the container lock.
  if (IInterfacePtr instance = registration->Instance.load())
    return instance;
  std::lock_guard lock(IocContainerInfo().ContainerLock());
  // Another thread may have made it while this one waited for the lock.
  IInterfacePtr instance = registration->Instance.load();
  if (!instance) {
    instance = CreateInstance(*registration);
    registration->Instance.store(instance);
  }
  return instance;
}

void TCoreIoC::ReleaseSingletonOf(const std::string& interfaceName)
{
  const TIoCRegistrationPtr registration = FindRegistration(interfaceName, {});
  if (!registration->IsSingleton)
    return;
  // Outlives the block, so that if this is the last reference the destructor runs without the
  // container lock.
  IInterfacePtr released;
  {
    std::lock_guard lock(IocContainerInfo().ContainerLock());
    released = registration->Instance.exchange(nullptr);
  }
  // Counted after the exchange: moved earlier, a caller could remember the old instance under the
  // new count.
  IocContainerInfo().SingletonReleased();
}

std::uint64_t TCoreIoC::ChangeCount()
{
  return IocContainerInfo().ChangeCount();
}

void TCoreIoC::ReleaseSingletons()
{
  IocContainerCleanUp();
}

void TCoreIoC::RaiseNotImplemented(const std::string& interfaceName)
{
  throw EIoCResolutionException("The Implementation registered for type " + interfaceName +
                                " does not actually implement " + interfaceName);
}

} // namespace Kavlo
