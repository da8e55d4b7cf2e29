/*
 * Turns exceptions raised in script object members into dispatch errors and gives script objects
 * their default call handling. CallMethodOrGet and CallPut pass a call to the virtual Invoke
 * methods, whose defaults answer false, which becomes E_FAIL. ReportRaised goes through
 * ReportRaisedException, which sorts the exception by type.
 */
#include "Core/Kavlo.Core.DispatchBase.h"

#include "Core/Kavlo.Core.ScriptInterrupt.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <new>
#include <stdexcept>

namespace Kavlo {

using namespace Platform;

HRESULT ReportScriptException(const Exception& error, TExcepInfo* excepInfo)
{
  if (excepInfo) {
    excepInfo->Code = ScriptExceptionCode;
    excepInfo->Description = error.Message();
    excepInfo->Source = error.ClassName();
    excepInfo->HelpContext = 0;
    // Only an interrupted call sets SCode; for other exceptions the field keeps what the caller
    // put there.
    if (dynamic_cast<const EScriptCallInterrupted*>(&error))
      excepInfo->SCode = Platform::E_SCRIPT_CALL_INTERRUPTED;
  }
  return DISP_E_EXCEPTION;
}

HRESULT ReportRaisedException(TExcepInfo* excepInfo)
{
  try {
    // Raises the current exception again to sort it by type, so this has to run inside a catch
    // block; without an active exception the program would terminate.
    throw;
  } catch (const Exception& error) {
    return ReportScriptException(error, excepInfo);
  } catch (const std::bad_alloc&) {
    // This and length_error derive from std::exception, so their handlers have to precede the
    // general one, which would report them as ordinary script errors.
    throw;
  } catch (const std::length_error&) {
    throw; // a text or list beyond what memory holds
  } catch (const std::exception& error) {
    return ReportScriptException(Exception(error.what()), excepInfo);
  }
}

HRESULT TScriptDispatchProtocol::ReportRaised(TExcepInfo* excepInfo)
{
  return ReportRaisedException(excepInfo);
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

HRESULT TZBInterfacedDispatchWrapper::CallMethodOrGet(DISPID member, std::span<Variant> args, bool /*namedArgs*/,
                                                      Variant& result, bool& /*writeBack*/)
{
  if (!InvokeMethodOrGet(member, result, args))
    return E_FAIL;
  // A result holding an interface is replaced by its script object; other values go back
  // unchanged.
  const TVarType type = result.VarType();
  if (type == varUnknown || type == varDispatch)
    result = ScriptObjectOf(result.AsInterface());
  return S_OK;
}

HRESULT TZBInterfacedDispatchWrapper::CallPut(DISPID member, const Variant& value, std::span<const Variant> index)
{
  return InvokePropertyPut(member, value, index) ? S_OK : E_FAIL;
}

HRESULT TZBInterfacedDispatchWrapper::ReportRaised(TExcepInfo* excepInfo)
{
  return ReportRaisedException(excepInfo);
}

} // namespace Kavlo
