#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.MainThread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace Kavlo;

namespace {

constexpr std::uint32_t BenchMsgID = 5130;
constexpr int RecordsPerIteration = 10000;

struct TBenchMessage : TMessageRecord
{
  explicit TBenchMessage(int seq) : TMessageRecord(BenchMsgID), Seq(seq), Text("Action finished") {}
  int Seq;
  std::string Text;
};

// Counts records and signals when an iteration's last one arrived.
class TCountingTarget : public TMessageTarget
{
public:
  TCountingTarget()
  {
    RegisterHandler<TBenchMessage>(BenchMsgID, [this](const TBenchMessage& msg) {
      if (msg.Seq == RecordsPerIteration - 1)
        Done.SetEvent();
    });
  }

  Platform::TEvent Done{false, false};
};

// Records per second from one posting thread through one channel to one
// threaded dispatcher. Argument 1 posts as a thread other than the main
// thread, so the back-pressure limit holds it back.
void ChannelToThreadedDispatcher(benchmark::State& state)
{
  const std::thread::id mainThread = Platform::MainThreadID();
  if (state.range(0) != 0)
    Platform::SetMainThreadID(std::thread::id());

  TCountingTarget target;
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&target);
  dispatcher->SetChannel(channel);
  const TChannelHelper queue = channel->GetQueue();

  for (auto _ : state) {
    for (int seq = 0; seq < RecordsPerIteration; ++seq)
      queue.Send(TBenchMessage(seq));
    target.Done.WaitFor();
  }
  state.SetItemsProcessed(state.iterations() * RecordsPerIteration);

  dispatcher->SetChannel(nullptr);
  dispatcher.reset();
  Platform::SetMainThreadID(mainThread);
}

// The floor: the same records through a plain queue under a mutex, the
// posting thread signalling a condition variable on every record and one
// consumer thread taking all queued records at once.
class TPlainQueue
{
public:
  TPlainQueue() : FConsumer([this] { Consume(); }) {}

  ~TPlainQueue()
  {
    {
      std::lock_guard lock(FLock);
      FStopped = true;
    }
    FWake.notify_one();
    FConsumer.join();
  }

  void Post(std::unique_ptr<TBenchMessage> record)
  {
    {
      std::lock_guard lock(FLock);
      FQueue.push_back(std::move(record));
    }
    FWake.notify_one();
  }

  Platform::TEvent Done{false, false};

private:
  void Consume()
  {
    std::deque<std::unique_ptr<TBenchMessage>> taken;
    for (;;) {
      {
        std::unique_lock lock(FLock);
        FWake.wait(lock, [this] { return FStopped || !FQueue.empty(); });
        if (FQueue.empty())
          return;
        taken.swap(FQueue);
      }
      for (const std::unique_ptr<TBenchMessage>& record : taken)
        if (record->Seq == RecordsPerIteration - 1)
          Done.SetEvent();
      taken.clear();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::unique_ptr<TBenchMessage>> FQueue;
  bool FStopped = false;
  std::thread FConsumer;
};

void PlainQueue(benchmark::State& state)
{
  TPlainQueue queue;
  for (auto _ : state) {
    for (int seq = 0; seq < RecordsPerIteration; ++seq)
      queue.Post(std::make_unique<TBenchMessage>(seq));
    queue.Done.WaitFor();
  }
  state.SetItemsProcessed(state.iterations() * RecordsPerIteration);
}

} // namespace

BENCHMARK(PlainQueue)->UseRealTime();
BENCHMARK(ChannelToThreadedDispatcher)->ArgName("heldBack")->Arg(0)->Arg(1)->UseRealTime();
