#pragma once

#include <mutex>
#include <utility>

namespace Kavlo {

// A routine the host may install (a std::function), read by run threads.
// The lock only guards the copy: it is never held while the hook runs.
template <class F>
class THostHook
{
public:
  F Get() const
  {
    std::lock_guard lock(FLock);
    return FHook;
  }
  void Set(F hook)
  {
    std::lock_guard lock(FLock);
    FHook = std::move(hook);
  }

private:
  mutable std::mutex FLock;
  F FHook;
};

} // namespace Kavlo
