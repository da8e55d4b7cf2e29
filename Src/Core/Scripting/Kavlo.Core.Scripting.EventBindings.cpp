#include "Core/Scripting/Kavlo.Core.Scripting.EventBindings.h"

#include "Core/Classes/Kavlo.Core.Classes.FactoryTable.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Kavlo {

namespace {

// How one argument of an event reaches a script, and how a script's value
// of a by-reference argument comes back: a number the argument cannot hold
// leaves it as it was; a value of no fitting type raises the variant's
// conversion error to whoever raised the event.
template <class A>
struct TEventArgument;

// A text of one character; the first character of the script's text comes
// back (an empty text keeps the key).
template <>
struct TEventArgument<char32_t>
{
  static Platform::Variant ToScript(char32_t key)
  {
    std::string text;
    Platform::AppendUtf8(text, key);
    return Platform::Variant(text);
  }
  static void FromScript(const Platform::Variant& value, char32_t& key)
  {
    const std::string text = value.AsString();
    std::size_t pos = 0;
    if (!text.empty())
      key = Platform::DecodeUtf8(text, pos);
  }
};

template <>
struct TEventArgument<std::uint16_t>
{
  static Platform::Variant ToScript(std::uint16_t value) { return Platform::Variant(value); }
  static void FromScript(const Platform::Variant& value, std::uint16_t& key)
  {
    const std::int64_t number = value.AsInt64();
    if (number >= 0 && number <= std::numeric_limits<std::uint16_t>::max())
      key = static_cast<std::uint16_t>(number);
  }
};

template <>
struct TEventArgument<std::int32_t>
{
  static Platform::Variant ToScript(std::int32_t value) { return Platform::Variant(value); }
};

template <>
struct TEventArgument<bool>
{
  static Platform::Variant ToScript(bool value) { return Platform::Variant(value); }
  static void FromScript(const Platform::Variant& value, bool& allow) { allow = value.AsBoolean(); }
};

// The bits of the set.
template <>
struct TEventArgument<TShiftState>
{
  static Platform::Variant ToScript(TShiftState shift)
  {
    return Platform::Variant(static_cast<std::uint16_t>(shift.Bits()));
  }
};

// The ordinal.
template <>
struct TEventArgument<TMouseButton>
{
  static Platform::Variant ToScript(TMouseButton button)
  {
    return Platform::Variant(static_cast<std::int32_t>(button));
  }
};

// The ordinal, as an unsigned byte.
template <>
struct TEventArgument<TMouseActivate>
{
  static Platform::Variant ToScript(TMouseActivate activate)
  {
    return Platform::Variant(static_cast<std::uint8_t>(activate));
  }
  static void FromScript(const Platform::Variant& value, TMouseActivate& activate)
  {
    const std::int64_t ordinal = value.AsInt64();
    if (ordinal >= 0 && ordinal <= static_cast<std::int64_t>(TMouseActivate::maNoActivateAndEat))
      activate = static_cast<TMouseActivate>(ordinal);
  }
};

// Puts the script's value of a by-reference argument back; a value argument
// stays as it is.
template <class A>
void CopyBack(const Platform::Variant& value, std::remove_reference_t<A>& argument)
{
  if constexpr (std::is_lvalue_reference_v<A>)
    TEventArgument<std::remove_cvref_t<A>>::FromScript(value, argument);
}

template <class E>
class TTypedEventBinding;

// The binding of the events whose handlers are of type E.
template <class... Args>
class TTypedEventBinding<std::function<void(const IInterfacePtr&, Args...)>> : public TScriptEventBinding
{
public:
  using TEvent = std::function<void(const IInterfacePtr&, Args...)>;

  // Raises when the event's handlers are of another kind.
  TTypedEventBinding(TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
                     const std::string& scriptMethodName, bool callExisting)
    : TScriptEventBinding(host, instance, event, scriptMethodName, callExisting)
  {
    constexpr std::size_t kind = EventHandlerIndex<TEvent>();
    if (event.HandlerIndex != kind)
      throw Exception("Event " + event.Name + " takes a " + EventHandlerTypeNames[event.HandlerIndex] +
                      " handler, not a " + EventHandlerTypeNames[kind]);
  }

private:
  TEventHandler MakeHandler() override
  {
    return TEventHandler(std::in_place_type<TEvent>,
                         [this](const IInterfacePtr& sender, Args... args) { Fire(sender, args...); });
  }

