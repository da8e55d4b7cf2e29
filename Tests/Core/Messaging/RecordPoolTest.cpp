#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Messaging/Kavlo.Core.Messaging.RecordPool.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Messaging/MessagingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace Kavlo;
using namespace MessagingTest;

namespace RecordPoolTest {

constexpr int Capacity = static_cast<int>(TRecordPool<TCoreActionStatusMessage>::Capacity);

// A pooled record whose texts follow from its poster and sequence number,
// the head text long enough to live on the heap: a record assigned again
// while a receiver still reads it shows texts of two posts. Counts the
// records alive.
struct TPostedRecord : TMessageRecord
{
  static constexpr std::uint32_t ID = 5301;

  TPostedRecord(int poster, int seq, std::string head, std::string tail)
    : TMessageRecord(ID), Poster(poster), Seq(seq), Head(std::move(head)), Tail(std::move(tail))
  {
    ++Alive;
  }
  TPostedRecord(const TPostedRecord& other)
    : TMessageRecord(other), Poster(other.Poster), Seq(other.Seq), Head(other.Head), Tail(other.Tail)
  {
    ++Alive;
  }
  TPostedRecord& operator=(const TPostedRecord&) = default;
  ~TPostedRecord() override { --Alive; }

  auto Fields() { return std::tie(Poster, Seq, Head, Tail); }

  static std::string HeadOf(int poster, int seq)
  {
    return "poster " + std::to_string(poster) + " record " + std::to_string(seq) + std::string(seq % 5 * 7, '.');
  }
  static std::string TailOf(int seq) { return seq % 3 == 0 ? std::string() : "tail " + std::to_string(seq); }
  // Whether the texts are the ones its poster gave it.
  bool Whole() const { return Head == HeadOf(Poster, Seq) && Tail == TailOf(Seq); }

  int Poster;
  int Seq;
  std::string Head;
  std::string Tail;

  static inline std::atomic<int> Alive{0};
};

IMessagePtr MakeRecord(int poster, int seq)
{
  return TRecordPool<TPostedRecord>::Make(poster, seq, TPostedRecord::HeadOf(poster, seq), TPostedRecord::TailOf(seq));
}

void Post(const IMessageChannelPtr& channel, int poster, int seq)
{
  channel->GetQueue().Post(MakeRecord(poster, seq));
}

const TPostedRecord& RecordOf(const IMessagePtr& message)
{
  return static_cast<const TPostedRecord&>(*message->MessagePtr());
}

// A receiver of posted records: notes each one's poster and sequence number,
// and whether its texts were whole while it read them.
class TPostedTarget : public TMessageTarget
{
public:
  TPostedTarget()
  {
    RegisterHandler<TPostedRecord>(TPostedRecord::ID, [this](const TPostedRecord& record) {
      const bool whole = record.Whole();
      std::lock_guard lock(FLock);
      FSeqs[record.Poster].push_back(record.Seq);
      FBroken += whole ? 0 : 1;
      ++FCount;
    });
  }

  bool WaitForCount(int count)
  {
    return WaitUntil([&] {
      std::lock_guard lock(FLock);
      return FCount >= count;
    });
  }
  std::vector<int> SeqsOf(int poster)
  {
    std::lock_guard lock(FLock);
    return FSeqs[poster];
  }
  int Broken()
  {
    std::lock_guard lock(FLock);
    return FBroken;
  }

private:
  std::mutex FLock;
  std::map<int, std::vector<int>> FSeqs;
  int FBroken = 0;
  int FCount = 0;
};

// A dispatcher that keeps the records of every keepEvery-th post, as a
// receiver holding on to messages does.
class TKeepingSomeDispatcher : public TThreadedMessageDispatcher
{
  friend class TThreadedMessageDispatcher;

public:
  void PostMessage(IMessagePtr msg) override
  {
    if (FPosts.fetch_add(1) % FKeepEvery == 0) {
      std::lock_guard lock(FLock);
      FKept.push_back(msg);
    }
    TThreadedMessageDispatcher::PostMessage(std::move(msg));
  }

