#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.DispatcherThread.h"
#include "Core/Messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace Kavlo;
using namespace MessagingTest;
using Platform::TEvent;
using Platform::TWaitResult;

namespace {

// Two whole batches: the worker hands each back as soon as it is delivered.
constexpr int Tracked = 2 * static_cast<int>(TMessageDispatcherThread::BatchSize);
constexpr int Trailer = 1000;

// Where and in which order the tracked records were released.
class TReleaseLog
{
public:
  void Note(int seq)
  {
    std::lock_guard lock(FLock);
    FReleased.emplace_back(seq, std::this_thread::get_id());
  }

  std::vector<int> Seqs()
  {
    std::lock_guard lock(FLock);
    std::vector<int> seqs;
    for (const auto& released : FReleased)
      seqs.push_back(released.first);
    return seqs;
  }

  std::vector<std::thread::id> Threads()
  {
    std::lock_guard lock(FLock);
    std::vector<std::thread::id> threads;
    for (const auto& released : FReleased)
      threads.push_back(released.second);
    return threads;
  }

  std::size_t Count()
  {
    std::lock_guard lock(FLock);
    return FReleased.size();
  }

private:
  std::mutex FLock;
  std::vector<std::pair<int, std::thread::id>> FReleased;
};

// Notes its record's release: the posted copy is its only owner.
class TReleaseProbe
{
public:
  TReleaseProbe(TReleaseLog& log, int seq) : FLog(log), FSeq(seq) {}
  ~TReleaseProbe() { FLog.Note(FSeq); }
  TReleaseProbe(const TReleaseProbe&) = delete;
  TReleaseProbe& operator=(const TReleaseProbe&) = delete;

private:
  TReleaseLog& FLog;
  int FSeq;
};

struct TTrackedMessage : TSeqMessage
{
  TTrackedMessage(int seq, TReleaseLog& log) : TSeqMessage(seq), Probe(std::make_shared<TReleaseProbe>(log, seq)) {}
  std::shared_ptr<const TReleaseProbe> Probe;
};

// A dispatcher that also keeps every record posted to it, as a listener
// holding on to messages does.
class TKeepingDispatcher : public TThreadedMessageDispatcher
{
  friend class TThreadedMessageDispatcher;

public:
  void PostMessage(IMessagePtr msg) override
  {
    Kept.push_back(msg);
    TThreadedMessageDispatcher::PostMessage(std::move(msg));
  }

  std::vector<IMessagePtr> Kept; // posted from the test's thread only

protected:
  TKeepingDispatcher() = default;
};

// A channel and a dispatcher delivering to Target; records with a negative
// Seq hold the worker in their handler until their gate opens.
struct TReturnBus
{
  TReturnBus()
  {
    Target.OnRecord = [this](const TSeqMessage& msg) {
      if (msg.Seq < 0) {
        THold& hold = Holds[static_cast<std::size_t>(-msg.Seq - 1)];
        hold.Entered.SetEvent();
        hold.Gate.WaitFor(MustEndWithinMs);
      }
    };
    Dispatcher->SetTarget(&Target);
    Dispatcher->SetChannel(Channel);
  }

  ~TReturnBus()
  {
    for (THold& hold : Holds)
      hold.Gate.SetEvent();
    if (Dispatcher)
      Dispatcher->SetChannel(nullptr);
  }

  void Send(int seq) { Channel->GetQueue().Send(TSeqMessage(seq)); }

