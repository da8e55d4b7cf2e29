/*
 * Holds queues and stacks of texts that several threads may fill and drain, and lets a designer
 * find those in a project. Texts added by the push methods go through AddUnlocked, which picks the
 * end from the list type, while Pop and Peek look only at index 0. Adding methods change the items
 * under FLock, leave it and then signal FItemAdded, which wakes Pop and WaitForItem. Beside this,
 * a registry keeps the list classes by type name, and the design service filters the open
 * project's objects into a plain list of lists.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Lists.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TZBListType>()
{
  static const TEnumMeta meta{"TZBListType", {"ltQueue", "ltStack"}};
  return meta;
}

// List object

void TZBListObject::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TZBListObject>();
  ZBListTypeRegistry()->RegisterListClass(ListClassOf<TZBListObject>());
}

const TClassMeta& TZBListObject::ClassMeta()
{
  using L = TZBListObject;
  static const TClassMeta& meta = TClassBuilder<L>("TZBListObject", &TSerializableObject::ClassMeta())
                                    .SerializeAs("list")
                                    .Property("Name", &L::Get_Name, &L::Set_Name)
                                    .Property("ListType", &L::GetListType, &L::SetListType)
                                    .Default(TZBListType::ltQueue)
                                    .Register();
  return meta;
}

std::string TZBListObject::Get_Category()
{
  return ListObjectCategory;
}

std::string TZBListObject::Get_Name()
{
  std::lock_guard lock(FLock);
  return FName;
}

void TZBListObject::Set_Name(const std::string& Value)
{
  std::lock_guard lock(FLock);
  FName = Value;
}

void TZBListObject::Reset()
{
  ClearList();
}

std::string TZBListObject::TypeName()
{
  return ClassTypeName();
}

std::string TZBListObject::GetCategory()
{
  return ListObjectCategory;
}

std::string TZBListObject::GetName()
{
  return Get_Name();
}

void TZBListObject::SetName(const std::string& Value)
{
  Set_Name(Value);
}

void TZBListObject::ClearList()
{
  std::lock_guard lock(FLock);
  FList.Clear();
}

int TZBListObject::GetCount()
{
  std::lock_guard lock(FLock);
  return FList.Count();
}

TZBListType TZBListObject::GetListType()
{
  std::lock_guard lock(FLock);
  return FListType;
}

void TZBListObject::SetListType(TZBListType Value)
{
  std::lock_guard lock(FLock);
  // Only later pushes follow the new type; items already in the list keep their order.
  FListType = Value;
}

// Pushing a, b, c leaves a queue as a, b, c and a stack as c, b, a, so taking index 0 gives a from
// the queue and c from the stack.
void TZBListObject::AddUnlocked(const std::string& item)
{
  if (FListType == TZBListType::ltQueue)
    FList.Add(item);
  else
    FList.Insert(0, item);
}

void TZBListObject::AddListItems(const std::string& Text)
{
  {
    std::lock_guard lock(FLock);
    // One lock spans the whole text, so lines pushed by another thread cannot land between these.
    // On a stack the last line ends up in front.
    SplitStr(Text, [&](std::string_view line) { AddUnlocked(std::string(line)); });
  }
  FItemAdded.notify_all();
}

void TZBListObject::Push(const std::string& Item)
{
  if (Item.empty())
    return;
  {
    std::lock_guard lock(FLock);
    AddUnlocked(Item);
  }
  // Waking one thread would not do: it could be a WaitForItem caller, which takes nothing, and a
  // waiting Pop would sleep on.
  FItemAdded.notify_all();
}

void TZBListObject::Push(const Platform::TStringList& Items)
{
  {
    std::lock_guard lock(FLock);
    for (int i = 0; i < Items.Count(); ++i)
      if (const std::string& item = Items.Strings(i); !item.empty() && item != "\r\n")
        AddUnlocked(item);
  }
  FItemAdded.notify_all();
}

std::string TZBListObject::Pop(std::int32_t WaitTime)
{
  std::unique_lock lock(FLock);
  // The wait gives up FLock while sleeping and tests the count again on each wake-up, so an item
  // that another thread took first does not end it. Seconds are widened to 64 bits before the
  // multiplication: 3,000,000 s is 3,000,000,000 ms, more than 32 bits hold. Zero or a negative
  // time does not wait at all.
  if (WaitTime > 0)
    FItemAdded.wait_for(lock, std::chrono::milliseconds(static_cast<std::int64_t>(WaitTime) * 1000),
                        [this] { return FList.Count() > 0; });
  if (FList.Count() == 0)
    throw Exception(WaitTime <= 0 ? std::string("No items in the list.")
                                  : "No items in the list. Timed out after " + std::to_string(WaitTime) + " seconds.");
  std::string item = FList.Strings(0);
  FList.Delete(0);
  return item;
}

std::string TZBListObject::Peek()
{
  std::lock_guard lock(FLock);
  if (FList.Count() == 0)
    throw Exception("No items in the list");
  return FList.Strings(0);
}

void TZBListObject::Insert(const std::string& Item, int Index)
{
  if (Item.empty())
    return;
  {
    std::lock_guard lock(FLock);
    // The index counts from the front whatever the list type. If it is out of range the exception
    // leaves here and nobody is woken.
    FList.Insert(Index, Item);
  }
  FItemAdded.notify_all();
}

IInterfacedStringListPtr TZBListObject::GetListItems()
{
  const auto items = std::make_shared<TInterfacedStringList>();
  std::lock_guard lock(FLock);
  for (int i = 0; i < FList.Count(); ++i)
    items->Add(FList.Strings(i));
  return items;
}

bool TZBListObject::IsEmpty()
{
  return GetCount() <= 0;
}

bool TZBListObject::WaitForItem(std::chrono::milliseconds timeout)
{
  std::unique_lock lock(FLock);
  // True does not reserve the item: another thread can take it before the caller gets to Pop.
  return FItemAdded.wait_for(lock, timeout, [this] { return FList.Count() > 0; });
}

// List of lists

void TZBListList::AddList(const IZBListPtr& List)
{
  FList.push_back(List);
}

int TZBListList::GetCount()
{
  return static_cast<int>(FList.size());
}

IZBListPtr TZBListList::GetList(int Index)
{
  // Checked while still signed, because -1 cast to size_t would become a huge index.
  if (Index < 0 || Index >= GetCount())
    throw Platform::EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FList[static_cast<std::size_t>(Index)];
}

IZBListPtr TZBListList::FindListByName(const std::string& Name)
{
  // Calls each entry, so a null must never be added; GetLists passes on only lists that survived
  // its cast.
  const auto found = std::find_if(FList.begin(), FList.end(),
                                  [&](const IZBListPtr& list) { return Platform::SameName(list->GetName(), Name); });
  return found == FList.end() ? nullptr : *found;
}

// Registry of list classes

void TZBListTypeRegistry::RegisterListClass(const TZBListClass& AClass)
{
  std::lock_guard lock(FLock);
  // Search and append share one lock, so two threads registering the same type name cannot both
  // add it.
  if (std::none_of(FClasses.begin(), FClasses.end(),
                   [&](const TZBListClass& known) { return known.TypeName == AClass.TypeName; }))
    FClasses.push_back(AClass);
}

void TZBListTypeRegistry::GetListClassNames(Platform::TStringList& AList)
{
  AList.Clear();
  std::lock_guard lock(FLock);
  for (const TZBListClass& known : FClasses)
    AList.Add(known.TypeName);
}

TZBListClass TZBListTypeRegistry::FindListClass(const std::string& ATypeName)
{
  std::lock_guard lock(FLock);
  const auto found = std::find_if(FClasses.begin(), FClasses.end(),
                                  [&](const TZBListClass& known) { return known.TypeName == ATypeName; });
  return found == FClasses.end() ? TZBListClass{} : *found;
}

// Design services

IZBListListPtr TZBListDesignServices::GetLists(const std::string& TypeNames)
{
  const auto result = std::make_shared<TZBListList>();
  const IProjectObjectDesignServicePtr design = ZBProjectObjectDesignServices();
  // With no design service or no object list the caller still gets an empty result, not a null
  // pointer.
  const IProjectObjectListPtr objects = design ? design->GetObjectList(ListObjectCategory) : nullptr;
  if (!objects)
    return result;
  Platform::TStringList types;
  types.SetCommaText(TypeNames);
  for (int i = 0; i < objects->Get_Count(); ++i) {
    // Objects that are not lists give null here and are skipped. The cast has to be dynamic
    // because IZBList derives virtually from IProjectObject.
    const auto list = std::dynamic_pointer_cast<IZBList>(objects->ProjectObjects(i));
    if (list && (TypeNames.empty() || types.IndexOf(list->TypeName()) >= 0))
      result->AddList(list);
  }
  return result;
}

IZBListTypeRegistryPtr ZBListTypeRegistry()
{
  static const IZBListTypeRegistryPtr registry = std::make_shared<TZBListTypeRegistry>();
  return registry;
}

IZBListDesignServicesPtr ZBListDesignServices()
{
  static const IZBListDesignServicesPtr services = std::make_shared<TZBListDesignServices>();
  return services;
}

} // namespace Kavlo
