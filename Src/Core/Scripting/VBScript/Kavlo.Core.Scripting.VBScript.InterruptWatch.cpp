#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.InterruptWatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Kavlo {

// The thread behind the watches: sleeps while none is alive, polls them
// while some are.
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
      FThread = std::thread([this] { Loop(); });
    FWake.notify_one();
  }

  void Remove(TInterruptWatch& watch)
  {
    std::lock_guard lock(FLock);
    std::erase(FWatches, &watch);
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
    FWake.notify_one();
    if (FThread.joinable())
      FThread.join();
  }

  void Loop()
  {
    std::unique_lock lock(FLock);
    while (!FStopping) {
      if (FWatches.empty()) {
        FWake.wait(lock, [this] { return FStopping || !FWatches.empty(); });
        continue;
      }
      for (TInterruptWatch* watch : FWatches)
        if (watch->FRequested())
          watch->FInterrupt();
      FWake.wait_for(lock, PollInterval, [this] { return FStopping; });
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<TInterruptWatch*> FWatches;
  std::thread FThread;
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
