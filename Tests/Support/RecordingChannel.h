/*
 * Collects posted messages in a list under one lock and offers them back as messages, IDs or typed
 * records. Posting goes through the helper from GetQueue; the readers work on a copy taken by
 * Messages. The channel's settings are fixed, and its setters, subscriptions and errors are
 * ignored.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace Kavlo::Testing {

// A message channel that keeps every record posted on it, in order.
class TRecordingChannel : public TWeakReferencedObject, public virtual IMessageChannel
{
public:
  bool GetEnabled() override { return true; }
  // Ignored, so recording goes on even after SetEnabled(false).
  void SetEnabled(bool) override {}
  std::string GetOwnerID() override { return {}; }
  void SetOwnerID(const std::string&) override {}
  TOnErrorMethod GetOnError() override { return {}; }
  void SetOnError(TOnErrorMethod) override {}
  bool GetIncludeParentID() override { return false; }
  void SetIncludeParentID(bool) override {}
  TChannelHelper GetQueue() override
  {
    // The callback holds a plain this, so the channel must outlive the helper's use.
    return TChannelHelper([this](const IMessagePtr& message) {
      std::lock_guard lock(FLock);
      FMessages.push_back(message);
    });
  }
  void Subscribe(const IMessageDispatcherPtr&) override {}
  void UnSubscribe(const IMessageDispatcherPtr&) override {}
  void HandleError(const std::string&) override {}

  std::vector<IMessagePtr> Messages()
  {
    std::lock_guard lock(FLock);
    return FMessages;
  }
  // The message IDs, in posting order.
  std::vector<std::uint32_t> IDs()
  {
    // FLock must not be held here, since Messages takes it and std::mutex is not recursive.
    std::vector<std::uint32_t> ids;
    for (const IMessagePtr& message : Messages())
      ids.push_back(message->MessagePtr()->MsgID);
    return ids;
  }
  // The records of type T, in posting order (valid while the channel keeps them).
  template <class T>
  std::vector<const T*> Of()
  {
    std::vector<const T*> records;
    for (const IMessagePtr& message : Messages())
      if (message->MessagePtr()->MsgID == T::ID)
        records.push_back(static_cast<const T*>(message->MessagePtr()));
    return records;
  }
  void Clear()
  {
    std::lock_guard lock(FLock);
    // Pointers obtained earlier from Of may dangle after this.
    FMessages.clear();
  }

private:
  std::mutex FLock;
  std::vector<IMessagePtr> FMessages;
};

} // namespace Kavlo::Testing