  std::vector<IMessagePtr> TakeKept()
  {
    std::lock_guard lock(FLock);
    return std::move(FKept);
  }

protected:
  explicit TKeepingSomeDispatcher(int keepEvery) : FKeepEvery(keepEvery) {}

private:
  const int FKeepEvery;
  std::atomic<int> FPosts{0};
  std::mutex FLock;
  std::vector<IMessagePtr> FKept;
};

// A channel with a receiver and a keeping receiver on their dispatchers.
struct TPooledBus
{
  explicit TPooledBus(int keepEvery) : Keeper(TThreadedMessageDispatcher::New<TKeepingSomeDispatcher>(keepEvery))
  {
    Receiver->SetTarget(&Target);
    Receiver->SetChannel(Channel);
    Keeper->SetTarget(&KeeperTarget);
    Keeper->SetChannel(Channel);
  }
  ~TPooledBus()
  {
    Receiver->SetChannel(nullptr);
    Keeper->SetChannel(nullptr);
  }

  IMessageChannelPtr Channel = TMessageChannelFactory::CreateChannel();
  TPostedTarget Target;
  TPostedTarget KeeperTarget;
  IMessageDispatcherPtr Receiver = TMessageDispatcherFactory::CreateDispatcher();
  std::shared_ptr<TKeepingSomeDispatcher> Keeper;
};

// Makes a record of type T from the first arguments, lets it go, and makes
// one from the second into held: the pool assigns the first record again.
// The time stamp of a run record is taken anew.
template <class T, class... TFirst, class... TSecond>
const T& AssignedAgain(IMessagePtr& held, const std::tuple<TFirst...>& first, const std::tuple<TSecond...>& second)
{
  const auto make = [](const auto&... args) { return TRecordPool<T>::Make(args...); };
  const TMessageRecord* const used = std::apply(make, first)->MessagePtr();
  std::this_thread::sleep_for(5ms);
  const Platform::TDateTime before = Platform::Now();
  held = std::apply(make, second);
  EXPECT_EQ(held->MessagePtr(), used) << "the record let go is assigned again";
  const T& record = static_cast<const T&>(*held->MessagePtr());
  EXPECT_EQ(record.MsgID, T::ID);
  EXPECT_GE(record.MessageDateTime, before);
  return record;
}

// Every pooled run record, assigned again, carries exactly what its
// constructor gives it: each field the value of its own parameter, nothing
// of the post before (longer texts, set flags, other numbers).
TEST(RecordPool, AssignedRunRecordsCarryTheirParametersOnly)
{
  using namespace std::string_literals;
  using TSub = TCoreEndActionMessageSubType;
  const std::string x(60, 'x');
  const std::string y(45, 'y');
  IMessagePtr held;

  const auto& status = AssignedAgain<TCoreActionStatusMessage>(
    held, std::make_tuple(x, 9, x, x, x, 9, TStatusTag::Error, x, true, false),
    std::make_tuple("a1"s, 2, "a3"s, y, ""s, 6, TStatusTag::Warning, "a8"s, false, true));
  EXPECT_EQ(std::tie(status.ActionID, status.ActionInstance, status.ActionClassName, status.TargetCurrentID,
                     status.TargetID, status.ActionListInstance, status.Status, status.MessageText, status.ActionHidden,
                     status.ActionIgnoreErrors),
            std::make_tuple("a1"s, 2, "a3"s, y, ""s, 6, TStatusTag::Warning, "a8"s, false, true));

  const auto& start = AssignedAgain<TCoreActionStartMessage>(
    held, std::make_tuple(x, 9, 9, x, x, x, x, x, TZBActionStatus::bsError, true, x, 9, x, x, 9, true, true),
    std::make_tuple("b1"s, 2, 3, "b4"s, "b5"s, ""s, y, "b8"s, TZBActionStatus::bsCompleted, false, "b11"s, 12, "b13"s,
                    "b14"s, 15, false, true));
  EXPECT_EQ(std::tie(start.ActionID, start.ActionInstance, start.ActionImageIndex, start.ActionClassName,
                     start.ActionName, start.ActionDescription, start.ActionLogTitle, start.OriginalActionID,
                     start.ActionStatus, start.ActionHidden, start.ParentActionID, start.ParentActionInstance,
                     start.TargetCurrentID, start.TargetID, start.TargetInstance, start.IsAsync, start.IgnoreErrors),
            std::make_tuple("b1"s, 2, 3, "b4"s, "b5"s, ""s, y, "b8"s, TZBActionStatus::bsCompleted, false, "b11"s, 12,
                            "b13"s, "b14"s, 15, false, true));

  const auto& end = AssignedAgain<TCoreActionEndMessage>(
    held, std::make_tuple(x, 9, x, x, TZBActionStatus::bsError, true, TSub::msExceptionHandled, x, 9, x, x, 9, true),
    std::make_tuple("c1"s, 2, ""s, "c4"s, TZBActionStatus::bsCompleted, false, TSub::msNone, y, 9 - 1, "c10"s, "c11"s,
                    12, false));
  EXPECT_EQ(std::tie(end.ActionID, end.ActionInstance, end.ActionLogTitle, end.OriginalActionID, end.ActionStatus,
                     end.ActionResult, end.MessageSubType, end.ParentActionID, end.ParentActionInstance,
                     end.TargetCurrentID, end.TargetID, end.ActionListInstance, end.ActionHidden),
            std::make_tuple("c1"s, 2, ""s, "c4"s, TZBActionStatus::bsCompleted, false, TSub::msNone, y, 8, "c10"s,
                            "c11"s, 12, false));

  const auto& group = AssignedAgain<TCoreActionEndGroupMessage>(
    held, std::make_tuple(x, 9, x, TZBActionStatus::bsError, true, x, 9, x, 9),
    std::make_tuple("d1"s, 2, "d3"s, TZBActionStatus::bsCompleted, false, y, 7, ""s, 9 - 1));
  EXPECT_EQ(std::tie(group.ActionID, group.ActionInstance, group.OriginalActionID, group.ActionStatus,
                     group.ActionResult, group.ParentActionID, group.ParentActionInstance, group.TargetCurrentID,
                     group.ActionListInstance, group.MessageSubType),
            std::make_tuple("d1"s, 2, "d3"s, TZBActionStatus::bsCompleted, false, y, 7, ""s, 8, TSub::msNone));

  const auto& done = AssignedAgain<TCoreActionChildrenDoneMessage>(
    held,
    std::make_tuple(x, 9, true, TZBActionStatus::bsError, x, x, x, 9, x, x, 9, TSub::msExceptionHandled,
                    TStatusTag::Error, true),
    std::make_tuple("e1"s, 2, false, TZBActionStatus::bsCompleted, "e5"s, ""s, "e7"s, 8, y, "e10"s, 11, TSub::msNone,
                    TStatusTag::Success, false));
  EXPECT_EQ(std::tie(done.ActionID, done.ActionInstance, done.ActionResult, done.ActionStatus, done.OriginalActionID,
                     done.TargetCurrentID, done.TargetID, done.ActionListInstance, done.MessageText,
                     done.ParentActionID, done.ParentActionInstance, done.MessageSubType, done.Status,
                     done.HasChildErrors),
            std::make_tuple("e1"s, 2, false, TZBActionStatus::bsCompleted, "e5"s, ""s, "e7"s, 8, y, "e10"s, 11,
                            TSub::msNone, TStatusTag::Success, false));
}

// A record somebody holds is never assigned again, however many records of
// its type follow; those let go are.
TEST(RecordPool, AHeldRecordIsNeverAssignedAgain)
{
  const IMessagePtr held = MakeRecord(1, 0);
  std::set<const TMessageRecord*> used;
  for (int seq = 1; seq <= 3 * Capacity; ++seq) {
    const IMessagePtr later = MakeRecord(1, seq);
    EXPECT_NE(later->MessagePtr(), held->MessagePtr());
    EXPECT_TRUE(RecordOf(later).Whole());
    used.insert(later->MessagePtr());
  }
  EXPECT_EQ(RecordOf(held).Seq, 0);
  EXPECT_TRUE(RecordOf(held).Whole());
  EXPECT_EQ(used.size(), 1u) << "each record let go served the next post";
}

// Records posted while nobody listens are dropped where they were posted
// and serve later posts; a receiver attached later gets exactly what was
// posted from then on, in order and whole.
TEST(RecordPool, RecordsWithAndWithoutAReceiver)
{
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  for (int seq = 0; seq < 2 * Capacity; ++seq)
    Post(channel, 0, seq);

  TPostedTarget target;
  const IMessageDispatcherPtr receiver = TMessageDispatcherFactory::CreateDispatcher();
  receiver->SetTarget(&target);
  receiver->SetChannel(channel);
  constexpr int Heard = 5 * Capacity;
  for (int seq = 0; seq < Heard; ++seq)
    Post(channel, 1, seq);
  ASSERT_TRUE(target.WaitForCount(Heard));
  receiver->SetChannel(nullptr);

  EXPECT_TRUE(target.SeqsOf(0).empty());
  EXPECT_EQ(target.SeqsOf(1), Range(0, Heard - 1));
  EXPECT_EQ(target.Broken(), 0);
}

// Posters on several threads share a channel with two receivers, one of
// which keeps some records: each receiver gets every poster's records in
// its order, each whole while read, and the kept ones stay as posted.
TEST(RecordPool, PostersKeepTheirOrderAndTheirRecordsStayWhole)
{
  constexpr int Posters = 6;
  constexpr int PerPoster = 3000;
  TPooledBus bus(7);
  std::vector<std::thread> posters;
  for (int poster = 0; poster < Posters; ++poster)
    posters.emplace_back([&, poster] {
      for (int seq = 0; seq < PerPoster; ++seq)
        Post(bus.Channel, poster, seq);
    });
  for (std::thread& poster : posters)
    poster.join();

  ASSERT_TRUE(bus.Target.WaitForCount(Posters * PerPoster));
  ASSERT_TRUE(bus.KeeperTarget.WaitForCount(Posters * PerPoster));
  for (TPostedTarget* target : {&bus.Target, &bus.KeeperTarget}) {
    EXPECT_EQ(target->Broken(), 0);
    for (int poster = 0; poster < Posters; ++poster)
      EXPECT_EQ(target->SeqsOf(poster), Range(0, PerPoster - 1)) << poster;
  }
  const std::vector<IMessagePtr> kept = bus.Keeper->TakeKept();
  EXPECT_EQ(kept.size(), static_cast<std::size_t>((Posters * PerPoster + 6) / 7));
  std::set<std::pair<int, int>> distinct;
  for (const IMessagePtr& message : kept) {
    EXPECT_TRUE(RecordOf(message).Whole());
    distinct.emplace(RecordOf(message).Poster, RecordOf(message).Seq);
  }
  EXPECT_EQ(distinct.size(), kept.size());
}

// One poster's pooled records, which the workers drop themselves, and its
// copied records, which go back to the poster to be freed, interleave: each
// receiver gets them all in posting order and whole, the kept ones included,
// and once the poster ends and the keeper lets go nothing is left alive.
TEST(RecordPool, PooledAndCopiedRecordsKeepTheirPosterOrder)
{
  constexpr int Posts = 4000;
  const int aliveBefore = TPostedRecord::Alive;
  {
    TPooledBus bus(5);
    std::thread poster([&] {
      for (int seq = 0; seq < Posts; ++seq)
        if (seq % 3 == 0)
          bus.Channel->GetQueue().Send(
            TPostedRecord(0, seq, TPostedRecord::HeadOf(0, seq), TPostedRecord::TailOf(seq)));
        else
          Post(bus.Channel, 0, seq);
    });
    poster.join();
    ASSERT_TRUE(bus.Target.WaitForCount(Posts));
    ASSERT_TRUE(bus.KeeperTarget.WaitForCount(Posts));
    for (TPostedTarget* target : {&bus.Target, &bus.KeeperTarget}) {
      EXPECT_EQ(target->Broken(), 0);
      EXPECT_EQ(target->SeqsOf(0), Range(0, Posts - 1));
    }
    for (const IMessagePtr& message : bus.Keeper->TakeKept())
      EXPECT_TRUE(RecordOf(message).Whole());
  }
  EXPECT_TRUE(WaitUntil([&] { return TPostedRecord::Alive == aliveBefore; }));
}

// A thread that ends with records in its pool, some of them still held by
// a receiver, leaves each to be freed once its last holder lets it go.
TEST(RecordPool, AThreadThatEndsLeavesNoRecordBehind)
{
  const int aliveBefore = TPostedRecord::Alive;
  {
    TPooledBus bus(3);
    std::thread poster([&] {
      for (int seq = 0; seq < 4 * Capacity; ++seq)
        Post(bus.Channel, 0, seq);
    });
    poster.join();
    ASSERT_TRUE(bus.Target.WaitForCount(4 * Capacity));
    ASSERT_TRUE(bus.KeeperTarget.WaitForCount(4 * Capacity));
    const std::vector<IMessagePtr> kept = bus.Keeper->TakeKept();
    ASSERT_FALSE(kept.empty());
    for (const IMessagePtr& message : kept)
      EXPECT_TRUE(RecordOf(message).Whole());
  }
  EXPECT_TRUE(WaitUntil([&] { return TPostedRecord::Alive == aliveBefore; }));
}

} // namespace RecordPoolTest
