/*
 * Backs a cancellation token with an atomic flag for cheap polling and an eventfd that can be
 * waited on beside other descriptors. Cancelling sets both and resetting clears both. Waiting
 * looks only at the eventfd and leaves its counter untouched, so one cancellation releases many
 * waiters.
 */
#include "HttpClient/Kavlo.HttpClient.CancellationToken.Impl.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Kavlo::Http {

namespace {

int CreateEvent()
{
  // Non-blocking mode lets the read in Reset return at once on a token that was not cancelled,
  // where it would otherwise hang.
  const int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event < 0)
    throw Exception(std::string("Could not create the cancellation event: ") + std::strerror(errno));
  return event;
}

} // namespace

TCancellationToken::TCancellationToken() : FEvent(CreateEvent()) {}

TCancellationToken::~TCancellationToken()
{
  Signal();
  close(FEvent);
}

void TCancellationToken::Signal() const
{
  const std::uint64_t one = 1;
  // A full counter (never reached in practice) is still readable, so a failed
  // write leaves the event signalled all the same.
  [[maybe_unused]] const ssize_t written = write(FEvent, &one, sizeof one);
}

void TCancellationToken::Cancel()
{
  FCancelled.store(true);
  Signal();
}

void TCancellationToken::Reset()
{
  std::uint64_t count = 0;
  // Reading empties the counter; an empty counter answers EAGAIN, which is fine.
  [[maybe_unused]] const ssize_t read = ::read(FEvent, &count, sizeof count);
  FCancelled.store(false);
}

TWaitResult TCancellationToken::WaitFor(std::uint32_t timeoutMs) const
{
  using Clock = std::chrono::steady_clock;
  const bool unlimited = timeoutMs == Platform::INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A signal can interrupt poll with EINTR, so each pass takes the time left from the fixed
  // deadline: a 500 ms wait interrupted after 200 ms goes on for about 300.
  for (;;) {
    int waitMs = -1;
    if (!unlimited) {
      // Rounding up keeps a remainder of 0.4 ms from becoming a zero wait that ends before the
      // deadline.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    pollfd event{FEvent, POLLIN, 0};
    const int ready = poll(&event, 1, waitMs);
    if (ready > 0)
      return TWaitResult::wrSignaled;
    if (ready == 0)
      return TWaitResult::wrTimeout;
    if (errno != EINTR)
      return TWaitResult::wrError;
  }
}

} // namespace Kavlo::Http
