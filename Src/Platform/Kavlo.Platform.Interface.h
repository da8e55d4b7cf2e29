#pragma once

#include "Platform/Kavlo.Platform.Exception.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Kavlo::Platform {

// Root of every interface. Interfaces derive from it virtually, so an object
// that implements several of them has one identity as an IInterface.
class IInterface
{
public:
  virtual ~IInterface() = default;
};

using IInterfacePtr = std::shared_ptr<IInterface>;

// The name of a type without namespaces: "Kavlo::IWeakReference<Kavlo::IFoo>"
// gives "IWeakReference<IFoo>".
std::string TypeShortName(const std::type_info& type);

template <class T>
const std::string& TypeShortName()
{
  static const std::string name = TypeShortName(typeid(T));
  return name;
}

// Asks an object for another of its interfaces; empty when it has none.
template <class I, class T>
std::shared_ptr<I> Supports(const std::shared_ptr<T>& object)
{
  return std::dynamic_pointer_cast<I>(object);
}

template <class I, class T>
bool Supports(const std::shared_ptr<T>& object, std::shared_ptr<I>& result)
{
  result = std::dynamic_pointer_cast<I>(object);
  return result != nullptr;
}

// An object asked for an interface it does not have where the caller relies
// on it (the host runtime's interface-cast error).
class EIntfCastError : public Exception
{
public:
  using Exception::Exception;
};

// The object as interface I; nullptr stays nullptr, an object without I
// raises EIntfCastError.
template <class I, class T>
std::shared_ptr<I> InterfaceCast(const std::shared_ptr<T>& object)
{
  if (!object)
    return nullptr;
  std::shared_ptr<I> result = std::dynamic_pointer_cast<I>(object);
  if (!result)
    throw EIntfCastError("Interface not supported");
  return result;
}

} // namespace Kavlo::Platform
