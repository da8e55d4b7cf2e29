/*
 * Keeps the process-wide list of subscribers and hands each notice to those whose mask fits, in
 * subscription order. An exception from one subscriber ends the delivery, so later ones miss that
 * notice.
 */
#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"

#include <algorithm>
#include <cstring>

namespace Kavlo {

std::shared_ptr<TProjectMessageService> ProjectRunnerMessageService()
{
  static const auto service = std::make_shared<TProjectMessageService>();
  return service;
}

bool TProjectMessageService::SubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber, std::int32_t mask)
{
  std::lock_guard lock(FLock);
  for (const auto& entry : FSubscribers)
    if (entry.first == subscriber)
      return false;
  FSubscribers.emplace_back(subscriber, mask);
  return true;
}

void TProjectMessageService::UnSubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber)
{
  std::lock_guard lock(FLock);
  std::erase_if(FSubscribers, [&](const auto& entry) { return entry.first == subscriber; });
}

void TProjectMessageService::SendProjectMessage(const void* AMessage)
{
  std::uint32_t id = 0;
  std::memcpy(&id, AMessage, sizeof id);
  if (id <= 1280)
    throw Exception("Assertion failure");
  std::vector<std::pair<IProjectRunnerMessageSubscriberPtr, std::int32_t>> subscribers;
  {
    std::lock_guard lock(FLock);
    // The copied pointers keep subscribers alive during delivery; one unsubscribed meanwhile may
    // still get this notice.
    subscribers = FSubscribers;
  }
  // Mask 1281 takes ID 1281 but not 1282, since 1282 & 1281 is 1280; mask 1283 takes both.
  for (const auto& [subscriber, mask] : subscribers)
    if (mask == 0 || (id & static_cast<std::uint32_t>(mask)) == id)
      subscriber->HandleProjectMessage(AMessage);
}

} // namespace Kavlo
