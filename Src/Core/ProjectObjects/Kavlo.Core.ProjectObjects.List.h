#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// The named project objects of a project, each entry with a lock of its own
// that actions hold while they work on the object.
//
// Locks: FListLock guards the entries and the bookkeeping of the entry
// locks; it is held while the objects' names and categories are read and is
// never held while a thread waits for an entry lock. An entry lock is taken
// only after FListLock is left. An entry and its lock live as long as
// anybody holds or waits for it, even after the entry left the list.
// FHeldCount, written under FListLock, lets a thread that holds nothing
// skip it.
class TZBProjectObjectList : public TZBInterfacedDispatchWrapper,
                             public IZBProjectObjectListPrvIntf,
                             public IProjectObjectList,
                             public IZBProjectObjectAcquisitions
{
public:
  // IZBProjectObjectListPrvIntf
  void AddObject(const IProjectObjectPtr& AObject) override;
  void DeleteObject(const std::string& Name, const std::string& Category) override;
  IProjectObjectPtr GetObjectByName(const std::string& Name, const std::string& Category) override;
  void Clear() override;
  void ResetObjects() override;
  bool IsDuplicateObject(const std::string& Name, const std::string& Category) override;
  IProjectObjectPtr AquireObject(const std::string& Name, const std::string& Category) override;
  void ReleaseObject(const IProjectObjectPtr& AObject) override;
  int GetCount() override;

  // IProjectObjectList
  int Get_Count() override;
  IProjectObjectPtr FindObjectByName(const std::string& Name) override;
  IProjectObjectPtr ProjectObjects(int Index) override;

  // IZBProjectObjectAcquisitions
  int GetHeldCount() override;
  void ReleaseHeldSince(int mark) override;

  // The first entry from StartIndex on with that name and category (or that
  // very object); -1 when none.
  int GetIndexOfObject(const std::string& Name, const std::string& Category, int StartIndex);
  int GetIndexOfObject(const IProjectObjectPtr& AObject, int StartIndex);
  // nullptr outside the list.
  IProjectObjectPtr GetObject(int Index);

  // Script members: "Count" and "Get_Count" (200), "FindObjectByName" (201),
  // "ProjectObjects" (202), any letter case. False for an unknown DispID.
  bool InvokeMethodOrGet(Platform::DISPID DispID, Platform::Variant& VarResult,
                         std::span<const Platform::Variant> Params) override;

  // Whether an entry lock exists for the object (for diagnostics and tests).
  bool HasEntryLock(const IProjectObjectPtr& AObject);

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  struct TListItem
  {
    explicit TListItem(IProjectObjectPtr object) : FProjectObject(std::move(object)) {}

    const IProjectObjectPtr FProjectObject;
    std::shared_ptr<std::recursive_mutex> FLock; // made on first demand
    int FLockRefCount = 0;                       // holders and waiters
  };
  using TListItemPtr = std::shared_ptr<TListItem>;

  struct THeld
  {
    TListItemPtr Item;
    std::shared_ptr<std::recursive_mutex> Lock;
    std::thread::id Thread;
  };

  int IndexOfUnlocked(const std::string& Name, const std::string& Category, int StartIndex);
  // Ends one acquisition; FListLock held.
  void ReleaseUnlocked(std::size_t heldIndex);

  std::mutex FListLock;
  std::vector<TListItemPtr> FList;
  std::vector<THeld> FHeld;               // the acquisitions in the order they were granted
  std::atomic<std::size_t> FHeldCount{0}; // FHeld.size()
};

} // namespace Kavlo
