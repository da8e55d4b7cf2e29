/*
 * Keeps a project's objects in the order they were added and lends them to one thread at a time.
 * FListLock guards the entries, their lock counts and FHeld, the record of acquisitions and their
 * threads, while each entry in use has a recursive mutex of its own. AquireObject finds the entry,
 * waits for its mutex without FListLock and then records the acquisition; ReleaseObject and
 * ReleaseHeldSince undo that through ReleaseUnlocked. FHeldCount mirrors the size of FHeld so that
 * the common case of no acquisitions needs no lock.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>

namespace Kavlo {

using Platform::SameName;
using Platform::Variant;

namespace {

// The later members follow on from 200: FindObjectByName is 201 and ProjectObjects 202. Inserting
// one between them would renumber those after it.
enum class TMember : Platform::DISPID { Count = 200, FindObjectByName, ProjectObjects };

constexpr Platform::TScriptMember Members[] = {
  Platform::ScriptProperty("count", TMember::Count),
  Platform::ScriptProperty("get_count", TMember::Count),
  Platform::ScriptMethod("findobjectbyname", TMember::FindObjectByName),
  Platform::ScriptMethod("projectobjects", TMember::ProjectObjects),
};
const Platform::TScriptMemberTable ProjectObjectListMemberTable("project object list", Members);

} // namespace

// Takes no lock itself: the caller must hold FListLock, also for as long as it uses the index. A
// negative StartIndex counts as 0, and one past the end gives -1.
int TZBProjectObjectList::IndexOfUnlocked(const std::string& Name, const std::string& Category, int StartIndex)
{
  for (std::size_t index = static_cast<std::size_t>(std::max(StartIndex, 0)); index < FList.size(); ++index) {
    const IProjectObjectPtr& object = FList[index]->FProjectObject;
    if (SameName(object->Get_Category(), Category) && SameName(object->Get_Name(), Name))
      return static_cast<int>(index);
  }
  return -1;
}

int TZBProjectObjectList::GetIndexOfObject(const std::string& Name, const std::string& Category, int StartIndex)
{
  std::lock_guard lock(FListLock);
  return IndexOfUnlocked(Name, Category, StartIndex);
}

// Compares the pointer, not name and category, so an equally named other object does not match.
int TZBProjectObjectList::GetIndexOfObject(const IProjectObjectPtr& AObject, int StartIndex)
{
  std::lock_guard lock(FListLock);
  for (std::size_t index = static_cast<std::size_t>(std::max(StartIndex, 0)); index < FList.size(); ++index)
    if (FList[index]->FProjectObject == AObject)
      return static_cast<int>(index);
  return -1;
}

IProjectObjectPtr TZBProjectObjectList::GetObject(int Index)
{
  std::lock_guard lock(FListLock);
  if (Index < 0 || static_cast<std::size_t>(Index) >= FList.size())
    return nullptr;
  return FList[static_cast<std::size_t>(Index)]->FProjectObject;
}

void TZBProjectObjectList::AddObject(const IProjectObjectPtr& AObject)
{
  if (!AObject)
    return;
  const std::string category = AObject->Get_Category();
  const std::string name = AObject->Get_Name();
  // The duplicate check and the append share one lock; otherwise two threads could both find the
  // name free and add it twice.
  std::lock_guard lock(FListLock);
  if (IndexOfUnlocked(name, category, 0) < 0)
    FList.push_back(std::make_shared<TListItem>(AObject));
}

void TZBProjectObjectList::DeleteObject(const std::string& Name, const std::string& Category)
{
  // Declared before the lock so that it is destroyed after it: if this was the last reference, the
  // object's destructor runs with FListLock free. An acquired entry lives on through FHeld until
  // it is released.
  TListItemPtr removed;
  std::lock_guard lock(FListLock);
  if (const int index = IndexOfUnlocked(Name, Category, 0); index >= 0) {
    removed = FList[static_cast<std::size_t>(index)];
    FList.erase(FList.begin() + index);
  }
}

IProjectObjectPtr TZBProjectObjectList::GetObjectByName(const std::string& Name, const std::string& Category)
{
  std::lock_guard lock(FListLock);
  const int index = IndexOfUnlocked(Name, Category, 0);
  return index < 0 ? nullptr : FList[static_cast<std::size_t>(index)]->FProjectObject;
}

void TZBProjectObjectList::Clear()
{
  // As in DeleteObject, the entries die after the lock is gone. FHeld is left alone, so threads
  // can still release what they hold.
  std::vector<TListItemPtr> removed;
  std::lock_guard lock(FListLock);
  removed.swap(FList);
}

void TZBProjectObjectList::ResetObjects()
{
  // Resetting a copy keeps FListLock free while the objects' own code runs. An object deleted
  // meanwhile stays alive and is still reset; an exception leaves the ones after it as they were.
  std::vector<TListItemPtr> items;
  {
    std::lock_guard lock(FListLock);
    items = FList;
  }
  // A property set's values are the project's, read from its file and saved
  // with it: a run starts from them.
  for (const TListItemPtr& item : items)
    if (!SameName(item->FProjectObject->Get_Category(), PropertySetCategory))
      item->FProjectObject->Reset();
}

bool TZBProjectObjectList::IsDuplicateObject(const std::string& Name, const std::string& Category)
{
  return !Name.empty() && GetIndexOfObject(Name, Category, 0) >= 0;
}

IProjectObjectPtr TZBProjectObjectList::AquireObject(const std::string& Name, const std::string& Category)
{
  TListItemPtr item;
  std::shared_ptr<std::recursive_mutex> entryLock;
  {
    std::lock_guard lock(FListLock);
    const int index = IndexOfUnlocked(Name, Category, 0);
    if (index < 0)
      return nullptr;
    item = FList[static_cast<std::size_t>(index)];
    if (!item->FLock)
      item->FLock = std::make_shared<std::recursive_mutex>();
    // Counted before waiting, so a release by the current holder does not drop the mutex. If A
    // holds (1) and B waits (2), A's release leaves 1 and B gets the same mutex; dropping it would
    // let a third thread create another and enter beside B.
    ++item->FLockRefCount;
    entryLock = item->FLock;
  }
  // Must happen without FListLock, which the holder needs for its release; waiting with it would
  // block both for good. The mutex is recursive, so a thread may acquire an object again, and then
  // owes one release for each time.
  entryLock->lock();
  std::lock_guard lock(FListLock);
  FHeld.push_back({item, entryLock, std::this_thread::get_id()});
  FHeldCount.store(FHeld.size(), std::memory_order_release);
  return item->FProjectObject;
}

// The caller holds FListLock and is the thread that made this acquisition, since a mutex may be
// unlocked only by its owner.
void TZBProjectObjectList::ReleaseUnlocked(std::size_t heldIndex)
{
  // A copy, because the erase destroys the record; it also keeps entry and mutex alive through the
  // unlock.
  const THeld held = FHeld[heldIndex];
  FHeld.erase(FHeld.begin() + static_cast<std::ptrdiff_t>(heldIndex));
  FHeldCount.store(FHeld.size(), std::memory_order_release);
  held.Lock->unlock();
  if (--held.Item->FLockRefCount == 0)
    held.Item->FLock.reset();
}

void TZBProjectObjectList::ReleaseObject(const IProjectObjectPtr& AObject)
{
  if (!AObject)
    return;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(FListLock);
  // Searches backwards for the latest acquisition. The decrement in the condition lets the
  // unsigned index visit 0 and stop there; with an empty FHeld the body does not run.
  for (std::size_t index = FHeld.size(); index-- > 0;)
    if (FHeld[index].Thread == self && FHeld[index].Item->FProjectObject == AObject) {
      ReleaseUnlocked(index);
      return;
    }
}

int TZBProjectObjectList::GetCount()
{
  std::lock_guard lock(FListLock);
  return static_cast<int>(FList.size());
}

int TZBProjectObjectList::Get_Count()
{
  return GetCount();
}

IProjectObjectPtr TZBProjectObjectList::FindObjectByName(const std::string& Name)
{
  std::lock_guard lock(FListLock);
  // Looks at names alone, so of two objects sharing a name in different categories the earlier one
  // is returned.
  for (const TListItemPtr& item : FList)
    if (SameName(item->FProjectObject->Get_Name(), Name))
      return item->FProjectObject;
  return nullptr;
}

IProjectObjectPtr TZBProjectObjectList::ProjectObjects(int Index)
{
  std::lock_guard lock(FListLock);
  if (Index < 0 || static_cast<std::size_t>(Index) >= FList.size())
    throw Exception("List index out of bounds (" + std::to_string(Index) + ")");
  return FList[static_cast<std::size_t>(Index)]->FProjectObject;
}

int TZBProjectObjectList::GetHeldCount()
{
  // Asked at each action's start and end; most runs hold no object.
  if (FHeldCount.load(std::memory_order_acquire) == 0)
    return 0;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(FListLock);
  return static_cast<int>(std::ranges::count_if(FHeld, [&](const THeld& held) { return held.Thread == self; }));
}

void TZBProjectObjectList::ReleaseHeldSince(int mark)
{
  // A zero is reliable for the calling thread: its own acquisitions are in the count until it
  // releases them itself.
  if (FHeldCount.load(std::memory_order_acquire) == 0)
    return;
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(FListLock);
  int count = 0;
  std::vector<std::size_t> later;
  // The counter advances only for this thread's records. With mark 1 and records of self, other,
  // self, self, the positions 2 and 3 are collected.
  for (std::size_t index = 0; index < FHeld.size(); ++index)
    if (FHeld[index].Thread == self && count++ >= mark)
      later.push_back(index);
  // Going from the back keeps the remaining positions valid, because each release erases its
  // record and moves the later ones down.
  for (auto index = later.rbegin(); index != later.rend(); ++index)
    ReleaseUnlocked(*index);
}

// An entry has its mutex from the first acquisition, waiting ones included, until the last
// release. Entries taken off the list are not looked at.
bool TZBProjectObjectList::HasEntryLock(const IProjectObjectPtr& AObject)
{
  std::lock_guard lock(FListLock);
  return std::ranges::any_of(FList,
                             [&](const TListItemPtr& item) { return item->FProjectObject == AObject && item->FLock; });
}

const Platform::TScriptMemberTable& TZBProjectObjectList::MemberTable() const
{
  return ProjectObjectListMemberTable;
}

bool TZBProjectObjectList::InvokeMethodOrGet(Platform::DISPID DispID, Variant& VarResult,
                                             std::span<const Variant> Params)
{
  switch (static_cast<TMember>(DispID)) {
  case TMember::Count:
    VarResult = Variant(GetCount());
    return true;
  case TMember::FindObjectByName:
    VarResult = Variant(IInterfacePtr(FindObjectByName(ArgumentAt(Params, 0).AsString())));
    return true;
  case TMember::ProjectObjects:
    VarResult = Variant(IInterfacePtr(ProjectObjects(ArgumentAt(Params, 0).AsInteger())));
    return true;
  default:
    return false;
  }
}

} // namespace Kavlo
