/*
 * Maps names to factories in one process-wide table and makes a new object whenever a known name
 * is asked for. Lookup and duplicate check share the map's TNameLess ordering, so a name that is
 * refused as taken is also one that Create would find.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.CreatableObjects.h"

#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <map>
#include <mutex>

namespace Kavlo {

namespace {

struct TTable
{
  std::mutex FLock;
  std::map<std::string, TCreatableObjects::TFactory, Platform::TNameLess> FFactories;
};

TTable& Table()
{
  static TTable table;
  return table;
}

} // namespace

void TCreatableObjects::Register(std::string name, TFactory factory)
{
  if (name.empty())
    throw Exception("A creatable object needs a name");
  TTable& table = Table();
  std::lock_guard lock(table.FLock);
  // Checked under the same lock as the insertion, so two threads registering one name cannot both
  // pass.
  if (table.FFactories.contains(name))
    throw Exception("The creatable object name \"" + name + "\" is already registered");
  table.FFactories.emplace(std::move(name), std::move(factory));
}

std::shared_ptr<Platform::IDispatch> TCreatableObjects::Create(std::string_view name)
{
  TFactory factory;
  {
    TTable& table = Table();
    std::lock_guard lock(table.FLock);
    const auto found = table.FFactories.find(name);
    if (found == table.FFactories.end())
      return nullptr;
    // The copy lets the factory run unlocked, so it may create further objects by name.
    factory = found->second;
  }
  return factory();
}

std::vector<std::string> TCreatableObjects::Names()
{
  TTable& table = Table();
  std::lock_guard lock(table.FLock);
  std::vector<std::string> names;
  names.reserve(table.FFactories.size());
  for (const auto& entry : table.FFactories)
    names.push_back(entry.first);
  return names;
}

} // namespace Kavlo
