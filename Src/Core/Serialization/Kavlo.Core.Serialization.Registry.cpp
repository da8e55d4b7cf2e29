/*
 * Answers which class, proxy, enumeration value or conversion stands behind a name found in a
 * project document. Registration folds names into keys and fills the shared tables under an
 * exclusive lock; look-ups fold the same way under a shared lock, so a key stored without FoldName
 * could be missed. Serialize names and class names have separate tables, and old class names pass
 * through ClassAliases first. GetObjectTypeInfo builds on the serialize names but keeps its
 * property lists under a lock of its own.
 */
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

namespace {

using Platform::FoldName;

TSerializationTables& Tables()
{
  return TSerializationRegistryInternal::Tables();
}

std::string ConversionKey(const std::string& oldTypeName, const std::string& newTypeName)
{
  return FoldName(oldTypeName + "_" + newTypeName);
}

} // namespace

void TSerializationRegistry::RegisterClass(const TClassMeta& meta, const std::string& serializeName,
                                           bool implementsSerializeAs)
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  const TClassAttributes& attributes = meta.Attributes();
  // The alias is stored before the check that may return, so a class left unregistered still has
  // one; FindClassByClassName then follows the alias but answers nullptr unless the class is in
  // RegisteredClasses.
  if (!attributes.SerializeClassAlias.empty())
    tables.ClassAliases[FoldName(attributes.SerializeClassAlias)] = meta.Name();

  std::string name = serializeName;
  // An explicit name wins over the attribute. With neither, only TSerializableObject, TZBAction
  // and classes that name themselves go on, and they take their class name below.
  if (name.empty()) {
    name = attributes.SerializeAs;
    if (name.empty() && &meta != &TSerializableObject::ClassMeta() && meta.Name() != "TZBAction" &&
        !implementsSerializeAs)
      return;
  }
  if (name.empty())
    name = meta.Name();
  name = FoldName(name);

  // These two entries are written even when the serialize name is already taken. If two classes
  // register as "item", both are written under that name, yet FindClass answers the first; the
  // second can still be found by its class name.
  tables.SerializeNames[&meta] = name;
  tables.RegisteredClasses[FoldName(meta.Name())] = &meta;
  if (tables.RegisteredTypes.try_emplace(name, TSerializationInfo{&meta, {}}).second)
    for (const std::string& alias : attributes.SerializeAsAliases)
      tables.RegisteredTypes[FoldName(alias)] = TSerializationInfo{&meta, {}};
}

void TSerializationRegistry::RegisterProxy(const TClassMeta& proxyClass, const std::string& serializeName,
                                           const std::string& id)
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  if (!tables.RegisteredTypes.try_emplace(FoldName(serializeName), TSerializationInfo{&proxyClass, id}).second)
    throw Exception("Serialization type name : " + serializeName + " is already registered!");
}

void TSerializationRegistry::RegisterClassAlias(const TClassMeta& meta, const std::string& oldClassName)
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  tables.ClassAliases[FoldName(oldClassName)] = meta.Name();
}

void TSerializationRegistry::RegisterEnumValueAlias(const TEnumMeta& enumType, const std::string& oldName,
                                                    const std::string& newName)
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  tables.EnumAliases[&enumType][FoldName(oldName)] = newName;
}

void TSerializationRegistry::RegisterTypeConversion(const std::string& oldTypeName, const std::string& newTypeName,
                                                    TTypeConversionFunc conversionFunc)
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  tables.TypeConversions[ConversionKey(oldTypeName, newTypeName)] = std::move(conversionFunc);
}

const TClassMeta* TSerializationRegistry::FindClass(const std::string& serializeName, std::string& id)
{
  TSerializationTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  const auto found = tables.RegisteredTypes.find(FoldName(serializeName));
  if (found == tables.RegisteredTypes.end()) {
    id.clear();
    return nullptr;
  }
  id = found->second.ID;
  return found->second.ClassType;
}

