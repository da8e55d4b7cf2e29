/*
 * Wraps an action's event scripts, a single script and a package's options as objects that scripts
 * can call by name. For each wrapper a member table ties lower-case names to numeric ids, and
 * InvokeMethodOrGet turns an id into a call of the matching typed getter and packs the answer into
 * a Variant. The events wrapper hands out script wrappers, through which parameter values are read
 * and written. It holds its action weakly and locks it anew for each call, while the other two
 * keep their objects alive.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.InfoObjects.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsObject.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::TDispMemberKind;
using Platform::Variant;

namespace {

// The argument a member cannot do without; Null counts as missing.
const Variant& RequiredArgument(std::span<const Variant> params, std::size_t index, const char* member)
{
  // ArgumentAt deals with an argument that was not passed at all; the test below covers one passed
  // as Null.
  const Variant& value = ArgumentAt(params, index);
  if (value.IsNull())
    throw Exception(std::string(member) + " needs an argument, not Null");
  return value;
}

} // namespace

// TZBCustomActionEventsWrapper

std::shared_ptr<IZBCustomActionEvents> TZBCustomActionEventsWrapper::Action() const
{
  // The locked pointer keeps the action alive until the caller drops it, so the action cannot
  // vanish halfway through a call.
  std::shared_ptr<IZBCustomActionEvents> action = FAction.lock();
  if (!action)
    throw Exception("The action of these events has finished");
  return action;
}

int TZBCustomActionEventsWrapper::Get_Count()
{
  // Locked once and used for both counts, so they come from the same living action.
  const std::shared_ptr<IZBCustomActionEvents> action = Action();
  return action->GetScriptCount() - action->GetBaseEventCount();
}

ICustomActionEventPtr TZBCustomActionEventsWrapper::Get_ActionEvents(int index)
{
  const std::shared_ptr<IZBCustomActionEvents> action = Action();
  // Base events come first in the action's list and are skipped. With 5 base events and 7 scripts,
  // index 0 gives script 5, index 1 gives script 6, and index 2 gives nullptr. The test for a
  // negative index is needed because -1 would otherwise reach base event 4.
  const int scriptIndex = index + action->GetBaseEventCount();
  if (index < 0 || scriptIndex >= action->GetScriptCount())
    return nullptr;
  // The new wrapper shares ownership of the script, so it can still be used after the action has
  // gone.
  return std::make_shared<TZBCustomScriptEventWrapper>(action->GetScript(scriptIndex));
}

ICustomActionEventPtr TZBCustomActionEventsWrapper::Get_ActionEventsByName(const std::string& name)
{
  // Searches all scripts of the action, so base events that Get_ActionEvents skips can be reached
  // here.
  const IZBActionScriptPtr script = Action()->GetScriptByName(name);
  return script ? std::make_shared<TZBCustomScriptEventWrapper>(script) : nullptr;
}

namespace {

// The member table and the switch in InvokeMethodOrGet both use these ids, so a new member needs
// an entry in all three places.
enum class TCustomActionEventsWrapperMember : Platform::DISPID {
  ActionEvents = 100,
  ActionEventsByName = 101,
  Count = 102,
};

constexpr Platform::TScriptMember CustomActionEventsWrapperMembers[] = {
  Platform::ScriptIndexedProperty("actionevents", TCustomActionEventsWrapperMember::ActionEvents),
  Platform::ScriptIndexedProperty("actioneventsbyname", TCustomActionEventsWrapperMember::ActionEventsByName),
  Platform::ScriptProperty("count", TCustomActionEventsWrapperMember::Count),
};
const Platform::TScriptMemberTable CustomActionEventsWrapperMemberTable("custom action CustomActionEventsWrapper",
                                                                        CustomActionEventsWrapperMembers);

} // namespace

const Platform::TScriptMemberTable& TZBCustomActionEventsWrapper::MemberTable() const
{
  return CustomActionEventsWrapperMemberTable;
}

bool TZBCustomActionEventsWrapper::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                     std::span<const Variant> params)
{
  // The id may be a number the enum does not name; it then reaches default, which returns false
  // and leaves result untouched.
  switch (static_cast<TCustomActionEventsWrapperMember>(dispID)) {
  case TCustomActionEventsWrapperMember::ActionEvents:
    // The typed pointer is converted to the common interface pointer because that is the form in
    // which the Variant carries an object.
    result =
      Variant(IInterfacePtr(Get_ActionEvents(static_cast<int>(RequiredArgument(params, 0, "ActionEvents").AsInt64()))));
    return true;
  case TCustomActionEventsWrapperMember::ActionEventsByName:
    result =
      Variant(IInterfacePtr(Get_ActionEventsByName(RequiredArgument(params, 0, "ActionEventsByName").AsString())));
    return true;
  case TCustomActionEventsWrapperMember::Count:
    result = Variant(Get_Count());
    return true;
  default:
    return false;
  }
}

// TZBCustomScriptEventWrapper

std::string TZBCustomScriptEventWrapper::Get_EventName()
{
  return FScript->GetName();
}

int TZBCustomScriptEventWrapper::Get_ParameterCount()
{
  return FScript->GetParams()->GetCount();
}

std::string TZBCustomScriptEventWrapper::Get_ParameterNames(int index)
{
  // An index without a parameter comes back as a null pointer and is answered with an empty name
  // instead of an error.
  const IZBActionScriptParameterPtr parameter = FScript->GetParams()->GetParam(index);
  return parameter ? parameter->GetName() : std::string();
}

Variant TZBCustomScriptEventWrapper::Get_ParameterValues(const std::string& name)
{
  const IZBActionScriptParameterPtr parameter = FScript->GetParams()->GetParamByName(name);
  // Null is also what a script sees if the parameter exists and its value is Null, so the answer
  // alone does not prove that the name is unknown.
  return parameter ? parameter->GetValue() : Variant::Null();
}

void TZBCustomScriptEventWrapper::Set_ParameterValues(const std::string& name, const Variant& value)
{
  // An unknown name is ignored: no parameter is created and the caller is not told.
  if (const IZBActionScriptParameterPtr parameter = FScript->GetParams()->GetParamByName(name))
    parameter->SetValue(value);
}

namespace {

// ParameterValues must stay 103, since InvokePropertyPut compares with that number directly.
enum class TCustomScriptEventWrapperMember : Platform::DISPID {
  EventName = 100,
  ParameterCount = 101,
  ParameterNames = 102,
  ParameterValues = 103,
};

constexpr Platform::TScriptMember CustomScriptEventWrapperMembers[] = {
  Platform::ScriptProperty("eventname", TCustomScriptEventWrapperMember::EventName),
  Platform::ScriptProperty("parametercount", TCustomScriptEventWrapperMember::ParameterCount),
  Platform::ScriptIndexedProperty("parameternames", TCustomScriptEventWrapperMember::ParameterNames),
  Platform::ScriptIndexedProperty("parametervalues", TCustomScriptEventWrapperMember::ParameterValues),
};
const Platform::TScriptMemberTable CustomScriptEventWrapperMemberTable("custom action CustomScriptEventWrapper",
                                                                       CustomScriptEventWrapperMembers);

} // namespace

const Platform::TScriptMemberTable& TZBCustomScriptEventWrapper::MemberTable() const
{
  return CustomScriptEventWrapperMemberTable;
}

bool TZBCustomScriptEventWrapper::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                    std::span<const Variant> params)
{
  switch (static_cast<TCustomScriptEventWrapperMember>(dispID)) {
  case TCustomScriptEventWrapperMember::EventName:
    result = Variant(Get_EventName());
    return true;
  case TCustomScriptEventWrapperMember::ParameterCount:
    result = Variant(Get_ParameterCount());
    return true;
  case TCustomScriptEventWrapperMember::ParameterNames:
    result = Variant(Get_ParameterNames(static_cast<int>(RequiredArgument(params, 0, "ParameterNames").AsInt64())));
    return true;
  case TCustomScriptEventWrapperMember::ParameterValues:
    // The value is already a Variant and is passed on with its own type, unlike the other members,
    // whose results are wrapped.
    result = Get_ParameterValues(RequiredArgument(params, 0, "ParameterValues").AsString());
    return true;
  default:
    return false;
  }
}

bool TZBCustomScriptEventWrapper::InvokePropertyPut(Platform::DISPID dispID, const Variant& value,
                                                    std::span<const Variant> index)
{
  // ParameterValues is the only member that can be written; for the others false tells the caller
  // that the put was not handled.
  if (dispID != 103)
    return false;
  // The parameter's name arrives as the index and the new value separately, as in
  // ParameterValues("Data") = x.
  Set_ParameterValues(RequiredArgument(index, 0, "ParameterValues").AsString(), value);
  return true;
}

// TZBCustomOptionsObjectWrapper

TZBCustomOptionsObjectWrapper::TZBCustomOptionsObjectWrapper(const std::shared_ptr<IZBCustomOptionsObject>& options)
  : FOptions(options), FBaseOptions(std::dynamic_pointer_cast<IZBOptionsObject>(options))
{
  // Both pointers refer to the same object seen through two interfaces. The cast also yields null
  // when options itself is null, so that case raises here too and the getters can use both
  // pointers unchecked.
  if (!FBaseOptions)
    throw Platform::EArgumentException("A custom options object must also be an option object");
}

IPropertyStorePtr TZBCustomOptionsObjectWrapper::Get_Properties()
{
  // The values come through the custom interface; name, category and keywords come through the
  // base one.
  return FOptions->GetPropertyStore();
}

std::string TZBCustomOptionsObjectWrapper::Get_Name()
{
  return FBaseOptions->GetOptionsName();
}

std::string TZBCustomOptionsObjectWrapper::Get_Category()
{
  return FBaseOptions->GetOptionsCategory();
}

std::string TZBCustomOptionsObjectWrapper::Get_SearchKeywords()
{
  return FBaseOptions->GetSearchKeyWords();
}

namespace {

// Search keywords have no id, so only C++ callers reach them, through Get_SearchKeywords.
enum class TCustomOptionsObjectWrapperMember : Platform::DISPID {
  Category = 100,
  Name = 101,
  Properties = 102,
};

constexpr Platform::TScriptMember CustomOptionsObjectWrapperMembers[] = {
  Platform::ScriptProperty("category", TCustomOptionsObjectWrapperMember::Category),
  Platform::ScriptProperty("name", TCustomOptionsObjectWrapperMember::Name),
  Platform::ScriptProperty("properties", TCustomOptionsObjectWrapperMember::Properties),
};
const Platform::TScriptMemberTable CustomOptionsObjectWrapperMemberTable("custom action CustomOptionsObjectWrapper",
                                                                         CustomOptionsObjectWrapperMembers);

} // namespace

const Platform::TScriptMemberTable& TZBCustomOptionsObjectWrapper::MemberTable() const
{
  return CustomOptionsObjectWrapperMemberTable;
}

// No member here takes an index, so arguments passed by a script are ignored.
bool TZBCustomOptionsObjectWrapper::InvokeMethodOrGet(Platform::DISPID dispID, Variant& result,
                                                      std::span<const Variant> /*params*/)
{
  switch (static_cast<TCustomOptionsObjectWrapperMember>(dispID)) {
  case TCustomOptionsObjectWrapperMember::Category:
    result = Variant(Get_Category());
    return true;
  case TCustomOptionsObjectWrapperMember::Name:
    result = Variant(Get_Name());
    return true;
  case TCustomOptionsObjectWrapperMember::Properties:
    result = Variant(IInterfacePtr(Get_Properties()));
    return true;
  default:
    return false;
  }
}

} // namespace Kavlo
