#pragma once

#include <functional>

// Carries a host's interrupt request to an interpreter that only learns of
// it through a call: while a watch is alive, one process-wide thread asks
// its question every few milliseconds and calls its interrupt each time
// the answer is true; it ends a short while after the last watch, or at
// EndIdleThread.
//
// Locks: the watcher's one mutex guards the list of watches; the question
// and the interrupt are called under it, so neither runs after the watch
// that owns them has ended.
namespace Kavlo {

class TInterruptWatch
{
public:
  // Both callables must be safe to call from another thread.
  TInterruptWatch(std::function<bool()> requested, std::function<void()> interrupt);
  ~TInterruptWatch();
  TInterruptWatch(const TInterruptWatch&) = delete;
  TInterruptWatch& operator=(const TInterruptWatch&) = delete;

  // Shut-down: ends the thread now (once no watch is alive) and waits for it.
  static void EndIdleThread();

private:
  friend class TInterruptWatcher;
  std::function<bool()> FRequested;
  std::function<void()> FInterrupt;
};

} // namespace Kavlo
