/*
 * Stores the registrations in one process-wide table, where look-ups share the lock and changes
 * take it exclusively. Find hands out shared ownership, so a record stays usable after Clear drops
 * it.
 */
#include "Core/Kavlo.Core.Services.Internal.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

bool TIocContainer::Add(const std::string& key, TIoCRegistrationPtr registration)
{
  std::unique_lock lock(FTableLock);
  // A taken key leaves both the first registration and the change count as they were.
  if (!FRegistrations.try_emplace(key, std::move(registration)).second)
    return false;
  FChangeCount.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

TIoCRegistrationPtr TIocContainer::Find(const std::string& key) const
{
  std::shared_lock lock(FTableLock);
  const auto found = FRegistrations.find(key);
  return found == FRegistrations.end() ? nullptr : found->second;
}

void TIocContainer::Clear()
{
  // Destroyed on return, after the table lock is gone, so a singleton's destructor can use the
  // table without deadlock.
  std::map<std::string, TIoCRegistrationPtr> released;
  {
    std::unique_lock lock(FTableLock);
    released.swap(FRegistrations);
  }
  FChangeCount.fetch_add(1, std::memory_order_acq_rel);
}

TIocContainer& IocContainerInfo()
{
  static TIocContainer container;
  return container;
}

void IocContainerCleanUp()
{
  IocContainerInfo().Clear();
}

std::string IocKey(const std::string& interfaceName, const std::string& name)
{
  return Platform::FoldName(name.empty() ? interfaceName : interfaceName + "_" + name);
}

} // namespace Kavlo
