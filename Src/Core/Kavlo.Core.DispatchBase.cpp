#include "Core/Kavlo.Core.DispatchBase.h"

#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace Kavlo {

using namespace Platform;

HRESULT ReportScriptException(const Exception& error, TExcepInfo* excepInfo)
{
  if (excepInfo) {
    excepInfo->Code = ScriptExceptionCode;
    excepInfo->Description = error.Message();
    excepInfo->Source = error.ClassName();
    excepInfo->HelpContext = 0;
  }
  return DISP_E_EXCEPTION;
}

// The protocol

HRESULT TScriptDispatchProtocol::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                                        TExcepInfo* excepInfo, std::uint32_t* /*argErr*/)
{
  if (member == DISPID_UNKNOWN)
    return DISP_E_MEMBERNOTFOUND;
  const TDispatchFlags access = flags == DISPATCH_METHOD ? DISPATCH_METHOD : flags & ~DISPATCH_METHOD;
  try {
    switch (access) {
    case DISPATCH_METHOD:
    case DISPATCH_PROPERTYGET: {
      std::optional<Variant> ignored;
      Variant& target = result ? *result : ignored.emplace();
      const bool namedArgs = !params.NamedArgs.empty();
      bool writeBack = false;
      if (params.Args.empty()) // nothing to put in order or to give back
        return CallMethodOrGet(member, {}, namedArgs, target, writeBack);
      std::vector<Variant> args(params.Args.rbegin(), params.Args.rend());
      const HRESULT code = CallMethodOrGet(member, args, namedArgs, target, writeBack);
      if (Succeeded(code) && writeBack)
        std::move(args.rbegin(), args.rend(), params.Args.begin());
      return code;
    }
    case DISPATCH_PROPERTYPUT:
    case DISPATCH_PROPERTYPUTREF:
    case DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF: {
      if (params.Args.empty())
        return DISP_E_BADPARAMCOUNT;
      // The value comes first, the index arguments after it, last first.
      const std::vector<Variant> index(params.Args.rbegin(), params.Args.rend() - 1);
      return CallPut(member, params.Args[0], index);
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
    }
  } catch (const Exception& error) {
    return ReportScriptException(error, excepInfo);
  }
}

// The hand-written base

HRESULT TZBInterfacedDispatchWrapper::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  if (names.empty())
    return DISP_E_UNKNOWNNAME;
  for (std::size_t i = 0; i < names.size(); ++i) {
    ids[i] = GetIDOfName(names[i]);
    if (ids[i] == DISPID_UNKNOWN)
      return DISP_E_UNKNOWNNAME;
  }
  return S_OK;
}

TDispMemberKind TZBInterfacedDispatchWrapper::GetMemberKind(DISPID member)
{
  const std::span<const TScriptMember> members = Members();
  const auto found = std::ranges::find(members, member, &TScriptMember::DispID);
  return found == members.end() ? TDispMemberKind::dmkUnknown : found->Kind;
}

DISPID TZBInterfacedDispatchWrapper::GetIDOfName(const std::string& name)
{
  for (const TScriptMember& member : Members())
    if (SameName(member.Name, name))
      return member.DispID;
  return DISPID_UNKNOWN;
}

bool TZBInterfacedDispatchWrapper::InvokeMethodOrGet(DISPID /*dispID*/, Variant& /*result*/,
                                                     std::span<const Variant> /*params*/)
{
  return false;
}

bool TZBInterfacedDispatchWrapper::InvokePropertyPut(DISPID /*dispID*/, const Variant& /*value*/,
                                                     std::span<const Variant> /*index*/)
{
  return false;
}

std::span<const TScriptMember> TZBInterfacedDispatchWrapper::Members() const
{
  return {};
}

HRESULT TZBInterfacedDispatchWrapper::CallMethodOrGet(DISPID member, std::span<Variant> args, bool /*namedArgs*/,
                                                      Variant& result, bool& /*writeBack*/)
{
  if (!InvokeMethodOrGet(member, result, args))
    return E_FAIL;
  const TVarType type = result.VarType();
  if (type == varUnknown || type == varDispatch)
    result = ScriptObjectOf(result.AsInterface());
  return S_OK;
}

HRESULT TZBInterfacedDispatchWrapper::CallPut(DISPID member, const Variant& value, std::span<const Variant> index)
{
  return InvokePropertyPut(member, value, index) ? S_OK : E_FAIL;
}

} // namespace Kavlo
