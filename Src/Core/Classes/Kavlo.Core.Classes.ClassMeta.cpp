/*
 * Answers questions about a class's declared members and keeps the process-wide index of declared
 * classes. Member lookups start at the class itself and follow the parent pointers up, so the
 * nearest declaration wins. The index sits in one set of tables behind a shared lock: adding a
 * class takes it exclusively, lookups share it. The tables own the metadata and drop none, which
 * is why plain pointers to it can be handed out and cached per thread.
 */
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

namespace Kavlo {

int TEnumMeta::IndexOf(std::string_view valueName) const
{
  // Files and scripts mostly spell a value as it is declared: an exact match
  // first spares folding every name on the way.
  if (const auto exact = std::find(ValueNames.begin(), ValueNames.end(), valueName); exact != ValueNames.end())
    return static_cast<int>(exact - ValueNames.begin());
  // Folding comes second, so of two values differing only in case, the exact spelling still gets
  // its own ordinal.
  for (std::size_t i = 0; i < ValueNames.size(); ++i)
    if (Platform::SameName(ValueNames[i], valueName))
      return static_cast<int>(i);
  return -1;
}

bool TPropertyMeta::IsReadOnly() const
{
  return std::visit(
    [](const auto& accessor) {
      if constexpr (std::is_same_v<std::decay_t<decltype(accessor)>, TStringListAccessor>)
        return false; // a string list is changed in place, if not set whole
      else
        return !accessor.Set;
    },
    Accessor);
}

std::string TPropertyMeta::WholeNumberRangeText() const
{
  return "a whole number from " + std::to_string(MinValue) + " to " + std::to_string(MaxValue);
}

// Walks the list one comma at a time. With "Foo,Bar" and the name "Bar", "Foo" fails, the rest
// becomes "Bar", and with no comma left the whole rest is compared and matches. Blanks around a
// comma count as part of a name, and an empty name is never excluded.
bool TExposeRule::IsExcluded(std::string_view name) const
{
  std::string_view rest = Excluded;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (rest.substr(0, comma) == name)
      return !name.empty();
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

// Compares addresses, which works because the registry accepts one metadata object per type. A
// class counts as its own ancestor.
bool TClassMeta::InheritsFrom(const TClassMeta& ancestor) const
{
  for (const TClassMeta* meta = this; meta; meta = meta->FParent)
    if (meta == &ancestor)
      return true;
  return false;
}

IInterfacePtr TClassMeta::Create() const
{
  if (!FFactory)
    throw Exception("Cannot create an instance of the abstract class " + FName);
  return FFactory();
}

const TPropertyMeta* TClassMeta::FindProperty(std::string_view name) const
{
  for (const TClassMeta* meta = this; meta; meta = meta->FParent)
    for (const TPropertyMeta& property : meta->FProperties)
      if (Platform::SameName(property.Name, name))
        return &property;
  return nullptr;
}

std::vector<const TPropertyMeta*> TClassMeta::AllProperties() const
{
  std::vector<const TPropertyMeta*> result;
  for (const TClassMeta* meta = this; meta; meta = meta->FParent)
    for (const TPropertyMeta& property : meta->FProperties) {
      // Nearer classes are already in the result, so a parent's "COLOR" is dropped when the class
      // itself declares "Color".
      bool hidden = false;
      for (const TPropertyMeta* taken : result)
        hidden = hidden || Platform::SameName(taken->Name, property.Name);
      if (!hidden)
        result.push_back(&property);
    }
  return result;
}

const TMethodMeta* TClassMeta::FindMethod(std::string_view name) const
{
  for (const TClassMeta* meta = this; meta; meta = meta->FParent)
    for (const TMethodMeta& method : meta->FMethods)
      if (method.Name == name)
        return &method;
  return nullptr;
}

const TEventMeta* TClassMeta::FindEvent(std::string_view name) const
{
  for (const TClassMeta* meta = this; meta; meta = meta->FParent)
    for (const TEventMeta& event : meta->FEvents)
      if (Platform::SameName(event.Name, name))
        return &event;
  return nullptr;
}

namespace {

struct TRegistryTables
{
  std::shared_mutex Lock;
  std::vector<std::unique_ptr<TClassMeta>> Classes;
  std::unordered_map<std::type_index, const TClassMeta*> ByType;
  std::map<std::string, const TClassMeta*, Platform::TNameLess> ByName;
};

// Built on first use, so a class can be declared during static initialization, whatever order the
// source files initialize in.
TRegistryTables& Tables()
{
  static TRegistryTables tables;
  return tables;
}

} // namespace

const TClassMeta& TClassMetaRegistry::Add(std::unique_ptr<TClassMeta> meta)
{
  TRegistryTables& tables = Tables();
  // Held from the duplicate check through the last insert, so two threads cannot both pass the
  // check for one class.
  std::unique_lock lock(tables.Lock);
  if (tables.ByType.contains(meta->Type()) || tables.ByName.contains(meta->Name()))
    throw Exception("The class " + meta->Name() + " is already declared");
  const TClassMeta& added = *tables.Classes.emplace_back(std::move(meta));
  tables.ByType.emplace(added.Type(), &added);
  tables.ByName.emplace(added.Name(), &added);
  return added;
}

const TClassMeta* TClassMetaRegistry::Find(const std::type_info& type)
{
  // A class once declared stays declared, so each thread remembers the
  // classes it found last by their type's address and spares the shared
  // table's lock and the hashing of the type's name.
  struct TEntry
  {
    const std::type_info* Type = nullptr;
    const TClassMeta* Meta = nullptr;
  };
  thread_local std::array<TEntry, 16> recent{};
  // The address picks the slot: one ending in 0x230 gives slot 3. Types sharing a slot overwrite
  // each other, hence the comparison of the full address.
  TEntry& entry = recent[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % recent.size()];
  if (entry.Type == &type)
    return entry.Meta;
  TRegistryTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  const auto found = tables.ByType.find(type);
  if (found == tables.ByType.end())
    return nullptr;
  // Only hits are remembered, so a class declared after a failed lookup is still found.
  entry = {&type, found->second};
  return found->second;
}

const TClassMeta* TClassMetaRegistry::FindByName(std::string_view className)
{
  TRegistryTables& tables = Tables();
  std::shared_lock lock(tables.Lock);
  const auto found = tables.ByName.find(className);
  return found == tables.ByName.end() ? nullptr : found->second;
}

const TClassMeta* ClassMetaOf(const IInterface& object)
{
  // For a polymorphic object typeid gives the most derived class; an undeclared one yields
  // nullptr, with no fallback to a declared ancestor.
  return TClassMetaRegistry::Find(typeid(object));
}

} // namespace Kavlo
