#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Support/Eventually.h"

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace Kavlo::Testing {

// The threads of this process.
inline std::size_t ThreadCount()
{
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The threads of this process before a test starts any: one thread is
// started and joined first, because ThreadSanitizer starts a background
// thread of its own, for good, with the process's first thread. The kernel
// wakes a joining thread before it takes the joined one out of
// /proc/self/task, so the count waits until that one has gone.
inline std::size_t BaselineThreadCount()
{
  pid_t joined = 0;
  std::thread([&joined] { joined = gettid(); }).join();
  Eventually([joined] { return !std::filesystem::exists("/proc/self/task/" + std::to_string(joined)); });
  return ThreadCount();
}

// Whether the process is back to the given number of threads, given a
// while for threads already joined to leave /proc/self/task (a busy machine
// lets a test see them); a thread still there after it was left behind.
inline bool ThreadCountSettlesAt(std::size_t expected)
{
  return Eventually([expected] { return ThreadCount() == expected; });
}

// What start-up fills that is still filled: the names of the tables that
// hold something.
inline std::vector<std::string> FilledTables()
{
  std::vector<std::string> filled;
  try {
    TCoreIoC::Resolve<ICoreActionService>();
    filled.push_back("service container");
  } catch (const EIoCResolutionException&) {
  }
  if (TSerializationRegistry::FindClass("action.comment"))
    filled.push_back("serialization registry");
  if (!TDispatchWrapperData::GlobalWrappers().empty())
    filled.push_back("global wrappers");
  if (!TDispatchWrapperData::GlobalObjects().empty())
    filled.push_back("global objects");
  if (!TDispatchWrapperData::Constants().empty())
    filled.push_back("script constants");
  if (!TScriptActionItems::Entries().empty())
    filled.push_back("script items");
  if (TScriptBackends::Create("VBScript") || TScriptBackends::Create("JavaScript"))
    filled.push_back("script backends");
  return filled;
}

// How often each action class is registered with the action type registry.
inline std::map<std::string, int> RegisteredActionClasses()
{
  std::map<std::string, int> classes;
  for (const IBuildActionCategoryPtr& category : Supports<ICoreActionServiceEx>(ActionService())->GetCategories())
    for (const IBuildActionInfoPtr& action : category->GetActions())
      ++classes[action->GetActionClassName()];
  return classes;
}

} // namespace Kavlo::Testing
