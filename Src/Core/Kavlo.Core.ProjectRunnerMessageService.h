#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <cstdint>
#include <memory>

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
class IProjectRunnerMessageService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{916E4B35-FCA2-4242-B6F5-3FF614BFA943}");

  // False, keeping the first mask, when the subscriber is registered already.
  virtual bool SubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber, std::int32_t mask) = 0;
  virtual void UnSubScribe(const IProjectRunnerMessageSubscriberPtr& subscriber) = 0;
  // The notice's ID must be above 1280.
  virtual void SendProjectMessage(const void* AMessage) = 0;
};

using IProjectRunnerMessageServicePtr = std::shared_ptr<IProjectRunnerMessageService>;

IProjectRunnerMessageServicePtr ProjectRunnerMessageService();

} // namespace Kavlo
