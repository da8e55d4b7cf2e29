#pragma once

#include "HttpClient/Kavlo.HttpClient.CancellationToken.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>

namespace Kavlo::Http {

// The default token: an eventfd that stays readable from Cancel until Reset,
// so that every waiter, whenever it starts waiting, is released at once.
class KAVLO_API TCancellationToken : public TCancellationTokenBase, public ICancellationTokenManage
{
public:
  TCancellationToken();
  // Signals the event before closing it, releasing any thread still polling it.
  ~TCancellationToken() override;
  TCancellationToken(const TCancellationToken&) = delete;
  TCancellationToken& operator=(const TCancellationToken&) = delete;

  int GetHandle() const override { return FEvent; }
  bool IsCancelled() const override { return FCancelled.load(); }
  TWaitResult WaitFor(std::uint32_t timeoutMs) const override;
  // Flag first, then the event: a woken waiter already reads IsCancelled true.
  void Cancel() override;
  // Event first, then the flag, for the same reason.
  void Reset() override;

private:
  void Signal() const;

  const int FEvent;
  std::atomic<bool> FCancelled{false};
};

} // namespace Kavlo::Http
