#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <algorithm>
#include <vector>

namespace Kavlo::VBScript {

using namespace Platform;

HRESULT TAutomationObject::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  for (const TAutomationMember& member : Members())
    if (SameName(member.Name, names[0])) {
      ids[0] = member.Id;
      return S_OK;
    }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

TDispMemberKind TAutomationObject::GetMemberKind(DISPID member)
{
  for (const TAutomationMember& entry : Members())
    if (entry.Id == member)
      return entry.Kind;
  return TDispMemberKind::dmkUnknown;
}

HRESULT TAutomationObject::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                                  TExcepInfo* excepInfo, std::uint32_t*)
{
  const auto& members = Members();
  if (std::none_of(members.begin(), members.end(), [member](const TAutomationMember& m) { return m.Id == member; }))
    return DISP_E_MEMBERNOTFOUND;
  // OLE passes the last argument first and a put's value at the front, so
  // the reversed order ends with the value.
  std::vector<Variant> args(params.Args.rbegin(), params.Args.rend());
  try {
    Variant value = PropertyWithArguments(member, flags, args) ? IndexedProperty(member, flags, args)
                                                               : CallMember(member, flags, args);
    if (result)
      *result = std::move(value);
    return S_OK;
  } catch (const EScriptError& error) {
    return ReportScriptError(error, excepInfo);
  }
}

bool TAutomationObject::PropertyWithArguments(DISPID member, TDispatchFlags flags, std::span<Variant> args)
{
  return !args.empty() && !IsPut(flags) && member != DISPID_VALUE &&
    GetMemberKind(member) == TDispMemberKind::dmkProperty;
}

Variant TAutomationObject::IndexedProperty(DISPID member, TDispatchFlags flags, std::span<Variant> args)
{
  try {
    return CallMember(member, flags, args);
  } catch (const EScriptError& error) {
    if (error.Number() != reWrongArgumentCount)
      throw;
  }
  // The property takes no arguments: they index the object it gives.
  const Variant value = CallMember(member, flags, {});
  const IDispatchPtr object = value.VarType() == varDispatch ? value.AsDispatch() : nullptr;
  if (!object)
    RaiseRuntimeError(reWrongArgumentCount);
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  TDispParams params;
  params.Args = reversed;
  Variant result;
  TExcepInfo info;
  const HRESULT hr =
    object->Invoke(DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, &result, &info, nullptr);
  if (hr == DISP_E_EXCEPTION)
    RaiseHostError(hr, info);
  if (Failed(hr))
    RaiseRuntimeError(reWrongArgumentCount);
  return result;
}

bool TSnapshotEnumerator::Next(Variant& item)
{
  if (FPosition >= FItems.size())
    return false;
  item = FItems[FPosition++];
  return true;
}

void CheckArgCount(std::span<Variant> args, std::size_t min, std::size_t max)
{
  if (args.size() < min || args.size() > max)
    RaiseRuntimeError(reWrongArgumentCount);
}

} // namespace Kavlo::VBScript
