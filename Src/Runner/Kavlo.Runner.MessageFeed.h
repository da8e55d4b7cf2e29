#pragma once

#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kavlo {
struct TCoreRunMessage;
}

// The run's records as console lines.
namespace Kavlo::Runner {

class TConsole;

// How the run went, as its start and end records tell.
struct TRunEnd
{
  // The run's start record arrived: something ran.
  bool Started = false;
  // The run's end record arrived.
  bool Ended = false;
  bool Succeeded = false;
  // The description of the action the run failed at, when known.
  std::string FailingAction;
};

// The feed's own record: posted behind the run's records, it arrives after
// all of them. Its ID ("KRUN") is far from the engine's; other targets of
// the channel ignore it.
struct TFeedMarkerMessage : TMessageRecord
{
  static constexpr std::uint32_t ID = 0x4B52554E;
  TFeedMarkerMessage() : TMessageRecord(ID) {}
};

// The target of a dispatcher on the instance's action channel: prints each
// record of the run on the console as it arrives, nested by action list,
// action and message group, and keeps the run's end. A flow-control action
// ends before the children it routes to start (a loop, each iteration), so
// each list keeps the chain of its ended actions that may still be a
// parent: those deeper than an action that starts cannot be one any more. The records arrive in
// order on the dispatcher's thread, which alone touches the nesting tables;
// the host's thread waits for the marker and reads the end. Lock order:
// FLock alone, never held while printing.
class TRunMessageFeed : public TMessageTarget
{
public:
  explicit TRunMessageFeed(TConsole& console);

  // Posts a marker on the channel and waits until the dispatcher has
  // delivered it, and so every record posted before it; at most timeout,
  // false when it has not arrived.
  bool WaitForDelivery(IMessageChannel& channel, std::chrono::milliseconds timeout);
  TRunEnd RunEnd();

private:
  // An action that has started and not ended.
  struct TLiveAction
  {
    int Depth = 0;
    int OpenGroups = 0;
    bool Hidden = false;
    std::string Description;
  };

  // The text that keys an action or a list of one run instance in the
  // tables, made in a buffer kept between records, so that a look-up
  // allocates nothing.
  class TInstanceKey
  {
  public:
    // The ID followed by the decimal instance; valid until the next call.
    const std::string& Of(const std::string& id, int instance);

  private:
    std::string FText;
  };

  // An ended action that may still be a parent.
  struct TEndedAction
  {
    std::string InstanceID;
    TLiveAction Action;
  };

  // The action of this instance, live or ended in the list; null if unknown.
  const TLiveAction* FindAction(const std::string& actionInstance, const std::string& listInstance) const;
  // The depth of what a parent action (else an action list) holds.
  int ChildDepth(const std::string& parentActionInstance, const std::string& listInstance) const;
  // The depth of an action's messages; hidden actions show only errors.
  bool MessageDepth(const std::string& actionInstance, const std::string& listInstance, TStatusTag level,
                    int& depth) const;
  // Forgets the list's ended actions at depth or deeper.
  void DropEndedActions(const std::string& listInstance, int depth);
  void Print(const TCoreRunMessage& record, TStatusTag level, int depth, const std::string& text);
  void RegisterHandlers();

  TConsole& FConsole;
  // The keys of the record being handled.
  TInstanceKey FActionKey;
  TInstanceKey FParentKey;
  TInstanceKey FListKey;
  std::unordered_map<std::string, int> FListDepths;
  std::unordered_map<std::string, TLiveAction> FLiveActions;
  // By list instance, ordered by depth.
  std::unordered_map<std::string, std::vector<TEndedAction>> FEndedActions;
  // Descriptions of the actions that failed, by action and original ID.
  std::unordered_map<std::string, std::string> FFailedActions;

  std::mutex FLock;
  std::condition_variable FMarkerArrived;
  int FMarkersPosted = 0;
  int FMarkersDelivered = 0;
  TRunEnd FEnd;
};

} // namespace Kavlo::Runner