  // Posts Tracked records between two holding ones and waits in the second:
  // the worker has handed every tracked record back to this thread's bin
  // and, held, cannot drop them itself.
  void ParkTrackedInBin()
  {
    Send(-1);
    ASSERT_EQ(Holds[0].Entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
    for (int seq = 0; seq < Tracked; ++seq)
      Channel->GetQueue().Send(TTrackedMessage(seq, Log));
    Send(-2);
    Holds[0].Gate.SetEvent();
    ASSERT_EQ(Holds[1].Entered.WaitFor(MustEndWithinMs), TWaitResult::wrSignaled);
  }

  void ReleaseWorker() { Holds[1].Gate.SetEvent(); }

  struct THold
  {
    TEvent Entered{true, false};
    TEvent Gate{true, false};
  };

  TReleaseLog Log;
  std::array<THold, 2> Holds;
  TRecordingTarget Target;
  IMessageChannelPtr Channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr Dispatcher = TMessageDispatcherFactory::CreateDispatcher();
};

// What ParkTrackedInBin posts, in order.
std::vector<int> ParkedSeqs()
{
  std::vector<int> seqs = Range(-1, Tracked - 1);
  seqs.push_back(-2);
  return seqs;
}

std::vector<std::thread::id> Repeated(std::thread::id thread, std::size_t count)
{
  return std::vector<std::thread::id>(count, thread);
}

} // namespace

TEST(MessageReturn, DeliveredRecordsAreReleasedByTheirPosterAtItsNextPost)
{
  TReturnBus bus;
  bus.ParkTrackedInBin();
  EXPECT_EQ(bus.Log.Count(), 0u) << "handed back, not yet collected";

  bus.Send(Trailer);
  EXPECT_EQ(bus.Log.Seqs(), Range(0, Tracked - 1));
  EXPECT_EQ(bus.Log.Threads(), Repeated(std::this_thread::get_id(), Tracked));

  bus.ReleaseWorker();
  ASSERT_TRUE(bus.Target.WaitForCount(Tracked + 3));
  std::vector<int> expected = ParkedSeqs();
  expected.push_back(Trailer);
  EXPECT_EQ(bus.Target.Seqs(), expected);
}

TEST(MessageReturn, AKeptRecordOutlivesItsReturn)
{
  TReturnBus bus;
  const auto keeper = TThreadedMessageDispatcher::New<TKeepingDispatcher>();
  keeper->SetChannel(bus.Channel);
  bus.ParkTrackedInBin();
  bus.Send(Trailer);
  EXPECT_EQ(bus.Log.Count(), 0u);

  std::vector<int> keptSeqs;
  for (const IMessagePtr& kept : keeper->Kept)
    keptSeqs.push_back(static_cast<const TSeqMessage*>(kept->MessagePtr())->Seq);
  std::vector<int> expected = ParkedSeqs();
  expected.push_back(Trailer);
  EXPECT_EQ(keptSeqs, expected);

  bus.ReleaseWorker();
  keeper->SetChannel(nullptr);
  keeper->Kept.clear();
  EXPECT_TRUE(WaitUntil([&] { return bus.Log.Count() == Tracked; }));
}

TEST(MessageReturn, ReturnsPendingAtShutdownAreReleased)
{
  TReturnBus bus;
  bus.ParkTrackedInBin();
  bus.ReleaseWorker();
  bus.Dispatcher->SetChannel(nullptr);
  bus.Dispatcher.reset(); // stops and joins the worker
  EXPECT_EQ(bus.Log.Count(), static_cast<std::size_t>(Tracked));
}

// A poster that stops posting never collects: the worker drops what it
// handed back once it has idled a while.
TEST(MessageReturn, ReturnsOfAPosterThatStoppedPostingAreReleased)
{
  TReleaseLog log;
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSubscriber subscriber(channel);
  for (int seq = 0; seq < Tracked; ++seq)
    channel->GetQueue().Send(TTrackedMessage(seq, log));
  ASSERT_TRUE(WaitUntil([&] { return log.Count() == Tracked; }));
  // The poster collected earlier records at its later posts; the last one
  // came back after its last post.
  const std::vector<int> seqs = log.Seqs();
  const auto last = std::ranges::find(seqs, Tracked - 1) - seqs.begin();
  EXPECT_NE(log.Threads()[static_cast<std::size_t>(last)], std::this_thread::get_id());
  EXPECT_EQ(subscriber.Target.Seqs(), Range(0, Tracked - 1));
}

// Posters that end, on a channel with two subscribers sharing each record:
// every record arrives in its poster's order and is released exactly once.
TEST(MessageReturn, RecordsOfManyPostersThatEndAreAllReleased)
{
  constexpr int Posters = 8;
  constexpr int PerPoster = 300;
  TReleaseLog log;
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSubscriber first(channel);
  TSubscriber second(channel);
  std::vector<std::thread> posters;
  for (int poster = 0; poster < Posters; ++poster)
    posters.emplace_back([&, poster] {
      for (int i = 0; i < PerPoster; ++i)
        channel->GetQueue().Send(TTrackedMessage(poster * PerPoster + i, log));
    });
  for (std::thread& poster : posters)
    poster.join();

  ASSERT_TRUE(WaitUntil([&] { return log.Count() == Posters * PerPoster; }));
  std::vector<int> released = log.Seqs();
  std::ranges::sort(released);
  EXPECT_EQ(released, Range(0, Posters * PerPoster - 1));
  for (TSubscriber* subscriber : {&first, &second}) {
    const std::vector<int> seqs = subscriber->Target.Seqs();
    ASSERT_EQ(seqs.size(), static_cast<std::size_t>(Posters * PerPoster));
    for (int poster = 0; poster < Posters; ++poster) {
      std::vector<int> ofPoster;
      std::ranges::copy_if(seqs, std::back_inserter(ofPoster), [&](int seq) { return seq / PerPoster == poster; });
      EXPECT_EQ(ofPoster, Range(poster * PerPoster, (poster + 1) * PerPoster - 1)) << poster;
    }
  }
}
