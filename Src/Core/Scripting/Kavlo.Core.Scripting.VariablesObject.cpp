/*
 * Gives scripts late-bound access to the variables of an action's namespace. A name is first
 * turned into a number by GetIDsOfNames; Invoke then takes that number and sorts the call by its
 * flags into Read or Write. Variable numbers are handed out at the first lookup and kept in two
 * maps, while the variable itself is resolved in the namespace again at each access. The list
 * behind the index methods is a separate snapshot, taken when one of their names is looked up.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Kavlo.Core.IoC.Register.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.ScriptObject.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string>

namespace Kavlo {

using namespace Platform;

namespace {

// The object's own members; variables are numbered from FirstVariableID.
enum class TMember : DISPID { GetVariable = 1, GetVariableByIndex, GetCount };

constexpr TScriptMember Members[] = {
  ScriptMethod("getvariable", TMember::GetVariable),
  ScriptMethod("getvariablebyindex", TMember::GetVariableByIndex),
  ScriptMethod("getcount", TMember::GetCount),
};
const TScriptMemberTable VariablesMemberTable("script variables object", Members);

// Well above the own members' numbers 1 to 3, so Write can refuse those with a single comparison.
constexpr DISPID FirstVariableID = 1000;

} // namespace

void TZBVariablesScriptObject::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IVariablesScriptObject, TZBVariablesScriptObject>(false);
}

// Numbering restarts with the binding, so 1000 may denote another variable afterwards. Callers
// must look names up again after a change of action.
void TZBVariablesScriptObject::SetAction(const std::shared_ptr<IZBAction>& action)
{
  FAction = action;
  FNamespace = action ? action->GetVariableNameSpace() : nullptr;
  FIDs.clear();
  FNames.clear();
  FNextID = 0;
}

HRESULT TZBVariablesScriptObject::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  if (names.empty())
    return DISP_E_UNKNOWNNAME;
  HRESULT code = S_OK;
  // An unknown name does not stop the loop: its slot gets DISPID_UNKNOWN, the others still get
  // their numbers, and the call as a whole reports the failure. The ids span must be at least as
  // long as names.
  for (std::size_t i = 0; i < names.size(); ++i) {
    ids[i] = IDOfName(names[i]);
    if (ids[i] == DISPID_UNKNOWN)
      code = DISP_E_UNKNOWNNAME;
  }
  return code;
}

DISPID TZBVariablesScriptObject::IDOfName(const std::string& name)
{
  // Own members win over variables: a variable that shares a method's name is reachable through
  // GetVariable but not as a property.
  const DISPID own = VariablesMemberTable.NumberOf(name);
  if (own != DISPID_UNKNOWN) {
    // Looking up GetCount or GetVariableByIndex takes the snapshot both read from. Calls that
    // reuse the numbers see the same count and order until one of these names is looked up again.
    if (static_cast<TMember>(own) != TMember::GetVariable)
      RefreshNames();
    return own;
  }
  if (!FNamespace || !FNamespace->IsVariableDefined(name))
    return DISPID_UNKNOWN;
  // Spellings that fold alike share one number, and FNames keeps the spelling that was looked up
  // first.
  const std::string key = FoldName(name);
  if (const auto found = FIDs.find(key); found != FIDs.end())
    return found->second;
  const DISPID id = FirstVariableID + FNextID++;
  FIDs.emplace(key, id);
  FNames.emplace(id, name);
  return id;
}

void TZBVariablesScriptObject::RefreshNames()
{
  FIndexedNames.clear();
  if (!FNamespace)
    return;
  const TVariableScopes scopes{TVariableScope::vtLocal, TVariableScope::vtParameters, TVariableScope::vtProject};
  for (const IVariablePtr& variable : FNamespace->AllVariables(scopes))
    FIndexedNames.push_back(variable->GetName());
}

TDispMemberKind TZBVariablesScriptObject::GetMemberKind(DISPID member)
{
  if (const TDispMemberKind kind = VariablesMemberTable.KindOf(member); kind != TDispMemberKind::dmkUnknown)
    return kind;
  return FNames.contains(member) ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
}

HRESULT TZBVariablesScriptObject::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                                         TExcepInfo* excepInfo, std::uint32_t* /*argErr*/)
{
  if (member == DISPID_UNKNOWN)
    return DISP_E_MEMBERNOTFOUND;
  constexpr TDispatchFlags reads = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  constexpr TDispatchFlags writes = DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
  // The first argument comes last in Args (a put's value first).
  const Variant* firstArg = params.Args.empty() ? nullptr : &params.Args.back();
  if (flags != 0 && (flags & ~reads) == 0) {
    Variant ignored;
    Variant& target = result ? *result : ignored;
    // Set before the read, so a call that fails without producing a value leaves Null in the
    // caller's result.
    target = Variant::Null();
    return Read(member, firstArg, target, excepInfo);
  }
  // A put may carry the method flag as well, but one combined with a property get falls through to
  // the error below, as do flags of zero.
  if ((flags & writes) != 0 && (flags & ~(writes | DISPATCH_METHOD)) == 0)
    return params.Args.empty() ? E_FAIL : Write(member, params.Args.front(), excepInfo);
  return DISP_E_MEMBERNOTFOUND;
}

