/*
 * Sends messages back to the thread that posted them, so that their last reference is dropped
 * there and not on the thread that handled them. A returner splits handled messages into runs by
 * bin and moves them in under the bin's lock; the owning thread later empties the bin with
 * Collect(). Bins outlive their threads and pass from one to the next.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.ReturnBin.h"

#include <algorithm>
#include <mutex>

namespace Kavlo {

namespace {

// Plain values without destructors, so they stay readable while the thread's other thread-local
// objects are being destroyed.
thread_local TMessageReturnBin* tBin = nullptr;
thread_local bool tBinVacated = false;

} // namespace

// A thread's hold on its bin: taken at the thread's first post, given up at
// the thread's end for the next new posting thread. The bins given up are
// never destroyed: a worker may still hand back to one while the process
// exits.
class TReturnBinTenancy
{
public:
  TReturnBinTenancy()
  {
    TVacantBins& vacant = Vacant();
    {
      std::lock_guard lock(vacant.Lock);
      if (!vacant.Bins.empty()) {
        FBin = vacant.Bins.back();
        vacant.Bins.pop_back();
      }
    }
    if (FBin) {
      std::lock_guard lock(FBin->FLock);
      FBin->FOwned = true;
    } else {
      FBin = new TMessageReturnBin();
    }
  }

  ~TReturnBinTenancy()
  {
    // Set first, so that a later OfThisThread() during thread exit gets null instead of the
    // destroyed tenancy.
    tBinVacated = true;
    tBin = nullptr;
    // Must come before the bin is listed as vacant; otherwise a new owner could take it and then
    // have FOwned cleared.
    FBin->Vacate();
    TVacantBins& vacant = Vacant();
    std::lock_guard lock(vacant.Lock);
    vacant.Bins.push_back(FBin);
  }

  TReturnBinTenancy(const TReturnBinTenancy&) = delete;
  TReturnBinTenancy& operator=(const TReturnBinTenancy&) = delete;

  TMessageReturnBin* Bin() const { return FBin; }

private:
  struct TVacantBins
  {
    std::mutex Lock;
    std::vector<TMessageReturnBin*> Bins;
  };

  static TVacantBins& Vacant()
  {
    static TVacantBins& vacant = *new TVacantBins();
    return vacant;
  }

  TMessageReturnBin* FBin = nullptr;
};

TMessageReturnBin* TMessageReturnBin::OfThisThread()
{
  if (tBin || tBinVacated)
    return tBin;
  thread_local TReturnBinTenancy tenancy;
  tBin = tenancy.Bin();
  return tBin;
}

void TMessageReturnBin::Collect()
{
  // FCollecting stops a nested call, made while messages are being destroyed, from touching
  // FCollected during its clear().
  if (!FHasReturns.load(std::memory_order_acquire) || FCollecting)
    return;
  FCollecting = true;
  {
    std::lock_guard lock(FLock);
    FCollected.swap(FReturned);
    FHasReturns.store(false, std::memory_order_relaxed);
  }
  // Done outside the lock, so destructors do not hold up returning threads.
  FCollected.clear();
  FCollecting = false;
}

bool TMessageReturnBin::Return(std::span<TQueuedMessage> run)
{
  std::lock_guard lock(FLock);
  // All or nothing: a refused run is left unmoved for the caller to release.
  if (!FOwned || FReturned.size() + run.size() > Capacity)
    return false;
  for (TQueuedMessage& queued : run)
    if (queued.Message)
      FReturned.push_back(std::move(queued.Message));
  FHasReturns.store(true, std::memory_order_release);
  return true;
}

void TMessageReturnBin::DropUncollected()
{
  // Declared first: the messages go after the lock is released.
  std::vector<IMessagePtr> dropped;
  std::lock_guard lock(FLock);
  dropped.swap(FReturned);
  FHasReturns.store(false, std::memory_order_relaxed);
}

void TMessageReturnBin::Vacate()
{
  std::vector<IMessagePtr> dropped;
  std::lock_guard lock(FLock);
  dropped.swap(FReturned);
  FHasReturns.store(false, std::memory_order_relaxed);
  FOwned = false;
}

void TMessageReturner::HandBack(std::span<TQueuedMessage> msgs)
{
  // Bins A, A, B, A make three runs, so order is kept and each run costs at most one Return().
  while (!msgs.empty()) {
    TMessageReturnBin* const bin = msgs.front().ReturnBin;
    const auto runEnd =
      std::find_if(msgs.begin(), msgs.end(), [bin](const TQueuedMessage& queued) { return queued.ReturnBin != bin; });
    const std::span<TQueuedMessage> run = msgs.first(static_cast<std::size_t>(runEnd - msgs.begin()));
    if (DropShared(run)) {
      if (bin && bin->Return(run))
        Remember(bin);
      else
        for (TQueuedMessage& queued : run)
          queued.Message.reset();
    }
    msgs = msgs.subspan(run.size());
  }
}

bool TMessageReturner::DropShared(std::span<TQueuedMessage> run)
{
  bool lastHolder = false;
  // A null message has a count of 0 and lands in the else branch; Return() skips it.
  for (TQueuedMessage& queued : run)
    if (queued.Message.use_count() > 1)
      queued.Message.reset();
    else
      lastHolder = true;
  return lastHolder;
}

void TMessageReturner::DropUncollected()
{
  for (TMessageReturnBin* bin : FBins)
    bin->DropUncollected();
  FBins.clear();
}

void TMessageReturner::Remember(TMessageReturnBin* bin)
{
  // Searches from the back, where the most recently added bin is.
  if (std::find(FBins.rbegin(), FBins.rend(), bin) == FBins.rend())
    FBins.push_back(bin);
}

} // namespace Kavlo