  void Fire(const IInterfacePtr& sender, Args... args)
  {
    // The script may unhook this binding: the handler to call goes on.
    const TEvent previous = std::get<TEvent>(Previous());
    std::array<Platform::Variant, 1 + sizeof...(Args)> scriptArgs{
      Platform::Variant(TDispatchWrapperRegistry::GetDispatchWrapper(sender)),
      TEventArgument<std::remove_cvref_t<Args>>::ToScript(args)...};
    CallScript(scriptArgs);
    std::size_t position = 1;
    (CopyBack<Args>(scriptArgs[position++], args), ...);
    if (CallExisting() && previous)
      previous(sender, args...);
  }
};

template <class E>
std::pair<const std::string, TScriptEventWrapperFactory> BindingOf()
{
  return {EventHandlerTypeNames[EventHandlerIndex<E>()],
          [](TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
             const std::string& scriptMethodName, bool callExisting) -> std::unique_ptr<TScriptEventBinding> {
            return std::make_unique<TTypedEventBinding<E>>(host, instance, event, scriptMethodName, callExisting);
          }};
}

template <class... Events>
std::map<std::string, TScriptEventWrapperFactory> BindingsOf(std::variant<Events...>*)
{
  return {BindingOf<Events>()...};
}

TFactoryTable<TScriptEventWrapperFactory>& WrapperTable()
{
  static TFactoryTable<TScriptEventWrapperFactory> table(BindingsOf(static_cast<TEventHandler*>(nullptr)));
  return table;
}

// One event of one object, told apart from the same event of an object
// made later at the same address.
struct TBoundEvent
{
  std::weak_ptr<IInterface> Instance;
  const TEventMeta* Event;

  bool operator<(const TBoundEvent& other) const
  {
    if (Event != other.Event)
      return std::less<>()(Event, other.Event);
    return Instance.owner_before(other.Instance);
  }
};

// The hooked bindings of each bound event, first hooked first.
struct THookedBindings
{
  std::mutex Lock;
  std::map<TBoundEvent, std::vector<TScriptEventBinding*>> Chains;
};

THookedBindings& HookedBindings()
{
  static auto& hooked = *new THookedBindings; // outlives every binding
  return hooked;
}

} // namespace

void TScriptEventWrappers::RegisterWrapperClass(const std::string& eventType, TScriptEventWrapperFactory factory)
{
  WrapperTable().Register(eventType, std::move(factory));
}

TScriptEventWrapperFactory TScriptEventWrappers::GetWrapperClass(const std::string& eventType)
{
  return WrapperTable().Find(eventType);
}

TScriptEventBinding::TScriptEventBinding(TScriptHost& host, const IInterfacePtr& instance, const TEventMeta& event,
                                         std::string scriptMethodName, bool callExisting)
  : FHost(host),
    FInstance(instance),
    FEvent(event),
    FScriptMethodName(std::move(scriptMethodName)),
    FCallExisting(callExisting)
{}

TScriptEventBinding::~TScriptEventBinding()
{
  UnHook();
}

void TScriptEventBinding::Hook()
{
  const IInterfacePtr instance = FInstance.lock();
  if (!instance || FHooked)
    return;
  TEventHandler handler = MakeHandler();
  THookedBindings& hooked = HookedBindings();
  const std::lock_guard lock(hooked.Lock);
  FPrevious = FEvent.Get(*instance);
  FEvent.Set(*instance, std::move(handler));
  hooked.Chains[{FInstance, &FEvent}].push_back(this);
  FHooked = true;
}

void TScriptEventBinding::UnHook()
{
  if (!FHooked)
    return;
  FHooked = false;
  const IInterfacePtr instance = FInstance.lock();
  THookedBindings& hooked = HookedBindings();
  const std::lock_guard lock(hooked.Lock);
  const auto chain = hooked.Chains.find({FInstance, &FEvent});
  std::vector<TScriptEventBinding*>& bindings = chain->second;
  const auto self = std::find(bindings.begin(), bindings.end(), this);
  const auto next = bindings.erase(self);
  TEventHandler previous = std::exchange(FPrevious, TEventHandler());
  if (next != bindings.end())
    (*next)->FPrevious = std::move(previous);
  else if (instance)
    FEvent.Set(*instance, std::move(previous));
  if (bindings.empty())
    hooked.Chains.erase(chain);
}

TEventHandler TScriptEventBinding::Previous() const
{
  THookedBindings& hooked = HookedBindings();
  const std::lock_guard lock(hooked.Lock);
  return FPrevious;
}

void TScriptEventBinding::CallScript(std::span<Platform::Variant> arguments)
{
  Platform::Variant result;
  FHost.CallProcedure(FScriptMethodName, arguments, result);
}

} // namespace Kavlo
