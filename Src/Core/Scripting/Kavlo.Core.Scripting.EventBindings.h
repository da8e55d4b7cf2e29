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
//
// The bindings hooked to one event of one object, by any hosts, form a
// chain in the order they were hooked, each keeping the handler of the one
// before it, and may be unhooked in any order: one unhooked while a later
// one is hooked hands its kept handler to the binding hooked right after
// it; the last one puts its kept handler back into the event. A binding
// destroyed while hooked unhooks itself.
//
// Locks: one process-wide mutex guards the chains and the kept handler of
// every binding, and is taken last; no handler and no script runs under
// it.
class KAVLO_API TScriptEventBinding
{
public:
  TScriptEventBinding(TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
                      std::string scriptMethodName, bool callExisting);
  virtual ~TScriptEventBinding();
  TScriptEventBinding(const TScriptEventBinding&) = delete;
  TScriptEventBinding& operator=(const TScriptEventBinding&) = delete;

  // Keeps the event's handler, puts the binding's in its place and joins
  // the end of the event's chain.
  void Hook();
  // Leaves the event's chain: the last one hooked puts its kept handler
  // back, an earlier one hands it to the binding hooked after it.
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
  // The handler to call after the script: the event's when the binding
  // was hooked, or the one an earlier binding handed on as it unhooked.
  TEventHandler Previous() const;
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
