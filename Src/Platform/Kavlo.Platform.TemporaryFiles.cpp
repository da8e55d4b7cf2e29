#include "Platform/Kavlo.Platform.TemporaryFiles.h"

#include <unistd.h>

#include <mutex>
#include <set>

namespace Kavlo::Platform {

namespace {

// The names, under a lock that making, placing and removing a temporary file
// hold: a file is never made behind the back of RemoveTemporariesBeforeExit,
// which keeps the lock until the process ends.
struct TTemporaryNames
{
  std::mutex Lock;
  std::set<std::string> Names;
};

TTemporaryNames& TemporaryNames()
{
  // Never destroyed: other threads may still write files while the process
  // ends.
  static auto* const names = new TTemporaryNames;
  return *names;
}

} // namespace

std::string MakeTemporary(const std::function<std::string()>& make)
{
  TTemporaryNames& temporaries = TemporaryNames();
  const std::lock_guard<std::mutex> guard(temporaries.Lock);
  std::string name = make();
  temporaries.Names.insert(name);
  return name;
}

void PutTemporaryInPlace(const std::string& name, const std::function<void()>& putInPlace)
{
  TTemporaryNames& temporaries = TemporaryNames();
  const std::lock_guard<std::mutex> guard(temporaries.Lock);
  struct TForget
  {
    TTemporaryNames& Temporaries;
    const std::string& Name;
    ~TForget() { Temporaries.Names.erase(Name); }
  } forget{temporaries, name};
  putInPlace();
}

void RemoveTemporary(const std::string& name)
{
  TTemporaryNames& temporaries = TemporaryNames();
  const std::lock_guard<std::mutex> guard(temporaries.Lock);
  ::unlink(name.c_str());
  temporaries.Names.erase(name);
}

void RemoveTemporariesBeforeExit()
{
  TTemporaryNames& temporaries = TemporaryNames();
  // Left locked on purpose: the process ends before anything could unlock it.
  temporaries.Lock.lock();
  for (const std::string& name : temporaries.Names)
    ::unlink(name.c_str());
  temporaries.Names.clear();
}

} // namespace Kavlo::Platform
