#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Kavlo {

// A reader met a class name it cannot create.
class ESerializableClassNotFound : public Exception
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

// Reads elements of classes nobody registered into objects that keep them,
// for a layer above that knows such elements (installed at start-up).
class IClassStandIns
{
public:
  virtual ~IClassStandIns() = default;
  // An object to read an element of the unregistered class into; nullptr
  // when nothing stands in for it.
  virtual ISerializablePtr Create(const std::string& serializeName) = 0;
  // Whether the object, once read, stands for its element; otherwise the
  // reader drops it as it drops an element of an unregistered class.
  virtual bool Keeps(ISerializable& object) = 0;
};

// A new object of the class as T; nullptr without a class, for a class
// that cannot be made, or when the object is no T.
template <class T>
std::shared_ptr<T> CreateAs(const TClassMeta* meta)
{
  return meta && meta->CanCreate() ? std::dynamic_pointer_cast<T>(meta->Create()) : nullptr;
}

// What the persistent properties of a class are, sorted by name without
// regard to case.
struct TRttiCacheItem
{
  const TClassMeta* rType = nullptr;
  std::vector<const TPropertyMeta*> props;
  std::string typeName;
};

// Serialize names of persistent classes, old class names, old enumeration
// value names, proxies and conversions of old property types. Names compare
// without regard to case.
class TSerializationRegistry
{
public:
  // Registers T under serializeName, or under its SerializeAs attribute, or
  // under its class name; a class with neither an attribute nor its own
  // serialize name (ISerializeAs) is not registered, except TZBAction.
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

  static void RegisterProxy(const TClassMeta& proxyClass, const std::string& serializeName, const std::string& id);
  static void RegisterClassAlias(const TClassMeta& meta, const std::string& oldClassName);
  static void RegisterEnumValueAlias(const TEnumMeta& enumType, const std::string& oldName, const std::string& newName);
  static void RegisterTypeConversion(const std::string& oldTypeName, const std::string& newTypeName,
                                     TTypeConversionFunc conversionFunc);

  // The class registered under a serialize name and its proxy ID; nullptr
  // and an empty ID when unknown.
  static const TClassMeta* FindClass(const std::string& serializeName, std::string& id);
  static const TClassMeta* FindClass(const std::string& serializeName);
  static const TClassMeta* FindClassByClassName(const std::string& className);
  static std::string FindSerializeName(const TClassMeta& meta);
  static std::string GetEnumValueAlias(const TEnumMeta& enumType, const std::string& oldName);
  static TTypeConversionFunc GetTypeConvertor(const std::string& oldTypeName, const std::string& newTypeName);

  static void SetClassNotFoundProc(TClassNotFoundProc proc);
  // Runs the class-not-found hook; true when it asks for an error.
  static bool ClassNotFound(const std::string& name);

  // Forgets every class, alias, conversion, the class-not-found hook and the stand-ins.
  static void Clear();

  static void SetClassStandIns(std::shared_ptr<IClassStandIns> standIns);
  // The installed stand-ins; nullptr when none are.
  static std::shared_ptr<IClassStandIns> ClassStandIns();
};

// The object's own serialize name (ISerializeAs) or its class's; empty when
// neither is known.
std::string GetSerializeName(TSerializableObject& object);

// The persistent properties of the object's class, cached per class.
const TRttiCacheItem& GetObjectTypeInfo(TSerializableObject& object);

} // namespace Kavlo
