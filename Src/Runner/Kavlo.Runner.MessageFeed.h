#pragma once

#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>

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
// action and message group, and keeps the run's end. The records arrive in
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

  // The depth of what a parent action (else an action list) holds.
  int ChildDepth(const std::string& parentActionInstance, const std::string& listInstance) const;
  // The depth of an action's messages; hidden actions show only errors.
  bool MessageDepth(const std::string& actionInstance, TStatusTag level, int& depth) const;
  void Print(const TCoreRunMessage& record, TStatusTag level, int depth, const std::string& text);
  void RegisterHandlers();

  TConsole& FConsole;
  std::unordered_map<std::string, int> FListDepths;
  std::unordered_map<std::string, TLiveAction> FLiveActions;
  // Descriptions of the actions that failed, by action and original ID.
  std::unordered_map<std::string, std::string> FFailedActions;

  std::mutex FLock;
  std::condition_variable FMarkerArrived;
  int FMarkersPosted = 0;
  int FMarkersDelivered = 0;
  TRunEnd FEnd;
};

} // namespace Kavlo::Runner
