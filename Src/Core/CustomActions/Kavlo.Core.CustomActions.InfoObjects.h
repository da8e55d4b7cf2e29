#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// The objects the action info hands out: an action's event scripts and a
// package's options page.
namespace Kavlo {

class IZBActionScript;
class IZBCustomActionEvents;
class IZBCustomOptionsObject;
class IZBOptionsObject;

// One event script of an action with its parameters.
class KAVLO_API ICustomActionEvent : public virtual IInterface
{
public:
  // The script's name and its number of parameters; raise nothing.
  virtual std::string Get_EventName() = 0;
  virtual int Get_ParameterCount() = 0;
  // The name of a parameter; empty outside 0..count-1.
  virtual std::string Get_ParameterNames(int index) = 0;
  // Null for a name the script has no parameter of.
  virtual Platform::Variant Get_ParameterValues(const std::string& name) = 0;
  // Nothing for a name the script has no parameter of.
  virtual void Set_ParameterValues(const std::string& name, const Platform::Variant& value) = 0;
};

using ICustomActionEventPtr = std::shared_ptr<ICustomActionEvent>;

// The event scripts a package-defined action adds to the standard ones.
class KAVLO_API ICustomActionEvents : public virtual IInterface
{
public:
  // The number of scripts beyond the standard events. The wrapper's calls
  // raise once the action has gone (TZBCustomActionEventsWrapper).
  virtual int Get_Count() = 0;
  // nullptr outside 0..count-1.
  virtual ICustomActionEventPtr Get_ActionEvents(int index) = 0;
  // Any script of the action; nullptr when it has none of that name.
  virtual ICustomActionEventPtr Get_ActionEventsByName(const std::string& name) = 0;
};

using ICustomActionEventsPtr = std::shared_ptr<ICustomActionEvents>;

// A package's options as the action's code sees them.
class KAVLO_API IOptionsObject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{17BE65B5-E54C-44B2-8146-9C4B739149E7}");

  // The option values, and the options' name, category and search
  // keywords; none raises.
  virtual IPropertyStorePtr Get_Properties() = 0;
  virtual std::string Get_Name() = 0;
  virtual std::string Get_Category() = 0;
  virtual std::string Get_SearchKeywords() = 0;
};

using IOptionsObjectPtr = std::shared_ptr<IOptionsObject>;

// Scripts: ActionEvents(index), ActionEventsByName(name), Count, in any
// letter case. Holds the action weakly: once the action is gone every call
// fails.
class KAVLO_API TZBCustomActionEventsWrapper : public TZBInterfacedDispatchWrapper, public virtual ICustomActionEvents
{
public:
  // Over the event scripts of action; raises nothing.
  explicit TZBCustomActionEventsWrapper(const std::shared_ptr<IZBCustomActionEvents>& action) : FAction(action) {}

  // ICustomActionEvents, documented there, and the late binding of the
  // members the class comment names: each raises Exception "The action of
  // these events has finished" once the action has gone. A script's call
  // without its argument raises Exception "Method expects 1 arguments, got
  // 0", one with Null Exception "<member> needs an argument, not Null".
  int Get_Count() override;
  ICustomActionEventPtr Get_ActionEvents(int index) override;
  ICustomActionEventPtr Get_ActionEventsByName(const std::string& name) override;

  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  std::shared_ptr<IZBCustomActionEvents> Action() const;

  std::weak_ptr<IZBCustomActionEvents> FAction;
};

// Scripts: EventName, ParameterCount, ParameterNames(index) and
// ParameterValues(name), which scripts may also write, in any letter case.
class KAVLO_API TZBCustomScriptEventWrapper : public TZBInterfacedDispatchWrapper, public virtual ICustomActionEvent
{
public:
  // Over one script of an action; raises nothing.
  explicit TZBCustomScriptEventWrapper(std::shared_ptr<IZBActionScript> script) : FScript(std::move(script)) {}

  // ICustomActionEvent, documented there, and the late binding of the
  // members the class comment names. A script's call without its argument
  // or index raises Exception "Method expects 1 arguments, got 0", one with
  // Null Exception "<member> needs an argument, not Null"; nothing else
  // raises.
  std::string Get_EventName() override;
  int Get_ParameterCount() override;
  std::string Get_ParameterNames(int index) override;
  Platform::Variant Get_ParameterValues(const std::string& name) override;
  void Set_ParameterValues(const std::string& name, const Platform::Variant& value) override;

  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;
  bool InvokePropertyPut(Platform::DISPID dispID, const Platform::Variant& value,
                         std::span<const Platform::Variant> index) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  std::shared_ptr<IZBActionScript> FScript;
};

// A package's option object as custom-action code sees it. Scripts:
// Category, Name, Properties, in any letter case.
class KAVLO_API TZBCustomOptionsObjectWrapper : public TZBInterfacedDispatchWrapper, public virtual IOptionsObject
{
public:
  // options must also be an IZBOptionsObject: else raises
  // EArgumentException "A custom options object must also be an option
  // object".
  explicit TZBCustomOptionsObjectWrapper(const std::shared_ptr<IZBCustomOptionsObject>& options);

  // IOptionsObject, documented there, and the late binding of the members
  // the class comment names; none raises.
  IPropertyStorePtr Get_Properties() override;
  std::string Get_Name() override;
  std::string Get_Category() override;
  std::string Get_SearchKeywords() override;

  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  std::shared_ptr<IZBCustomOptionsObject> FOptions;
  std::shared_ptr<IZBOptionsObject> FBaseOptions;
};

} // namespace Kavlo
