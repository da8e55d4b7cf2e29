#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.InterruptWatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Kavlo {

// The thread behind the watches: runs while some are alive and polls them;
// the end of the last one ends it (and waits for it), so no thread stays
// behind once every script has ended.
class TInterruptWatcher
{
public:
  static TInterruptWatcher& Get()
  {
    static TInterruptWatcher watcher;
    return watcher;
  }

  void Add(TInterruptWatch& watch)
  {
    std::lock_guard lock(FLock);
    FWatches.push_back(&watch);
    if (!FThread.joinable())
      FThread = std::thread([this, generation = ++FGeneration] { Loop(generation); });
  }

  void Remove(TInterruptWatch& watch)
  {
    std::thread ended;
    {
      std::lock_guard lock(FLock);
      std::erase(FWatches, &watch);
      if (!FWatches.empty())
        return;
      ended = std::move(FThread);
    }
    FWake.notify_all();
    if (ended.joinable())
      ended.join();
  }

private:
  static constexpr std::chrono::milliseconds PollInterval{5};

  TInterruptWatcher() = default;
  ~TInterruptWatcher()
  {
    {
      std::lock_guard lock(FLock);
      FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
      FThread.join();
  }

  // Ends when the watches are gone or a newer thread took over from it.
  void Loop(std::uint64_t generation)
  {
    const auto ended = [&] { return FStopping || FWatches.empty() || FGeneration != generation; };
    std::unique_lock lock(FLock);
    while (!ended()) {
      for (TInterruptWatch* watch : FWatches)
        if (watch->FRequested())
          watch->FInterrupt();
      FWake.wait_for(lock, PollInterval, ended);
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<TInterruptWatch*> FWatches;
  std::thread FThread;
  std::uint64_t FGeneration = 0;  // of the latest thread
  bool FStopping = false;
};

TInterruptWatch::TInterruptWatch(std::function<bool()> requested, std::function<void()> interrupt)
    : FRequested(std::move(requested)), FInterrupt(std::move(interrupt))
{
  TInterruptWatcher::Get().Add(*this);
}

TInterruptWatch::~TInterruptWatch()
{
  TInterruptWatcher::Get().Remove(*this);
}

} // namespace Kavlo