const TClassMeta* TSerializationRegistry::FindClass(const std::string& serializeName)
{
  std::string id;
  return FindClass(serializeName, id);
}

const TClassMeta* TSerializationRegistry::FindClassByClassName(const std::string& className)
{
  TSerializationTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  std::string key = FoldName(className);
  // An alias is tried before the registered names, so it also hides a class of that very name.
  // Just one step is followed: the class name it leads to is not looked up as an alias again.
  if (const auto alias = tables.ClassAliases.find(key); alias != tables.ClassAliases.end())
    key = FoldName(alias->second);
  const auto found = tables.RegisteredClasses.find(key);
  return found == tables.RegisteredClasses.end() ? nullptr : found->second;
}

std::string TSerializationRegistry::FindSerializeName(const TClassMeta& meta)
{
  TSerializationTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  // The name comes back folded, as RegisterClass stored it, not in the spelling it was registered
  // with.
  const auto found = tables.SerializeNames.find(&meta);
  return found == tables.SerializeNames.end() ? std::string() : found->second;
}

std::string TSerializationRegistry::GetEnumValueAlias(const TEnumMeta& enumType, const std::string& oldName)
{
  TSerializationTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  const auto aliases = tables.EnumAliases.find(&enumType);
  if (aliases == tables.EnumAliases.end())
    return oldName;
  const auto found = aliases->second.find(FoldName(oldName));
  // An alias registered with an empty new name counts as no alias.
  return found == aliases->second.end() || found->second.empty() ? oldName : found->second;
}

TTypeConversionFunc TSerializationRegistry::GetTypeConvertor(const std::string& oldTypeName,
                                                             const std::string& newTypeName)
{
  TSerializationTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  const auto found = tables.TypeConversions.find(ConversionKey(oldTypeName, newTypeName));
  return found == tables.TypeConversions.end() ? TTypeConversionFunc() : found->second;
}

void TSerializationRegistry::SetClassNotFoundProc(TClassNotFoundProc proc)
{
  TSerializationTables& tables = Tables();
  std::unique_lock lock(tables.Lock);
  tables.ClassNotFoundProc = std::move(proc);
}

TClassNotFoundProc TSerializationRegistry::GetClassNotFoundProc()
{
  TSerializationTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  return tables.ClassNotFoundProc;
}

std::string GetSerializeName(TSerializableObject& object)
{
  if (auto serializeAs = dynamic_cast<ISerializeAs*>(&object))
    return serializeAs->GetSerializeAs();
  const TClassMeta* meta = ClassMetaOf(object);
  return meta ? TSerializationRegistry::FindSerializeName(*meta) : std::string();
}

const TRttiCacheItem& GetObjectTypeInfo(TSerializableObject& object)
{
  const TClassMeta* meta = ClassMetaOf(object);
  // Fetched before CacheLock is taken because it may take the registry's Lock, and the two are not
  // held together.
  std::string serializeName = GetSerializeName(object);
  TSerializationTables& tables = Tables();
  std::lock_guard lock(tables.CacheLock);
  // The key copies the serialize name, so the original can be moved into the item below. A new key
  // starts with a null pointer, which marks the item as not yet built.
  std::unique_ptr<TRttiCacheItem>& entry = tables.TypeInfoCache[{meta, serializeName}];
  if (!entry) {
    entry = std::make_unique<TRttiCacheItem>();
    entry->rType = meta;
    entry->typeName = std::move(serializeName);
    if (meta) {
      entry->props = meta->AllProperties();
      std::stable_sort(entry->props.begin(), entry->props.end(), [](const TPropertyMeta* a, const TPropertyMeta* b) {
        return Platform::CompareNames(a->Name, b->Name) < 0;
      });
    }
  }
  // The reference outlives the lock: the item sits behind its own pointer, so later insertions do
  // not move it, and it is not changed here once built.
  return *entry;
}

} // namespace Kavlo
