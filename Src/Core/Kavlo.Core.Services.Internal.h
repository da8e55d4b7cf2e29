#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace Kavlo {

// Creates an implementation of a registered interface.
using TActivatorDelegate = std::function<IInterfacePtr()>;

class TClassActivator
{
public:
  // A delegate that creates T through its parameterless constructor.
  template <class T>
  static TActivatorDelegate ActivatorFor()
  {
    return [] { return IInterfacePtr(std::make_shared<T>()); };
  }
};

struct TIoCRegistration
{
  std::string InterfaceName;
  TActivatorDelegate ActivatorDelegate;
  bool IsSingleton = false;
  std::atomic<IInterfacePtr> Instance; // the singleton, once made
};

using TIoCRegistrationPtr = std::shared_ptr<TIoCRegistration>;

// The registration table: registration key to record. Look-ups and
// registrations take a short table lock; instances are created under the
// container lock, which a constructor resolving other services re-enters.
// The change count moves whenever a registration is added or dropped or a
// singleton released, so a resolution remembered under one count holds
// while the count stays.
class TIocContainer
{
public:
  // false when the key is taken.
  bool Add(const std::string& key, TIoCRegistrationPtr registration);
  TIoCRegistrationPtr Find(const std::string& key) const;
  // Drops every registration; singletons are released after the table lock.
  void Clear();
  void SingletonReleased() { FChangeCount.fetch_add(1, std::memory_order_acq_rel); }
  std::uint64_t ChangeCount() const { return FChangeCount.load(std::memory_order_acquire); }

  std::recursive_mutex& ContainerLock() { return FContainerLock; }

private:
  mutable std::shared_mutex FTableLock;
  std::map<std::string, TIoCRegistrationPtr> FRegistrations;
  std::recursive_mutex FContainerLock;
  std::atomic<std::uint64_t> FChangeCount{0};
};

TIocContainer& IocContainerInfo();
void IocContainerCleanUp();

// "icoreactionservice" or "icoreactionservice_name", folded for case.
std::string IocKey(const std::string& interfaceName, const std::string& name);

} // namespace Kavlo
