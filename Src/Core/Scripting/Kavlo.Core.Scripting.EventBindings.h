#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace Kavlo {

class TScriptHost;

// Routes an event an object's class declares to a procedure of a host's
// script: while hooked, the event calls the procedure with the sender as
// its script object and the event's other arguments in their order, puts
// what the script gave the by-reference arguments back into the event and
// then, when asked, calls the handler the event had before, which sees
// those values. The binding holds the object weakly; a gone object is
// skipped. It runs on the thread that raises the event, which must be the
// host's.
class KAVLO_API TScriptEventBinding
{
public:
  TScriptEventBinding(TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
                      std::string scriptMethodName, bool callExisting);
  virtual ~TScriptEventBinding() = default;
  TScriptEventBinding(const TScriptEventBinding&) = delete;
  TScriptEventBinding& operator=(const TScriptEventBinding&) = delete;

  // Keeps the event's handler and puts the binding's in its place.
  void Hook();
  // Puts the kept handler back.
  void UnHook();
  bool Hooked() const { return FHooked; }
  // Whether this binds that event of that instance.
  bool Binds(const IInterfacePtr& instance, const TEventMeta* event) const
  {
    return event == &FEvent && FInstance.lock() == instance;
  }

protected:
  // The handler the binding puts in the event's place.
  virtual TEventHandler MakeHandler() = 0;
  // Calls the script procedure with the arguments, the sender's script
  // object first; they hold the procedure's values afterwards. Raises what
  // the host's call raises.
  void CallScript(std::span<Platform::Variant> arguments);
  // The handler the event had when hooked.
  const TEventHandler& Previous() const { return FPrevious; }
  bool CallExisting() const { return FCallExisting; }
  const TEventMeta& Event() const { return FEvent; }

private:
  TScriptHost& FHost;
  std::weak_ptr<IInterface> FInstance;
  const TEventMeta& FEvent;
  const std::string FScriptMethodName;
  const bool FCallExisting;
  bool FHooked = false;
  TEventHandler FPrevious;
};

// Makes the binding of an event of one type.
using TScriptEventWrapperFactory = std::function<std::unique_ptr<TScriptEventBinding>(
  TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event, const std::string& scriptMethodName,
  bool callExisting)>;

// Which binding an event type gets, by the type's name. Holds a binding
// for each handler kind of TEventHandler, under the kind's type name
// (EventHandlerTypeNames), from its first use.
//
// Locks: one mutex guards the table; a factory is called outside it.
class KAVLO_API TScriptEventWrappers
{
public:
  // Adds the factory for the type, or replaces the one registered for it.
  static void RegisterWrapperClass(const std::string& eventType, TScriptEventWrapperFactory factory);
  // nullptr when none is registered.
  static TScriptEventWrapperFactory GetWrapperClass(const std::string& eventType);
};

} // namespace Kavlo
