#pragma once

#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Spin.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

namespace Kavlo {

class TMessageReturnBin;

// A queued message and the bin of the thread that posted it (null when that
// thread was ending).
struct TQueuedMessage
{
  IMessagePtr Message;
  TMessageReturnBin* ReturnBin = nullptr;
};

// A posting thread's bin of delivered messages. Dispatcher workers hand the
// messages a thread posted back to its bin in batches, and the thread drops
// them at its next post, so that a message and what it owns are freed by the
// thread that allocated them: a free from another thread would take the
// poster's allocator lock once per message. A listener that kept a message
// keeps it; the bin only drops its poster's reference. A worker drops the
// messages somebody else still holds itself (a record its poster's pool
// keeps, one another dispatcher or a listener holds): its drop frees
// nothing, and handing them back would only make the poster touch their
// counts again.
//
// Bins live as long as the process, so a queued message names its bin by a
// plain pointer; the bin of a thread that ended goes to the next new posting
// thread. FLock guards FReturned and FOwned and is a leaf: no message is
// dropped under it.
class KAVLO_API TMessageReturnBin
{
public:
  // The most messages a bin holds for its thread; beyond that a worker drops
  // what it would hand back itself.
  static constexpr std::size_t Capacity = 1024;

  // The calling thread's bin, taken at its first call; null once the
  // thread's end has begun.
  static TMessageReturnBin* OfThisThread();

  TMessageReturnBin(const TMessageReturnBin&) = delete;
  TMessageReturnBin& operator=(const TMessageReturnBin&) = delete;

  // For the owning thread: drops what was handed back since the last call.
  void Collect();

  // For a worker: moves the messages of run into the bin (passing over the
  // empty entries) and answers true, or answers false and leaves them when
  // the bin is full or its thread has ended.
  bool Return(std::span<TQueuedMessage> run);
  // For a worker: drops what the owning thread did not collect.
  void DropUncollected();

private:
  TMessageReturnBin() = default;

  friend class TReturnBinTenancy;
  void Vacate();

  TSpinningMutex FLock;
  std::vector<IMessagePtr> FReturned;
  bool FOwned = true;
  // Set while FReturned holds messages; read without the lock by the owner.
  std::atomic<bool> FHasReturns{false};

  // The owning thread's own: the messages being dropped (the vector keeps its
  // capacity), and whether a drop is under way, since a message's record may
  // own an object whose destruction posts.
  std::vector<IMessagePtr> FCollected;
  bool FCollecting = false;
};

// A worker's side of the return bins: hands delivered messages back to their
// posters' bins, a run of messages from one poster at a time, and remembers
// the bins it handed to so that it can drop what is never collected. Used by
// one worker thread only.
class KAVLO_API TMessageReturner
{
public:
  // Empties each entry of msgs, delivered or not.
  void HandBack(std::span<TQueuedMessage> msgs);
  // True when a bin handed to since the last DropUncollected may hold messages.
  bool HasUncollected() const { return !FBins.empty(); }
  // Drops what is left in every bin handed to since the last call.
  void DropUncollected();

private:
  void Remember(TMessageReturnBin* bin);
  // Drops the messages of run somebody else still holds; true when any is
  // left, of which this worker holds the last reference.
  static bool DropShared(std::span<TQueuedMessage> run);

  std::vector<TMessageReturnBin*> FBins;
};

} // namespace Kavlo