std::string TZBVariablesScriptObject::NameOfID(DISPID member) const
{
  const auto found = FNames.find(member);
  return found == FNames.end() ? std::string() : found->second;
}

HRESULT TZBVariablesScriptObject::Read(DISPID member, const Variant* firstArg, Variant& result, TExcepInfo* excepInfo)
{
  try {
    // The enum has DISPID as its underlying type, so a variable's number converts without loss; it
    // matches no enumerator and reaches the default case.
    switch (static_cast<TMember>(member)) {
    case TMember::GetVariable: {
      IVariablePtr variable;
      if (!FNamespace || !firstArg || !FNamespace->TryResolveVariable(firstArg->AsString(), variable))
        return E_INVALIDARG;
      result = variable->GetAsVariant();
      return S_OK;
    }
    case TMember::GetVariableByIndex: {
      if (!firstArg)
        return E_INVALIDARG;
      // Indexes start at 0: with three names, 0 to 2 are valid and 3 is reported as out of range.
      // An argument that does not convert raises into the handler below.
      const int index = firstArg->AsInteger();
      const int count = static_cast<int>(FIndexedNames.size());
      if (index < 0 || index >= count)
        return ReportScriptException(Exception("GetVariableByIndex : the index " + std::to_string(index) +
                                               " is out of range, the count is " + std::to_string(count)),
                                     excepInfo);
      result = Variant(FIndexedNames[static_cast<std::size_t>(index)]);
      return S_OK;
    }
    case TMember::GetCount:
      result = Variant(static_cast<std::int32_t>(FIndexedNames.size()));
      return S_OK;
    default: {
      IVariablePtr variable;
      const std::string name = NameOfID(member);
      if (name.empty() || !FNamespace || !FNamespace->TryResolveVariable(name, variable))
        return E_FAIL;
      result = variable->GetAsVariant();
      return S_OK;
    }
    }
  } catch (...) {
    // A macro's expansion, a conversion: the script gets the engine's message.
    return ReportRaisedException(excepInfo);
  }
}

HRESULT TZBVariablesScriptObject::Write(DISPID member, const Variant& value, TExcepInfo* excepInfo)
{
  if (member < FirstVariableID)
    return E_FAIL;
  try {
    IVariablePtr variable;
    const std::string name = NameOfID(member);
    if (name.empty() || !FNamespace || !FNamespace->TryResolveVariable(name, variable))
      return E_FAIL;
    // The assignment goes through the namespace, under the resolved variable's own name rather
    // than the spelling the script used.
    FNamespace->SetVariableValue(variable->GetName(), value);
    return S_OK;
  } catch (...) {
    // The script's error says which variable refused the value and why.
    return ReportRaisedException(excepInfo);
  }
}

} // namespace Kavlo
