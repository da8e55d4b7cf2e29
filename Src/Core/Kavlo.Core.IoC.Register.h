#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Kavlo.Core.Services.Internal.h"

#include <memory>
#include <string>
#include <type_traits>

namespace Kavlo {

class EIoCException : public Exception
{
public:
  using Exception::Exception;
};

// Declared for users of the container; the container itself never raises it.
class EIoCRegistrationException : public EIoCException
{
public:
  using EIoCException::EIoCException;
};

class EIoCResolutionException : public EIoCException
{
public:
  using EIoCException::EIoCException;
};

// Registration side of the process-wide service container.
class TCoreIoCRegister
{
public:
  // Registers class T for interface I, created through T's parameterless
  // constructor: once (singleton) or at every resolution (transient).
  template <class I, class T>
  static void RegisterType(bool singleton, const std::string& name = {})
  {
    static_assert(std::is_base_of_v<I, T>, "the implementation must implement the interface");
    RegisterActivator(Platform::TypeShortName<I>(), name, TClassActivator::ActivatorFor<T>(), singleton);
  }

  // Registers a delegate that creates the implementation of I.
  template <class I>
  static void RegisterType(TActivatorDelegate activator, bool singleton, const std::string& name = {})
  {
    RegisterActivator(Platform::TypeShortName<I>(), name, std::move(activator), singleton);
  }

private:
  static void RegisterActivator(const std::string& interfaceName, const std::string& name, TActivatorDelegate activator,
                                bool singleton);
};

} // namespace Kavlo
