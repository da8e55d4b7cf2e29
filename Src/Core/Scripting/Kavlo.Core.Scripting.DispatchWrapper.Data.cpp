/*
 * Holds the process-wide tables that tell script dispatch which members, wrappers, constants and
 * global objects exist. Member lists are built in two stages: a class and its ancestors are walked
 * once for what their metadata exposes, then registered methods and indexed properties are merged
 * in, and merged again whenever the generation counter has moved. One mutex guards all the tables.
 * The public methods take it, directly or through one another, while the helpers that are handed
 * the tables expect it to be held already. Results leave as copies or shared pointers, so callers
 * use them without the lock.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"

#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

namespace Kavlo {

namespace {

// What one class level shows of itself.
struct TLevelRules
{
  TMemberVisibilities Methods;
  TMemberVisibilities Properties;
  // Null when the level sets no rule of its own; inheritance then stays on.
  const TExposeRule* MethodRule = nullptr;
  const TExposeRule* PropertyRule = nullptr;

  bool InheritMethods() const { return !MethodRule || MethodRule->IncludeInherited; }
  bool InheritProperties() const { return !PropertyRule || PropertyRule->IncludeInherited; }
};

// With both flags off the set is empty, which CollectLevel takes to mean that the level shows none
// of its own members of that sort.
TMemberVisibilities VisibilitiesOf(const TExposeRule& rule)
{
  TMemberVisibilities result;
  if (rule.ExposePublic)
    result.Include(TMemberVisibility::mvPublic);
  if (rule.ExposePublished)
    result.Include(TMemberVisibility::mvPublished);
  return result;
}

// The filter's visibilities, overridden by the level's own exposure rules.
TLevelRules RulesOf(const TClassMeta& level, const TMemberListFilter& filter)
{
  // A rule replaces the filter's set and is not merged with it: if the filter asks for public
  // methods and the rule exposes only published ones, public methods of this level stay out.
  TLevelRules rules{filter.Methods, filter.Properties};
  if (const auto& rule = level.Attributes().ExposeMethods) {
    rules.Methods = VisibilitiesOf(*rule);
    rules.MethodRule = &*rule;
  }
  if (const auto& rule = level.Attributes().ExposeProperties) {
    rules.Properties = VisibilitiesOf(*rule);
    rules.PropertyRule = &*rule;
  }
  return rules;
}

// An empty alias means that the member goes by its declared name.
const std::string& ScriptNameOf(const std::string& alias, const std::string& name)
{
  return alias.empty() ? name : alias;
}

// Adds the members a class level declares itself, then, as its rules allow,
// those of its ancestors; names taken by a more derived level win.
void CollectLevel(TMemberList& list, const TClassMeta& level, bool wantProperties, bool wantMethods,
                  const TMemberListFilter& filter)
{
  const TLevelRules rules = RulesOf(level, filter);
  if (wantMethods && !rules.Methods.IsEmpty()) {
    for (const TMethodMeta& method : level.OwnMethods()) {
      const std::string& name = ScriptNameOf(method.Alias, method.Name);
      if (name.empty() || list.Contains(name) || method.Hidden || method.IsClassLevel())
        continue;
      // Exclusion goes by the declared name, not the script name: a method Foo with the alias Bar
      // is excluded as Foo.
      if (rules.Methods.Contains(method.Visibility) && !(rules.MethodRule && rules.MethodRule->IsExcluded(method.Name)))
        list.Add(TMemberData::ForMethod(method, name));
    }
  }
  if (wantProperties && !rules.Properties.IsEmpty()) {
    for (const TPropertyMeta& property : level.OwnProperties()) {
      const bool visible = rules.Properties.Contains(property.Visibility) &&
        !(rules.PropertyRule && rules.PropertyRule->IsExcluded(property.Name));
      // ExposeAlias lets through a property that its visibility or an exclusion would hide. It has
      // no effect when the level's property set is empty, as the loop is then skipped altogether.
      if (!visible && !property.ExposeAlias)
        continue;
      // A property Size that is not visible but has the ExposeAlias Length is listed as Length;
      // with an empty ExposeAlias it falls back to its Alias or to Size. A visible property
      // ignores ExposeAlias. Reading the optional is valid here because an invisible property
      // without one was skipped above.
      const std::string& name = !visible && !property.ExposeAlias->empty()
        ? *property.ExposeAlias
        : ScriptNameOf(property.Alias, property.Name);
      if (!name.empty() && !list.Contains(name))
        list.Add(TMemberData::ForProperty(property, name));
    }
  }
  if ((rules.InheritProperties() || rules.InheritMethods()) && level.Parent())
    CollectLevel(list, *level.Parent(), rules.InheritProperties(), rules.InheritMethods(), filter);
}

struct TCacheEntry
{
  std::shared_ptr<const TMemberList> Collected; // from the class's metadata
  TMemberListPtr Completed;                     // with registered methods and indexed properties
  // Starts below TTables::Generation, which begins at 1, so a new entry never passes for
  // completed.
  std::uint64_t CompletedAt = 0;                // the registration generation it was completed at
};

struct TTables
{
  std::mutex Lock;
  std::uint64_t Generation = 1; // grows with every registered method or indexed property
  std::unordered_map<const TClassMeta*, TCacheEntry> MemberCache;
  std::unordered_map<const TClassMeta*, std::vector<TMemberData>> RegisteredMethods;
  std::unordered_map<std::type_index, TWrapperFactory> WrapperClasses;
  std::map<std::string, Platform::Variant, Platform::TNameLess> Constants;
  std::uint64_t ConstantsGeneration = 1; // grows with every change of Constants
  std::vector<const TClassMeta*> GlobalWrappers;
  std::unordered_map<const TClassMeta*, std::vector<std::pair<std::string, TIndexedPropertyAccessorPtr>>>
    IndexedProperties;
  std::vector<std::pair<const TClassMeta*, TMemberListPtr>> ClassWrappers;
  std::vector<std::pair<std::string, std::shared_ptr<Platform::IDispatch>>> GlobalObjects;
};

// Created on first use, so registrations made during static initialisation find the tables ready
// in whatever order the source files are initialised.
TTables& Tables()
{
  static TTables tables;
  return tables;
}

// The cache entry of the class, collected on first use; tables locked.
TCacheEntry& EntryOf(TTables& tables, const TClassMeta& cls, const TMemberListFilter& filter)
{
  // References into an unordered_map survive later insertions, so the entry stays valid for as
  // long as the caller holds the lock.
  TCacheEntry& entry = tables.MemberCache[&cls];
  // The filter counts only when the class is first collected; later calls get that same list
  // whatever filter they pass.
  if (!entry.Collected) {
    // Filled on the side and stored when finished, so an exception on the way leaves no
    // half-collected list in the cache.
    auto collected = std::make_shared<TMemberList>();
    CollectLevel(*collected, cls, true, true, filter);
    entry.Collected = std::move(collected);
  }
  return entry;
}

// The class's registered methods and those of its ancestors, nearest first;
// tables locked.
std::vector<TMemberData> RegisteredMethodsOf(TTables& tables, const TClassMeta& cls)
{
  // Serves only to refuse a name that a nearer level has taken; result keeps the order of the
  // walk.
  TMemberList seen;
  std::vector<TMemberData> result;
  for (const TClassMeta* level = &cls; level; level = level->Parent()) {
    const auto found = tables.RegisteredMethods.find(level);
    if (found == tables.RegisteredMethods.end())
      continue;
    for (const TMemberData& member : found->second)
      if (seen.Add(member))
        result.push_back(member);
  }
  return result;
}

// Builds a new list instead of extending the completed one, because callers may still hold the
// earlier list and read it without the lock.
TMemberListPtr Complete(TTables& tables, const TClassMeta& cls, const TMemberList& collected)
{
  auto list = std::make_shared<TMemberList>();
  for (const TMemberData& member : collected.Members())
    list->Add(member);
  for (TMemberData& member : RegisteredMethodsOf(tables, cls))
    list->Add(std::move(member));
  // Looked up for this exact class only, unlike registered methods, which also come from the
  // ancestors.
  if (const auto found = tables.IndexedProperties.find(&cls); found != tables.IndexedProperties.end())
    for (const auto& [name, accessor] : found->second)
      list->Add(TMemberData::ForIndexedProperty(name, accessor));
  list->Seal(false);
  return list;
}

// The projection picks the part of an item to compare with the key, such as the first of a pair.
// The search is linear; the vectors it serves keep their registration order.
template <class T>
bool Contains(const std::vector<T>& items, const auto& key, auto projection)
{
  return std::ranges::find(items, key, projection) != items.end();
}

} // namespace

// Collects the class ahead of its first use, which settles the filter its members are chosen by.
void TDispatchWrapperData::RegisterClassInCache(const TClassMeta& cls, const TMemberListFilter& filter)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  EntryOf(tables, cls, filter);
}

TMemberListPtr TDispatchWrapperData::GetMemberListForClass(const TClassMeta& cls, const TMemberListFilter& filter)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  TCacheEntry& entry = EntryOf(tables, cls, filter);
  // An entry completed at generation 1 is still current while the counter is 1. Registering a
  // method for some class makes it 2, and the next request finds 1 against 2 and merges again from
  // the kept Collected list.
  if (entry.CompletedAt != tables.Generation) {
    entry.Completed = Complete(tables, cls, *entry.Collected);
    entry.CompletedAt = tables.Generation;
  }
  return entry.Completed;
}

std::vector<TMemberData> TDispatchWrapperData::GetPropertiesForClass(const TClassMeta& cls)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  std::vector<TMemberData> result;
  // Reads the first stage only, so indexed properties added by registration are not among the
  // results.
  for (const TMemberData& member : EntryOf(tables, cls, {}).Collected->Members())
    if (member.Property)
      result.push_back(member);
  return result;
}

std::vector<TMemberData> TDispatchWrapperData::GetRegisteredMethodsForClass(const TClassMeta& cls)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  return RegisteredMethodsOf(tables, cls);
}

bool TDispatchWrapperData::AddRegisteredMethod(const TClassMeta& cls, TMemberData member)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  std::vector<TMemberData>& methods = tables.RegisteredMethods[&cls];
  // Only this class's own registrations are compared. A derived class may register a name that its
  // ancestor has, and RegisteredMethodsOf then prefers the derived one.
  for (const TMemberData& taken : methods)
    if (Platform::SameName(taken.Alias, member.Alias))
      return false;
  methods.push_back(std::move(member));
  // Outdates the completed lists of all classes, not just this one, since descendants show the new
  // method too.
  ++tables.Generation;
  return true;
}

bool TDispatchWrapperData::AddIndexedProperty(const TClassMeta& cls, const std::string& name,
                                              TIndexedPropertyAccessorPtr accessor)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  auto& properties = tables.IndexedProperties[&cls];
  if (Contains(properties, name, &std::pair<std::string, TIndexedPropertyAccessorPtr>::first))
    return false;
  properties.emplace_back(name, std::move(accessor));
  ++tables.Generation;
  return true;
}

bool TDispatchWrapperData::AddWrapperClass(std::type_index type, TWrapperFactory factory)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  // The first factory for a type stays; a second one is refused with false.
  return tables.WrapperClasses.try_emplace(type, std::move(factory)).second;
}

void TDispatchWrapperData::SetConstant(const std::string& name, const Platform::Variant& value)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  // Unlike the Add methods this overwrites. The map keeps the key it already has, so the name
  // retains the spelling it was first set with.
  tables.Constants.insert_or_assign(name, value);
  // Lets a holder of an earlier copy from Constants notice, by comparing numbers, that it is out
  // of date.
  ++tables.ConstantsGeneration;
}

bool TDispatchWrapperData::AddGlobalWrapper(const TClassMeta& cls)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  if (std::ranges::find(tables.GlobalWrappers, &cls) != tables.GlobalWrappers.end())
    return false;
  tables.GlobalWrappers.push_back(&cls);
  return true;
}

bool TDispatchWrapperData::AddClassWrapper(const TClassMeta& cls, TMemberListPtr members)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  if (Contains(tables.ClassWrappers, &cls, &std::pair<const TClassMeta*, TMemberListPtr>::first))
    return false;
  tables.ClassWrappers.emplace_back(&cls, std::move(members));
  return true;
}

bool TDispatchWrapperData::AddGlobalObject(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  if (Contains(tables.GlobalObjects, name, &std::pair<std::string, std::shared_ptr<Platform::IDispatch>>::first))
    return false;
  tables.GlobalObjects.emplace_back(name, object);
  return true;
}

// A class added with a null member list counts as having no wrapper.
bool TDispatchWrapperData::HasClassWrapper(const TClassMeta& cls)
{
  return GetClassWrapperMembers(cls) != nullptr;
}

// Walks from the class up to its ancestors, so the nearest registered type wins and a derived
// class without a factory uses its ancestor's. GetWrapperFor, in contrast, matches the exact type
// only.
TWrapperFactory TDispatchWrapperData::GetWrapperClass(const TClassMeta& cls)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  for (const TClassMeta* level = &cls; level; level = level->Parent())
    if (const auto found = tables.WrapperClasses.find(level->Type()); found != tables.WrapperClasses.end())
      return found->second;
  return {};
}

TWrapperFactory TDispatchWrapperData::GetWrapperFor(std::type_index type)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  const auto found = tables.WrapperClasses.find(type);
  return found == tables.WrapperClasses.end() ? TWrapperFactory() : found->second;
}

TMemberListPtr TDispatchWrapperData::GetClassWrapperMembers(const TClassMeta& cls)
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  const auto found =
    std::ranges::find(tables.ClassWrappers, &cls, &std::pair<const TClassMeta*, TMemberListPtr>::first);
  return found == tables.ClassWrappers.end() ? nullptr : found->second;
}

std::vector<std::pair<std::string, Platform::Variant>> TDispatchWrapperData::Constants()
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  return {tables.Constants.begin(), tables.Constants.end()};
}

std::uint64_t TDispatchWrapperData::ConstantsGeneration()
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  return tables.ConstantsGeneration;
}

std::vector<const TClassMeta*> TDispatchWrapperData::GlobalWrappers()
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  return tables.GlobalWrappers;
}

std::vector<const TClassMeta*> TDispatchWrapperData::ClassWrappers()
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  std::vector<const TClassMeta*> result;
  for (const auto& [cls, members] : tables.ClassWrappers)
    result.push_back(cls);
  return result;
}

std::vector<std::pair<std::string, std::shared_ptr<Platform::IDispatch>>> TDispatchWrapperData::GlobalObjects()
{
  TTables& tables = Tables();
  std::lock_guard lock(tables.Lock);
  return tables.GlobalObjects;
}

void TDispatchWrapperData::Cleanup()
{
  TTables& tables = Tables();
  // The entries go after the lock is left: a global object may be the last
  // holder of something that reaches the tables when it is destroyed.
  TTables released;
  {
    std::lock_guard lock(tables.Lock);
    // Only the contents are swapped: the mutex is in use, and the counters have to carry on from
    // their present values.
    std::swap(released.MemberCache, tables.MemberCache);
    std::swap(released.RegisteredMethods, tables.RegisteredMethods);
    std::swap(released.WrapperClasses, tables.WrapperClasses);
    std::swap(released.Constants, tables.Constants);
    std::swap(released.GlobalWrappers, tables.GlobalWrappers);
    std::swap(released.IndexedProperties, tables.IndexedProperties);
    std::swap(released.ClassWrappers, tables.ClassWrappers);
    std::swap(released.GlobalObjects, tables.GlobalObjects);
    // The counters move forward and are not reset, so a number remembered from before the cleanup
    // cannot match again and pass old data for current.
    ++tables.Generation;
    ++tables.ConstantsGeneration;
  }
}

} // namespace Kavlo
