/*
 * Turns a late-bound call into one IDispatch::Invoke and its outcome into a returned Variant or a
 * raised EOleException. The overload taking a name first asks the target for the member's ID, then
 * hands over to the overload taking an ID, so argument layout and error handling live in one
 * place.
 */
#include "Platform/Kavlo.Platform.Dispatch.h"

#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <vector>

namespace Kavlo::Platform {

namespace {

std::string ResultText(HRESULT result)
{
  switch (result) {
  case DISP_E_MEMBERNOTFOUND:
    return "Member not found.";
  case DISP_E_PARAMNOTFOUND:
    return "Parameter not found.";
  case DISP_E_TYPEMISMATCH:
    return "Type mismatch.";
  case DISP_E_UNKNOWNNAME:
    return "Unknown name.";
  case DISP_E_NONAMEDARGS:
    return "Does not support named arguments.";
  case DISP_E_BADPARAMCOUNT:
    return "Invalid number of parameters.";
  case E_NOTIMPL:
    return "Not implemented.";
  case E_INVALIDARG:
    return "The parameter is incorrect.";
  default:
    return "OLE error " + IntToHex(static_cast<std::int32_t>(result), 8);
  }
}

} // namespace

Variant DispatchInvoke(IDispatch& target, DISPID member, TDispatchFlags flags, std::span<const Variant> args)
{
  // Invoke wants the last argument first. The copy must outlive the call because params only views
  // it; whatever the callee changes in its arguments stays in this copy.
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  static constexpr DISPID PutValue[] = {DISPID_PROPERTYPUT};
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && !args.empty();
  // For an indexed put, args {index, value} becomes {value, index}, and the single named ID then
  // covers the value at the front.
  TDispParams params{reversed, put ? std::span<const DISPID>(PutValue) : std::span<const DISPID>()};
  Variant result;
  TExcepInfo excepInfo;
  const HRESULT code = target.Invoke(member, flags, params, &result, &excepInfo, nullptr);
  if (Failed(code)) {
    if (code == DISP_E_EXCEPTION) {
      // An SCode that is not a failure is passed over for DISP_E_EXCEPTION, so the raised error
      // carries a failure code.
      const HRESULT reported = Failed(excepInfo.SCode) ? excepInfo.SCode : code;
      throw EOleException(excepInfo.Description.empty() ? ResultText(reported) : excepInfo.Description, reported,
                          excepInfo.Source, excepInfo.HelpFile, excepInfo.HelpContext);
    }
    throw EOleException(ResultText(code), code, {}, {}, 0);
  }
  return result;
}

Variant DispatchInvoke(IDispatch& target, std::string_view name, TDispatchFlags flags, std::span<const Variant> args)
{
  const std::string names[] = {std::string(name)};
  DISPID id = DISPID_UNKNOWN;
  const HRESULT code = target.GetIDsOfNames(names, std::span<DISPID>(&id, 1));
  if (Failed(code))
    throw EOleException(ResultText(code), code, {}, {}, 0);
  return DispatchInvoke(target, id, flags, args);
}

} // namespace Kavlo::Platform
