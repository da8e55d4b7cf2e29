#include "Core/Scripting/Kavlo.Core.Scripting.EventBindings.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <map>
#include <mutex>
#include <utility>

namespace Kavlo {

namespace {

struct TWrapperTable
{
  std::mutex Lock;
  std::map<std::string, TScriptEventWrapperFactory> Factories{
    {"TNotifyEvent",
     [](TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event, const std::string& scriptMethodName,
        bool callExisting) {
       return std::make_unique<TScriptEventBinding>(host, instance, event, scriptMethodName, callExisting);
     }}};
};

TWrapperTable& WrapperTable()
{
  static TWrapperTable table;
  return table;
}

} // namespace

void TScriptEventWrappers::RegisterWrapperClass(const std::string& eventType, TScriptEventWrapperFactory factory)
{
  TWrapperTable& table = WrapperTable();
  std::lock_guard lock(table.Lock);
  table.Factories.insert_or_assign(eventType, std::move(factory));
}

TScriptEventWrapperFactory TScriptEventWrappers::GetWrapperClass(const std::string& eventType)
{
  TWrapperTable& table = WrapperTable();
  std::lock_guard lock(table.Lock);
  const auto found = table.Factories.find(eventType);
  return found == table.Factories.end() ? nullptr : found->second;
}

TScriptEventBinding::TScriptEventBinding(TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
                                         std::string scriptMethodName, bool callExisting)
  : FHost(host),
    FInstance(instance),
    FEvent(event),
    FScriptMethodName(std::move(scriptMethodName)),
    FCallExisting(callExisting)
{}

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
