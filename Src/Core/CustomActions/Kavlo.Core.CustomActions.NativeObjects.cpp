/*
 * Keeps a process-wide table of factories by ProgID and makes objects from it, and turns failed
 * native results into exceptions. Register, Unregister and Create share the table under its one
 * lock, which Find relies on its callers to hold.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace Kavlo {

namespace {

struct TNativeClass
{
  std::string ProgID;
  TNativeActionFactory Factory;
};

struct TNativeClassTable
{
  std::mutex Lock;
  std::vector<TNativeClass> Classes;

  std::vector<TNativeClass>::iterator Find(const std::string& progID)
  {
    return std::ranges::find_if(Classes,
                                [&](const TNativeClass& entry) { return Platform::SameName(entry.ProgID, progID); });
  }
};

// Never destroyed: a module package that stays loaded until the process ends
// unregisters its classes from its own static destructors, which may run
// after this file's.
TNativeClassTable& Table()
{
  static TNativeClassTable& table = *new TNativeClassTable;
  return table;
}

} // namespace

void CheckNativeResult(const TNativeResult& result)
{
  if (!result.Failed())
    return;
  if (!result.ErrorText.empty())
    throw Exception(result.ErrorText);
  char code[16];
  // The cast to unsigned shows a negative code as its bit pattern, so -1 gives FFFFFFFF. Eight
  // digits and the terminator fit the 16 characters.
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(result.Code));
  throw Exception(std::string("The native action failed with code 0x") + code);
}

void TNativeActionClasses::Register(const std::string& progID, TNativeActionFactory factory)
{
  TNativeClassTable& table = Table();
  std::lock_guard lock(table.Lock);
  // Replacing in place keeps one entry per ProgID, which is why Unregister can stop after erasing
  // one.
  if (const auto found = table.Find(progID); found != table.Classes.end())
    found->Factory = std::move(factory);
  else
    table.Classes.push_back({progID, std::move(factory)});
}

void TNativeActionClasses::Unregister(const std::string& progID)
{
  TNativeClassTable& table = Table();
  std::lock_guard lock(table.Lock);
  if (const auto found = table.Find(progID); found != table.Classes.end())
    table.Classes.erase(found);
}

IInterfacePtr TNativeActionClasses::Create(const std::string& progID)
{
  // The factory is copied out and run after the lock is released, so it may itself register or
  // create classes without deadlock. It stays empty when nothing matches, and a class registered
  // with an empty factory gives the same error.
  TNativeActionFactory factory;
  {
    TNativeClassTable& table = Table();
    std::lock_guard lock(table.Lock);
    if (const auto found = table.Find(progID); found != table.Classes.end())
      factory = found->Factory;
  }
  if (!factory)
    throw Exception("No native action class is registered as " + progID);
  IInterfacePtr object = factory();
  if (!object)
    throw Exception("The native action class " + progID + " made no object");
  return object;
}

IInterfacePtr TNativeActionClasses::CreateRemote(const std::string& progID, const std::string& machineName)
{
  throw Exception("The native action class " + progID + " cannot be created on " + machineName +
                  ": native actions run only in this process");
}

} // namespace Kavlo
