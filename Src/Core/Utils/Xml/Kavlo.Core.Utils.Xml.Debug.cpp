/*
 * Adds up steady-clock time between Start and Stop calls, and hands out one shared dummy
 * stopwatch, created under a lock on first request.
 */
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.Debug.h"

namespace Kavlo {

void TAccumilativeStopWatch::Start()
{
  // A second Start without a Stop restarts the section and drops the time since the first.
  FStarted = TClock::now();
}

void TAccumilativeStopWatch::Stop()
{
  if (!FStarted)
    return;
  FAccumilativeElapsedTicks += TClock::now() - *FStarted;
  FStarted.reset();
  ++FSectionsCounted;
}

void TAccumilativeStopWatch::Reset()
{
  // A running section is left running; its later Stop counts it in full.
  FSectionsCounted = 0;
  FAccumilativeElapsedTicks = TClock::duration{0};
}

std::int64_t TAccumilativeStopWatch::GetAccumilativeElapsedMilliseconds() const
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(FAccumilativeElapsedTicks).count();
}

TAccumilativeStopWatch& TKavloDebug::GetAccumilativeTimer(std::string_view)
{
  std::lock_guard lock(FLock);
  std::unique_ptr<TAccumilativeStopWatch>& timer = FAccumilativeTimer["dummy"];
  if (!timer)
    timer = std::make_unique<TDummyTAccumilativeStopWatch>(FNextIndex++);
  return *timer;
}

TKavloDebug& KVDebug()
{
  static TKavloDebug debug;
  return debug;
}

} // namespace Kavlo
