/*
 * Builds the named locks from one mutex and a record per name: Lock waits on the record's
 * condition variable, and Unlock wakes one waiter or erases the record.
 */
#include "Core/Classes/Kavlo.Core.Classes.LockList.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

void TZBLockList::Lock(const std::string& name)
{
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(FGrabLock);
  std::unique_ptr<TLockRecord>& slot = FLockList[Platform::FoldName(name)];
  if (!slot)
    slot = std::make_unique<TLockRecord>();
  TLockRecord& record = *slot;
  // Counted before the wait, so that the owner's Unlock sees the waiter and keeps the record
  // alive.
  ++record.Count;
  record.Released.wait(lock, [&] { return record.Owner == std::thread::id() || record.Owner == self; });
  record.Owner = self;
  ++record.Depth;
}

void TZBLockList::Unlock(const std::string& name)
{
  std::lock_guard lock(FGrabLock);
  const auto found = FLockList.find(Platform::FoldName(name));
  // The run engine may release a name it never took or already released.
  if (found == FLockList.end() || found->second->Owner == std::thread::id())
    return;
  if (found->second->Owner != std::this_thread::get_id())
    throw EZBLockException("Cannot unlock \"" + name + "\": the calling thread does not hold this lock");
  TLockRecord& record = *found->second;
  // Two nested locks plus one waiter give Count 3 and Depth 2; the second unlock leaves Count 1,
  // so the record stays and the waiter wakes.
  --record.Count;
  if (--record.Depth > 0)
    return;
  record.Owner = std::thread::id();
  if (record.Count == 0)
    FLockList.erase(found);
  else
    record.Released.notify_one();
}

std::size_t TZBLockList::GetCount()
{
  std::lock_guard lock(FGrabLock);
  return FLockList.size();
}

std::shared_ptr<TZBLockList> LockList()
{
  static const auto list = std::make_shared<TZBLockList>();
  return list;
}

} // namespace Kavlo
