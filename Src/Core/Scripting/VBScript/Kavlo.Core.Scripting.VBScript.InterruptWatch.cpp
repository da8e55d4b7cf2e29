#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.InterruptWatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Kavlo {

// The thread behind the watches: runs while some are alive and polls them.
// It stays a while after the last one ended, so that a series of short
// scripts shares one thread instead of starting one each, and then ends by
// itself; shut-down ends it at once, so no thread stays behind.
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
    std::thread ended;
    {
      std::lock_guard lock(FLock);
      FWatches.push_back(&watch);
      if (!FRunning) {
        ended = std::move(FThread); // one that ended by itself
        FRunning = true;
        FThread = std::thread([this] { Loop(); });
      }
    }
    if (ended.joinable())
      ended.join();
  }

  void Remove(TInterruptWatch& watch)
  {
    std::lock_guard lock(FLock);
    std::erase(FWatches, &watch);
  }

  // Ends the thread once no watch is alive and waits for it.
  void EndThread()
  {
    std::thread ended;
    {
      std::lock_guard lock(FLock);
      FStopping = true;
      ended = std::move(FThread);
    }
    FWake.notify_all();
    if (ended.joinable())
      ended.join();
    std::lock_guard lock(FLock);
    FStopping = false;
  }

private:
  static constexpr std::chrono::milliseconds PollInterval{5};
  static constexpr std::chrono::milliseconds IdleTime{500};

  TInterruptWatcher() = default;
  ~TInterruptWatcher() { EndThread(); }

  // Polls every PollInterval (a new watch waits for no wake-up); ends when
  // no watch has been alive for IdleTime, or at once when asked to with
  // none alive.
  void Loop()
  {
    std::unique_lock lock(FLock);
    for (auto idleSince = std::chrono::steady_clock::now();;) {
      if (!FWatches.empty())
        idleSince = std::chrono::steady_clock::now();
      else if (FStopping || std::chrono::steady_clock::now() - idleSince >= IdleTime)
        break;
      for (TInterruptWatch* watch : FWatches)
        if (watch->FRequested())
          watch->FInterrupt();
      FWake.wait_for(lock, PollInterval);
    }
    FRunning = false;
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::vector<TInterruptWatch*> FWatches;
  std::thread FThread;
  bool FRunning = false; // FThread polls (it may have ended by itself otherwise)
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

void TInterruptWatch::EndIdleThread()
{
  TInterruptWatcher::Get().EndThread();
}

} // namespace Kavlo
