#pragma once

#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace Kavlo {

// Factories by name (compared exactly), for the classes a host or a module
// package makes by the name a registration gave. Owned by the module that
// keeps the table; safe from any thread: its lock, a leaf, is never held
// while a factory runs.
template <class TFactory>
class TFactoryTable
{
public:
  TFactoryTable() = default;
  explicit TFactoryTable(std::map<std::string, TFactory> factories) : FFactories(std::move(factories)) {}

  // A later registration of a name replaces the earlier one.
  void Register(const std::string& name, TFactory factory)
  {
    std::lock_guard lock(FLock);
    FFactories.insert_or_assign(name, std::move(factory));
  }
  // The factory of that name; an empty one for a name not registered.
  TFactory Find(const std::string& name)
  {
    std::lock_guard lock(FLock);
    const auto found = FFactories.find(name);
    return found == FFactories.end() ? TFactory() : found->second;
  }
  // What the factory of that name makes of args; an empty result for a name
  // not registered. Raises what the factory raises.
  template <class... TArgs>
  std::invoke_result_t<TFactory&, TArgs...> Make(const std::string& name, TArgs&&... args)
  {
    const TFactory factory = Find(name);
    return factory ? factory(std::forward<TArgs>(args)...) : std::invoke_result_t<TFactory&, TArgs...>();
  }

private:
  std::mutex FLock;
  std::map<std::string, TFactory> FFactories;
};

} // namespace Kavlo
