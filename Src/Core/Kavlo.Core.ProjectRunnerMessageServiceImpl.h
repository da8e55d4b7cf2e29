#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Kavlo {

// The notice service. Lock: FLock guards the subscribers, a leaf; notices
// go out from a copy of the subscribers with no lock held, so a subscriber
// may subscribe or unsubscribe while it handles one.
class TProjectMessageService : public TWeakReferencedObject, public virtual IProjectRunnerMessageService
{
public:
  bool SubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber, std::int32_t mask) override;
  void UnSubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber) override;
  void SendProjectMessage(const void* AMessage) override;

private:
  std::mutex FLock;
  std::vector<std::pair<IProjectRunnerMessageSubscriberPtr, std::int32_t>> FSubscribers;
};

} // namespace Kavlo
