#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <functional>
#include <memory>
#include <string>

namespace Kavlo {

class TScriptHost;
struct TEventMeta;

// Routes an event an object's class declares to a procedure of a host's
// script: while hooked, the event calls the procedure with the sender as
// its script object and then, when asked, the handler the event had
// before. The binding holds the object weakly; a gone object is skipped.
// It runs on the thread that raises the event, which must be the host's.
class TScriptEventBinding
{
public:
  TScriptEventBinding(TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
                      std::string scriptMethodName, bool callExisting);

  // Keeps the event's handler and puts the binding's in its place.
  void Hook();
  // Puts the kept handler back.
  void UnHook();
  // Whether this binds that event of that instance.
  bool Binds(const IInterfacePtr& instance, const TEventMeta* event) const
  {
    return event == &FEvent && FInstance.lock() == instance;
  }

private:
  void Fire(const IInterfacePtr& sender);

  TScriptHost& FHost;
  std::weak_ptr<IInterface> FInstance;
  const TEventMeta& FEvent;
  const std::string FScriptMethodName;
  const bool FCallExisting;
  bool FHooked = false;
  std::function<void(const IInterfacePtr&)> FPrevious;
};

// Makes the binding of an event of one type.
using TScriptEventWrapperFactory = std::function<std::unique_ptr<TScriptEventBinding>(
  TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event, const std::string& scriptMethodName,
  bool callExisting)>;

// Which binding an event type gets, by the type's name. Holds the notify
// binding (TNotifyEvent) from its first use; the event kinds of widgets
// (key, mouse, state changes) have no binding here.
//
// Locks: one mutex guards the table; a factory is called outside it.
class TScriptEventWrappers
{
public:
  // Adds the factory for the type, or replaces the one registered for it.
  static void RegisterWrapperClass(const std::string& eventType, TScriptEventWrapperFactory factory);
  // nullptr when none is registered.
  static TScriptEventWrapperFactory GetWrapperClass(const std::string& eventType);
};

} // namespace Kavlo
