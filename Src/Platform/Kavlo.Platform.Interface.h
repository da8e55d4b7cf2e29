#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

namespace Kavlo::Platform {

// Root of every interface. Interfaces derive from it virtually, so an object
// that implements several of them has one identity as an IInterface.
class KAVLO_API IInterface
{
public:
  virtual ~IInterface() = default;
};

using IInterfacePtr = std::shared_ptr<IInterface>;

// The name of a type without namespaces: "Kavlo::IWeakReference<Kavlo::IFoo>"
// gives "IWeakReference<IFoo>".
KAVLO_API std::string TypeShortName(const std::type_info& type);

// The same for T, worked out once.
template <class T>
const std::string& TypeShortName()
{
  static const std::string name = TypeShortName(typeid(T));
  return name;
}

// dynamic_cast<I*>(object) for an object that is fully made and not being
// destroyed. The answer depends only on the object's class and on which of
// its parts object points to, and searching a class with many interfaces
// costs far more than making a small object, so each thread remembers the
// answers it found last for I: where I lies from the object's start.
template <class I, class T>
I* CompleteObjectCast(T* object)
{
  struct TEntry
  {
    const std::type_info* Type = nullptr;
    std::ptrdiff_t Source = 0;
    std::ptrdiff_t Target = -1; // -1: the class has no I
  };
  if (!object)
    return nullptr;
  const char* start = static_cast<const char*>(dynamic_cast<const void*>(object));
  const std::type_info& type = typeid(*object);
  const std::ptrdiff_t source = reinterpret_cast<const char*>(object) - start;
  thread_local std::array<TEntry, 16> entries{};
  TEntry& entry =
    entries[((reinterpret_cast<std::uintptr_t>(&type) >> 4) ^ static_cast<std::uintptr_t>(source)) % entries.size()];
  if (entry.Type != &type || entry.Source != source) {
    I* result = dynamic_cast<I*>(object);
    entry = {&type, source, result ? reinterpret_cast<const char*>(result) - start : -1};
    return result;
  }
  return entry.Target < 0 ? nullptr : reinterpret_cast<I*>(const_cast<char*>(start + entry.Target));
}

// std::dynamic_pointer_cast<I>(object) through CompleteObjectCast: an owned
// object is fully made and not yet being destroyed.
template <class I, class T>
std::shared_ptr<I> SharedCast(const std::shared_ptr<T>& object)
{
  if (object.use_count() == 0)
    return std::dynamic_pointer_cast<I>(object);
  I* result = CompleteObjectCast<I>(object.get());
  return result ? std::shared_ptr<I>(object, result) : nullptr;
}

// Asks an object for another of its interfaces; empty when it has none.
template <class I, class T>
std::shared_ptr<I> Supports(const std::shared_ptr<T>& object)
{
  return SharedCast<I>(object);
}

// The same with the answer in result; true when there is one.
template <class I, class T>
bool Supports(const std::shared_ptr<T>& object, std::shared_ptr<I>& result)
{
  result = SharedCast<I>(object);
  return result != nullptr;
}

// An object asked for an interface it does not have where the caller relies
// on it (the host runtime's interface-cast error).
class KAVLO_API EIntfCastError : public Exception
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
  std::shared_ptr<I> result = SharedCast<I>(object);
  if (!result)
    throw EIntfCastError("Interface not supported");
  return result;
}

} // namespace Kavlo::Platform
