#pragma once

#include "Core/Kavlo.Core.IoC.Register.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kavlo {

// Resolution side of the process-wide service container.
class TCoreIoC
{
public:
  // An instance of the implementation registered for T under name.
  template <class T>
  static std::shared_ptr<T> Resolve(const std::string& name = {})
  {
    const std::string& interfaceName = Platform::TypeShortName<T>();
    std::shared_ptr<T> result = std::dynamic_pointer_cast<T>(ResolveInstance(interfaceName, name));
    if (!result)
      RaiseNotImplemented(interfaceName);
    return result;
  }

  // Forgets the singleton of T's unnamed registration; the registration stays.
  template <class T>
  static void ReleaseSingleton()
  {
    ReleaseSingletonOf(Platform::TypeShortName<T>());
  }

  // Frees every registration and every singleton the container holds.
  static void ReleaseSingletons();

  // Moves whenever a registration is added or dropped or a singleton
  // released: a service resolved under one count stays the answer while
  // the count does.
  static std::uint64_t ChangeCount();

private:
  static IInterfacePtr ResolveInstance(const std::string& interfaceName, const std::string& name);
  static void ReleaseSingletonOf(const std::string& interfaceName);
  [[noreturn]] static void RaiseNotImplemented(const std::string& interfaceName);
};

} // namespace Kavlo
