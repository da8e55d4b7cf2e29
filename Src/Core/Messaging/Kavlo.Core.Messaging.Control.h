#pragma once

#include <cstdint>
#include <functional>

namespace Kavlo {

// The process-wide back-pressure of the message bus: the count of records
// queued in every dispatcher and not yet taken for delivery. When it reaches
// BlockDepth, posting threads wait until it falls to UnblockDepth, for at
// most PushbackTimeoutMs. The main thread and the dispatchers' own workers
// never wait: holding back a thread that drains the queues would only stall.
// The depths are wide enough that a poster ahead of a slower receiver (the
// log archive's writer) waits once every thousand records rather than every
// few dozen, so that the two run side by side; a record is about a kilobyte.
class TMessagingControl
{
public:
  static constexpr std::int32_t BlockDepth = 2000;
  static constexpr std::int32_t UnblockDepth = 1000;
  static constexpr std::uint32_t PushbackTimeoutMs = 600000;

  static std::int32_t GetGlobalQueueDepth();
  static void IncrementGlobalQueueDepth();
  // Lowers the count by count records at once.
  static void DecrementGlobalQueueDepth(std::int32_t count = 1);
  // Holds a posting thread back while the count is high; see above.
  static void PushbackIfNeeded();
  // How many posting threads are held back right now.
  static std::int32_t GetWaitingPosterCount();
  // Waits in steps of DeliveryPollMs until no record is queued anywhere, so
  // that what a run posted is delivered; ends early as soon as stop answers
  // true (a cancelled or stopped run must not wait on other runs' records).
  static void WaitForDelivery(const std::function<bool()>& stop);
  static constexpr std::uint32_t DeliveryPollMs = 50;
  // Marks the calling thread as a dispatcher worker.
  static void MarkDispatcherThread();

  TMessagingControl() = delete;
};

} // namespace Kavlo
