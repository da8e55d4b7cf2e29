/*
 * Records how to create an implementation, keyed by interface name and name together.
 */
#include "Core/Kavlo.Core.IoC.Register.h"

namespace Kavlo {

void TCoreIoCRegister::RegisterActivator(const std::string& interfaceName, const std::string& name,
                                         TActivatorDelegate activator, bool singleton)
{
  auto registration = std::make_shared<TIoCRegistration>();
  registration->InterfaceName = interfaceName;
  registration->ActivatorDelegate = std::move(activator);
  registration->IsSingleton = singleton;
  // One name can serve several interfaces, but a repeated pair makes Add return false and raises
  // EIoCException.
  if (!IocContainerInfo().Add(IocKey(interfaceName, name), std::move(registration)))
    throw EIoCException("An implementation for type " + interfaceName + " with name " + name +
                        " is already registered with IoC");
}

} // namespace Kavlo
