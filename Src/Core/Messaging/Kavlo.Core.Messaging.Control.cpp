#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"

#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.MainThread.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Kavlo {

namespace {

// On cache lines of their own: every post writes the depth, while idle
// workers keep reading the count of waiting posters.
alignas(64) std::atomic<std::int32_t> GGlobalQueueDepth{0};
alignas(64) std::atomic<std::int32_t> GWaitingPosters{0};
thread_local bool GIsDispatcherThread = false;

// Set while posters may pass: reset when the count rises to BlockDepth, set
// again when it falls to UnblockDepth.
Platform::TEvent& UnblockedSignal()
{
  static Platform::TEvent signal(true, true);
  return signal;
}

} // namespace

std::int32_t TMessagingControl::GetGlobalQueueDepth()
{
  return GGlobalQueueDepth.load();
}

void TMessagingControl::IncrementGlobalQueueDepth()
{
  if (GGlobalQueueDepth.fetch_add(1) + 1 == BlockDepth)
    UnblockedSignal().ResetEvent();
}

void TMessagingControl::DecrementGlobalQueueDepth(std::int32_t count)
{
  if (count <= 0)
    return;
  // Passing UnblockDepth on the way down is what a decrement by one landing
  // exactly on it would be.
  const std::int32_t before = GGlobalQueueDepth.fetch_sub(count);
  if (before > UnblockDepth && before - count <= UnblockDepth)
    UnblockedSignal().SetEvent();
}

void TMessagingControl::PushbackIfNeeded()
{
  if (GGlobalQueueDepth.load() < BlockDepth || GIsDispatcherThread || Platform::IsMainThread())
    return;
  Platform::TEvent& signal = UnblockedSignal();
  ++GWaitingPosters;
  const Platform::TWaitResult result = signal.WaitFor(PushbackTimeoutMs);
  --GWaitingPosters;
  // After a time-out posters pass until the count next rises to BlockDepth.
  if (result == Platform::TWaitResult::wrTimeout)
    signal.SetEvent();
}

std::int32_t TMessagingControl::GetWaitingPosterCount()
{
  return GWaitingPosters.load();
}

void TMessagingControl::WaitForDelivery(const std::function<bool()>& stop)
{
  while (GGlobalQueueDepth.load() > 0 && !(stop && stop()))
    std::this_thread::sleep_for(std::chrono::milliseconds(DeliveryPollMs));
}

void TMessagingControl::MarkDispatcherThread()
{
  GIsDispatcherThread = true;
}

} // namespace Kavlo
