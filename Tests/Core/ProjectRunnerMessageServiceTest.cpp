/*
 * Checks which notices the project message service delivers, to whom, and what happens when the
 * subscriber list changes. A recording subscriber keeps the id of the messages it is handed and
 * can run a callback in the middle of delivery. SendBoth sends a started and then a completed
 * notice, so an expectation comes down to a list made of 1281 and 1282.
 */
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace Kavlo;

namespace {

class TSubscriber : public TWeakReferencedObject, public virtual IProjectRunnerMessageSubscriber
{
public:
  void HandleProjectMessage(const void* AMessage) override
  {
    // The message arrives untyped, so its id is taken from the first four bytes. The pointer must
    // lead to at least that much readable memory.
    std::uint32_t id = 0;
    std::memcpy(&id, AMessage, sizeof id);
    Ids.push_back(id);
    if (OnMessage)
      OnMessage();
  }
  std::vector<std::uint32_t> Ids;
  std::function<void()> OnMessage;
};

void SendBoth(TProjectMessageService& service)
{
  const TProjectStartedMessage started(nullptr, TProjectStartMode::smRun, false);
  const TProjectCompletedMessage completed(nullptr, true, false);
  service.SendProjectMessage(&started);
  service.SendProjectMessage(&completed);
}

} // namespace

TEST(ProjectRunnerMessageServiceTest, MasksSelectTheNotices)
{
  struct TCase
  {
    std::int32_t Mask;
    std::vector<std::uint32_t> Received;
  };
  // Mask 0 lets both notices through. Otherwise the whole id must be contained in the mask: 1283
  // is 1281 | 1282 (0x501 | 0x502), while mask 1 receives nothing although 1281 has that bit set.
  const std::vector<TCase> cases{
    {0, {1281, 1282}}, {1281, {1281}}, {1282, {1282}}, {1283, {1281, 1282}}, {1, {}}, {0x7FFFFFFF, {1281, 1282}},
  };
  TProjectMessageService service;
  std::vector<std::shared_ptr<TSubscriber>> subscribers;
  for (const TCase& c : cases) {
    subscribers.push_back(std::make_shared<TSubscriber>());
    EXPECT_TRUE(service.SubScribe(subscribers.back(), c.Mask));
  }
  SendBoth(service);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(subscribers[i]->Ids, cases[i].Received) << "mask " << cases[i].Mask;

  // A second subscription keeps the first mask; unsubscribing ends delivery.
  EXPECT_FALSE(service.SubScribe(subscribers[1], 0));
  service.UnSubScribe(subscribers[0]);
  service.UnSubScribe(std::make_shared<TSubscriber>());
  SendBoth(service);
  EXPECT_EQ(subscribers[0]->Ids.size(), 2u);
  // Had the refused subscription replaced the mask with 0, 1282 would show up here as well.
  EXPECT_EQ(subscribers[1]->Ids, (std::vector<std::uint32_t>{1281, 1281}));
}

TEST(ProjectRunnerMessageServiceTest, AnIDOfAtMost1280FailsAnAssertion)
{
  TProjectMessageService service;
  // A bare integer can stand for a message because the id sits at its front.
  const std::uint32_t notice = 1280;
  EXPECT_THROW(service.SendProjectMessage(&notice), Exception);
}

TEST(ProjectRunnerMessageServiceTest, ASubscriberMaySubscribeAndUnsubscribeWhileNotified)
{
  TProjectMessageService service;
  auto first = std::make_shared<TSubscriber>();
  auto late = std::make_shared<TSubscriber>();
  // Capturing by reference keeps first from owning itself through its own callback.
  first->OnMessage = [&] {
    service.UnSubScribe(first);
    service.SubScribe(late, 0);
  };
  service.SubScribe(first, 0);
  SendBoth(service);
  // The first notice went out from the list as it was; the second found
  // the change.
  EXPECT_EQ(first->Ids, (std::vector<std::uint32_t>{1281}));
  EXPECT_EQ(late->Ids, (std::vector<std::uint32_t>{1282}));
  EXPECT_EQ(ProjectRunnerMessageService(), ProjectRunnerMessageService());
}
