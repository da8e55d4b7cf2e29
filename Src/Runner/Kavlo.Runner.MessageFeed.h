#pragma once

#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Runner/Kavlo.Runner.Console.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kavlo {
struct TCoreRunMessage;
struct TCoreActionStartMessage;
struct TCoreActionEndMessage;
} // namespace Kavlo

// The run's records as console lines.
namespace Kavlo::Runner {

// How the run went, as its start and end records tell.
struct TRunEnd
{
  // The run's start record arrived: something ran.
  bool Started = false;
  // The run's end record arrived.
  bool Ended = false;
  bool Succeeded = false;
  // The end record says the run was stopped before its end.
  bool Stopped = false;
  // The description of the action the run failed at, when known.
  std::string FailingAction;
  // What the records delivered so far tell.
  TRunCounts Counts;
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
// action and message group, and keeps the run's end and counts. The lines
// of a parallel branch carry the branch's name (its first action's); a
// skipped action, an ignored failure and an error a catch block handled
// get a line saying so. A flow-control action ends before the children it
// routes to start (a loop, each iteration), so each list keeps the chain of
// its ended actions that may still be a parent: those deeper than an action
// that starts cannot be one any more. The records arrive in order on the
// dispatcher's thread, which alone touches the nesting tables and the
// counts; the host's thread waits for the marker and reads the end. Lock
// order: FLock alone, never held while printing.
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
    // The parallel branch the action runs in; "" outside any.
    std::string Branch;
  };

  // Where an action's messages go.
  struct TMessagePlace
  {
    // Hidden actions show only errors.
    bool Shown = true;
    int Depth = 1;
    const std::string* Branch = nullptr;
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
  // Where a message of the level goes that the action sends.
  TMessagePlace MessagePlace(const std::string& actionInstance, const std::string& listInstance,
                             TStatusTag level) const;
  // The branch of a list instance; "" outside any.
  const std::string& BranchOf(const std::string& listInstance) const;
  // The branch of an action that starts; a branch's first action names it.
  std::string BranchOfStart(const TCoreActionStartMessage& record, const std::string& listInstance);
  // Counts the end of a shown action and says what became of a failure.
  void NoteActionEnd(const TCoreActionEndMessage& record, const TLiveAction& action, const std::string& listInstance);
  // Forgets the list's ended actions at depth or deeper.
  void DropEndedActions(const std::string& listInstance, int depth);
  void Print(const TCoreRunMessage& record, TStatusTag level, int depth, const std::string& text,
             const std::string* branch = nullptr);
  void Print(const TCoreRunMessage& record, TStatusTag level, const TMessagePlace& place, const std::string& text);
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
  // The branch names by list instance.
  std::unordered_map<std::string, std::string> FBranches;
  // The last action that failed, by list instance and in the whole run.
  std::unordered_map<std::string, std::string> FLastFailures;
  std::string FLastFailure;
  // Published to FEnd when a marker arrives.
  TRunCounts FCounts;

  std::mutex FLock;
  std::condition_variable FMarkerArrived;
  int FMarkersPosted = 0;
  int FMarkersDelivered = 0;
  TRunEnd FEnd;
};

} // namespace Kavlo::Runner
