#pragma once

#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace MessagingTest {

using namespace std::chrono_literals;

// Safety net for waits that must end; tests assert outcomes, never times.
constexpr std::uint32_t MustEndWithinMs = 30000;

constexpr std::uint32_t SeqMsgID = 5121;

struct TSeqMessage : Kavlo::TMessageRecord
{
  explicit TSeqMessage(int seq) : TMessageRecord(SeqMsgID), Seq(seq) {}
  int Seq;
};

// Another record type under the same ID.
struct TOtherMessage : Kavlo::TMessageRecord
{
  TOtherMessage() : TMessageRecord(SeqMsgID) {}
};

struct TDelivery
{
  int Seq;
  std::int32_t QueueDepth; // the global count while the record was handled
  std::thread::id Thread;
  const TSeqMessage* Record;
};

// Records every TSeqMessage it handles. OnRecord runs first; a record whose
// OnRecord raises is not recorded.
class TRecordingTarget : public Kavlo::TMessageTarget
{
public:
  TRecordingTarget()
  {
    RegisterHandler<TSeqMessage>(SeqMsgID, [this](const TSeqMessage& msg) {
      if (OnRecord)
        OnRecord(msg);
      std::lock_guard lock(FLock);
      FDeliveries.push_back(
        {msg.Seq, Kavlo::TMessagingControl::GetGlobalQueueDepth(), std::this_thread::get_id(), &msg});
      FChanged.notify_all();
    });
  }

  std::function<void(const TSeqMessage&)> OnRecord;

  // Waits until count records were recorded; false when that never happens.
  bool WaitForCount(std::size_t count)
  {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(MustEndWithinMs),
                             [&] { return FDeliveries.size() >= count; });
  }

  std::vector<TDelivery> Deliveries()
  {
    std::lock_guard lock(FLock);
    return FDeliveries;
  }

  std::vector<int> Seqs()
  {
    std::vector<int> seqs;
    for (const TDelivery& delivery : Deliveries())
      seqs.push_back(delivery.Seq);
    return seqs;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<TDelivery> FDeliveries;
};

// A dispatcher with its own target on a channel.
struct TSubscriber
{
  explicit TSubscriber(const Kavlo::IMessageChannelPtr& channel)
  {
    Dispatcher->SetTarget(&Target);
    Dispatcher->SetChannel(channel);
  }
  ~TSubscriber() { Dispatcher->SetChannel(nullptr); }

  TRecordingTarget Target;
  Kavlo::IMessageDispatcherPtr Dispatcher = Kavlo::TMessageDispatcherFactory::CreateDispatcher();
};

// Waits until condition holds, yielding meanwhile; false when it never does.
inline bool WaitUntil(const std::function<bool()>& condition)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MustEndWithinMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::yield();
  }
  return true;
}

inline std::vector<int> Range(int first, int last)
{
  std::vector<int> values;
  for (int value = first; value <= last; ++value)
    values.push_back(value);
  return values;
}

} // namespace MessagingTest
