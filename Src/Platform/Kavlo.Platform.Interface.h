#pragma once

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

} // namespace Kavlo::Platform
