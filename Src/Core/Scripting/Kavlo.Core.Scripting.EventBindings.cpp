#include "Core/Scripting/Kavlo.Core.Scripting.EventBindings.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <utility>

namespace Kavlo {

TScriptEventBinding::TScriptEventBinding(TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
                                         std::string scriptMethodName, bool callExisting)
  : FHost(host), FInstance(instance), FEvent(event), FScriptMethodName(std::move(scriptMethodName)),
    FCallExisting(callExisting)
{
}

void TScriptEventBinding::Hook()
{
  const IInterfacePtr instance = FInstance.lock();
  if (!instance || FHooked)
    return;
  FPrevious = FEvent.Get(*instance);
  FEvent.Set(*instance, [this](const IInterfacePtr& sender) { Fire(sender); });
  FHooked = true;
}

void TScriptEventBinding::UnHook()
{
  const IInterfacePtr instance = FInstance.lock();
  if (!FHooked)
    return;
  FHooked = false;
  if (instance)
    FEvent.Set(*instance, std::exchange(FPrevious, nullptr));
}

void TScriptEventBinding::Fire(const IInterfacePtr& sender)
{
  const TNotifyEvent previous = FPrevious;
  Platform::Variant args[] = {Platform::Variant(TDispatchWrapperRegistry::GetDispatchWrapper(sender))};
  Platform::Variant result;
  FHost.CallProcedure(FScriptMethodName, args, result);
  if (FCallExisting && previous)
    previous(sender);
}

} // namespace Kavlo
