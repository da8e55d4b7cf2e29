#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Kavlo {

// A reader met a class name it cannot create, and the class-not-found hook
// asked for an error.
class KAVLO_API ESerializableClassNotFound : public Exception
{
public:
  ESerializableClassNotFound(std::string message, std::string classTypeName)
    : Exception(std::move(message)), FClassType(std::move(classTypeName))
  {}
  const std::string& ClassTypeName() const { return FClassType; }

private:
  std::string FClassType;
};

// Converts a value stored under an old property type to the current type.
using TTypeConversionFunc = std::function<std::string(const std::string&)>;

// Asked by readers for a class name nobody registered; setting raiseException
// makes the reader fail instead of skipping the object.
using TClassNotFoundProc = std::function<void(const std::string& name, bool& raiseException)>;

// A new object of the class as T; nullptr without a class, for a class
// that cannot be made, or when the object is no T.
template <class T>
std::shared_ptr<T> CreateAs(const TClassMeta* meta)
{
  return meta && meta->CanCreate() ? std::dynamic_pointer_cast<T>(meta->Create()) : nullptr;
}

// What the persistent properties of a class are, sorted by name without
// regard to case, and the serialize name they were cached under.
struct KAVLO_API TRttiCacheItem
{
  const TClassMeta* rType = nullptr;
  std::vector<const TPropertyMeta*> props;
  std::string typeName;
};

// Serialize names of persistent classes, old class names, old enumeration
// value names, proxies and conversions of old property types: what the
// readers of every project format create objects by, and what hosts and
// module packages register their own persistent classes in. Names compare
// without regard to case. Registration belongs to start-up; look-ups may
// come from any thread. Nothing here raises but RegisterProxy.
class KAVLO_API TSerializationRegistry
{
public:
  // Registers T under serializeName, or under its SerializeAs attribute, or
  // under its class name; a class with neither an attribute nor its own
  // serialize name (ISerializeAs) is not registered, except TZBAction.
  // The first class registered under a serialize name keeps it (and only
  // then are its SerializeAsAlias names added); the class's
  // SerializeClassAlias is registered as by RegisterClassAlias.
  template <class T>
  static void RegisterClass(const std::string& serializeName = {})
  {
    RegisterClass(T::ClassMeta(), serializeName, std::is_base_of_v<ISerializeAs, T>);
  }
  template <class... T>
  static void RegisterClasses()
  {
    (RegisterClass<T>(), ...);
  }
  static void RegisterClass(const TClassMeta& meta, const std::string& serializeName, bool implementsSerializeAs);

  // Makes FindClass answer proxyClass and id for serializeName. Raises
  // Exception "Serialization type name : <name> is already registered!"
  // when a class or proxy has the name; nothing changes then.
  static void RegisterProxy(const TClassMeta& proxyClass, const std::string& serializeName, const std::string& id);
  // An old class name (KVXML documents name objects by class) that reads
  // as the class; a later alias of the same name replaces it.
  static void RegisterClassAlias(const TClassMeta& meta, const std::string& oldClassName);
  // An old value name of the enumeration that reads as newName.
  static void RegisterEnumValueAlias(const TEnumMeta& enumType, const std::string& oldName, const std::string& newName);
  // How a KVXML reader converts a value stored under oldTypeName into a
  // property now of newTypeName.
  static void RegisterTypeConversion(const std::string& oldTypeName, const std::string& newTypeName,
                                     TTypeConversionFunc conversionFunc);

  // The class registered under a serialize name and its proxy ID; nullptr
  // and an empty ID when unknown.
  static const TClassMeta* FindClass(const std::string& serializeName, std::string& id);
  static const TClassMeta* FindClass(const std::string& serializeName);
  // The class registered by a class name or an old one; nullptr when unknown.
  static const TClassMeta* FindClassByClassName(const std::string& className);
  // The class's serialize name; empty when it is not registered.
  static std::string FindSerializeName(const TClassMeta& meta);
  // The current name of an old value name; oldName itself when it has none.
  static std::string GetEnumValueAlias(const TEnumMeta& enumType, const std::string& oldName);
  // The conversion registered for the pair; empty when there is none.
  static TTypeConversionFunc GetTypeConvertor(const std::string& oldTypeName, const std::string& newTypeName);

  // The hook the readers ask about a class name nobody registered; nullptr
  // removes it. Without one, readers skip such objects.
  static void SetClassNotFoundProc(TClassNotFoundProc proc);
  static TClassNotFoundProc GetClassNotFoundProc();
};

// The object's own serialize name (ISerializeAs) or its class's; empty when
// neither is known.
KAVLO_API std::string GetSerializeName(TSerializableObject& object);

// The persistent properties of the object's class, cached per class and
// serialize name.
KAVLO_API const TRttiCacheItem& GetObjectTypeInfo(TSerializableObject& object);

} // namespace Kavlo
