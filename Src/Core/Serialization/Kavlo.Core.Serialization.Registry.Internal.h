#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

// What only the engine itself does with the serialization registry: its
// tables, the stand-ins of unregistered classes, the hook's answer, and
// emptying it all at shut-down.
namespace Kavlo {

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
  // What the reader warns about a kept object, naming it by its class
  // name; empty when there is nothing to say.
  virtual std::string KeptWarning(ISerializable& object) = 0;
};

// What a serialize name stands for: the class to create and, for a proxy,
// its ID (empty for an ordinary class).
struct TSerializationInfo
{
  const TClassMeta* ClassType = nullptr;
  std::string ID;
};

// The registry's process-wide tables. Lock guards every table but the type
// information cache, which CacheLock guards; neither is held while the other
// is taken.
struct TSerializationTables
{
  std::shared_mutex Lock;
  std::unordered_map<const TClassMeta*, std::string> SerializeNames;
  std::unordered_map<std::string, const TClassMeta*> RegisteredClasses; // folded class name
  std::unordered_map<std::string, TSerializationInfo> RegisteredTypes;  // folded serialize name
  std::unordered_map<std::string, std::string> ClassAliases;            // folded old name -> class name
  std::unordered_map<const TEnumMeta*, std::unordered_map<std::string, std::string>> EnumAliases;
  std::unordered_map<std::string, TTypeConversionFunc> TypeConversions;
  TClassNotFoundProc ClassNotFoundProc;
  std::shared_ptr<IClassStandIns> ClassStandIns;

  std::mutex CacheLock;
  // Keyed by class and serialize name: objects that name themselves share a
  // class but not a serialize name.
  std::map<std::pair<const TClassMeta*, std::string>, std::unique_ptr<TRttiCacheItem>> TypeInfoCache;
};

// The engine's own operations on the registry's state, beside the published
// TSerializationRegistry; they take the tables' Lock as it does.
class TSerializationRegistryInternal
{
public:
  TSerializationRegistryInternal() = delete;

  static TSerializationTables& Tables();
  // Runs the class-not-found hook; true when it asks for an error. Never
  // raises but what the hook raises.
  static bool ClassNotFound(const std::string& name);
  static void SetClassStandIns(std::shared_ptr<IClassStandIns> standIns);
  // The installed stand-ins; nullptr when none are.
  static std::shared_ptr<IClassStandIns> ClassStandIns();
  // Forgets every class, alias, conversion, the class-not-found hook and the
  // stand-ins.
  static void Clear();
};

} // namespace Kavlo
