#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The notices of project runs that hosts subscribe to: a project started,
// a project completed. Delivered synchronously on the sending thread.
namespace Kavlo {

class IZBProject;
using IZBProjectPtr = std::shared_ptr<IZBProject>;

enum class TProjectStartMode : std::uint8_t {
  smRun,
  smRunSelectedAction,
  smRunSelectedActionAndChildren,
  smStartFromAction,
  smContinue
};

// Each notice starts with its ID, which the service reads through the
// pointer it is given.
struct TProjectStartedMessage
{
  static constexpr std::uint32_t ID = 1281;
  TProjectStartedMessage(IZBProjectPtr AProject, TProjectStartMode AStartMode, bool AIsIncluded)
    : Project(std::move(AProject)), StartMode(AStartMode), IsIncludedProject(AIsIncluded)
  {}

  std::uint32_t Msg = ID;
  IZBProjectPtr Project;
  TProjectStartMode StartMode;
  bool IsIncludedProject;
};

struct TProjectCompletedMessage
{
  static constexpr std::uint32_t ID = 1282;
  TProjectCompletedMessage(IZBProjectPtr AProject, bool AResult, bool AIsIncluded)
    : Project(std::move(AProject)), Result(AResult), IsIncludedProject(AIsIncluded)
  {}

  std::uint32_t Msg = ID;
  IZBProjectPtr Project;
  bool Result;
  bool IsIncludedProject;
};

// A host that wants the notices; the record lives only for the call.
class IProjectRunnerMessageSubscriber : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D22ADAC4-A5E0-4A95-A622-B54D2E22E8F3}");

  virtual void HandleProjectMessage(const void* AMessage) = 0;
};

using IProjectRunnerMessageSubscriberPtr = std::shared_ptr<IProjectRunnerMessageSubscriber>;

// The process-wide publish point of the notices. A subscriber receives a
// notice when its mask is 0 or holds every bit of the notice's ID.
// Lock: FLock guards the subscribers, a leaf; notices go out from a copy of
// the subscribers with no lock held, so a subscriber may subscribe or
// unsubscribe while it handles one.
class KAVLO_API TProjectMessageService
{
public:
  // False, keeping the first mask, when the subscriber is registered already.
  bool SubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber, std::int32_t mask);
  void UnSubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber);
  // The notice's ID must be above 1280.
  void SendProjectMessage(const void* AMessage);

private:
  std::mutex FLock;
  std::vector<std::pair<IProjectRunnerMessageSubscriberPtr, std::int32_t>> FSubscribers;
};

KAVLO_API std::shared_ptr<TProjectMessageService> ProjectRunnerMessageService();

} // namespace Kavlo
