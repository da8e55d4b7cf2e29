#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// A one-shot watchdog: after the minutes its target names it tells the
// target that the time is up, unless it was stopped first.
namespace Kavlo {

class KAVLO_API IZBTimeoutTarget : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{77F1EF1A-340F-4462-9D41-C9F881A43D8B}");

  // Minutes; a value below zero counts as zero.
  virtual std::int32_t GetTimeoutMinutes() = 0;
  // Called on the watchdog's thread when the time is up.
  virtual void DoTimeout() = 0;
};

using IZBTimeoutTargetPtr = std::shared_ptr<IZBTimeoutTarget>;

// Starts waiting at construction on a thread of its own. Terminate (or the
// destructor) ends the wait at once without calling the target; the
// destructor also joins the thread, so the target is never called after
// the watchdog is gone. The target is released before the thread ends.
//
// Lock: FLock guards the termination flag; it is never held while the
// target is called.
class KAVLO_API TTimeoutMonitorThread
{
public:
  explicit TTimeoutMonitorThread(IZBTimeoutTargetPtr target);
  TTimeoutMonitorThread(const TTimeoutMonitorThread&) = delete;
  TTimeoutMonitorThread& operator=(const TTimeoutMonitorThread&) = delete;
  ~TTimeoutMonitorThread();

  // Callable from any thread; a time-out not yet reported is not reported.
  void Terminate();
  // Waits until the thread has ended; at once on the watchdog's own thread.
  void WaitFor();

private:
  void Execute(IZBTimeoutTargetPtr target);

  std::mutex FLock;
  std::condition_variable FWake;
  bool FTerminated = false;
  std::thread FThread;
};

} // namespace Kavlo
