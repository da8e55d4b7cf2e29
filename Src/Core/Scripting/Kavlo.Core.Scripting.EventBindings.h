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

} // namespace Kavlo
