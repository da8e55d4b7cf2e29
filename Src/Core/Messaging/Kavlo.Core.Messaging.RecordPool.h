#pragma once

#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace Kavlo {

// A message whose record its posting thread's pool assigns anew for a later
// post once nobody else holds it. A pooled record type provides Fields(), the
// fields its constructor sets as a tuple of references in the order of the
// constructor's parameters, and Stamp() when it carries a time stamp.
template <class T>
class TPooledMessage final : public IMessage
{
public:
  template <class... TArgs>
  explicit TPooledMessage(TArgs&&... args) : FRecord(std::forward<TArgs>(args)...)
  {}

  const TMessageRecord* MessagePtr() const override { return &FRecord; }

  // Gives the record what the constructor would: strings are copied into
  // the capacity they have, so an ID no longer than the last costs no
  // allocation.
  template <class... TArgs>
  void Assign(TArgs&&... args)
  {
    FRecord.Fields() = std::forward_as_tuple(std::forward<TArgs>(args)...);
    if constexpr (requires { FRecord.Stamp(); })
      FRecord.Stamp();
  }

private:
  T FRecord;
};

// The calling thread's pool of records of type T: the last Capacity records
// it made, oldest first from FOldest on. Make assigns the first of the
// Scanned oldest records of which the pool holds the only reference (every
// dispatcher has dropped it and no receiver kept it) again; without one
// it makes a new record, which takes the oldest's place once the pool is
// full, so that a record still held stays with its holders only. A thread's
// pools go when it ends; used by their thread only.
template <class T>
class TRecordPool
{
public:
  static constexpr std::size_t Capacity = 64;
  static constexpr std::size_t Scanned = 4;

  // A message with the record the constructor of T makes from args.
  template <class... TArgs>
  static IMessagePtr Make(TArgs&&... args)
  {
    TRecordPool* const pool = OfThisThread();
    if (!pool)
      return std::make_shared<const TPooledMessage<T>>(std::forward<TArgs>(args)...);
    return pool->Take(std::forward<TArgs>(args)...);
  }

  TRecordPool(const TRecordPool&) = delete;
  TRecordPool& operator=(const TRecordPool&) = delete;

private:
  using TSlot = std::shared_ptr<TPooledMessage<T>>;

  explicit TRecordPool(bool& ended) : FEnded(ended) {}
  ~TRecordPool() { FEnded = true; }

  // Null once the thread's end has begun.
  static TRecordPool* OfThisThread()
  {
    thread_local bool ended = false;
    if (ended)
      return nullptr;
    thread_local TRecordPool pool(ended);
    return &pool;
  }

  template <class... TArgs>
  IMessagePtr Take(TArgs&&... args)
  {
    // A record held long (a receiver keeps it) is passed over, so that it
    // does not keep the records after it from being assigned again.
    const std::size_t oldest = FOldest;
    for (std::size_t scanned = 0; scanned < std::min(Scanned, FSlots.size()); ++scanned) {
      TSlot& slot = FSlots[FOldest];
      FOldest = (FOldest + 1) % FSlots.size();
      if (HeldHereOnly(slot)) {
        slot->Assign(std::forward<TArgs>(args)...);
        return slot;
      }
    }
    TSlot made = std::make_shared<TPooledMessage<T>>(std::forward<TArgs>(args)...);
    if (FSlots.size() < Capacity)
      FSlots.insert(FSlots.begin() + static_cast<std::ptrdiff_t>(oldest), made);
    else
      FSlots[oldest] = made;
    FOldest = (oldest + 1) % FSlots.size();
    return made;
  }

  // True when the pool holds the only reference. The count's read does not
  // order memory, but the copy's increment does: it acquires what the last
  // other holder released, so its reads of the record come before the
  // writes that assign it again.
  static bool HeldHereOnly(const TSlot& slot)
  {
    if (slot.use_count() != 1)
      return false;
    const TSlot acquire = slot;
    return true;
  }

  bool& FEnded;
  std::vector<TSlot> FSlots;
  std::size_t FOldest = 0;
};

} // namespace Kavlo
