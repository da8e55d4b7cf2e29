/*
 * Turns an exception that reaches a call boundary into a result code and an error record, stamped
 * with the object's own random ID.
 */
#include "Core/Classes/Kavlo.Core.Classes.InterfacedErrorObject.h"

namespace Kavlo {

TInterfacedErrorObject::TInterfacedErrorObject() : FMyID(TGUID::NewGuid()) {}

HRESULT TInterfacedErrorObject::InterfaceSupportsErrorInfo(const TGUID& iid)
{
  return iid == FMyID ? Platform::S_OK : Platform::S_FALSE;
}

HRESULT TInterfacedErrorObject::SafeCallException(std::exception_ptr error)
{
  Platform::TErrorInfo info;
  info.Guid = FMyID;
  info.Code = Platform::E_UNEXPECTED;
  try {
    std::rethrow_exception(error);
  } catch (const Platform::EOleSysError& e) {
    info.Description = e.Message();
    // A system error may carry a success code; the result then stays E_UNEXPECTED, so the caller
    // still sees a failure.
    if (Platform::Failed(e.ErrorCode()))
      info.Code = e.ErrorCode();
  } catch (const std::exception& e) {
    info.Description = e.what();
  } catch (...) {
    info.Description = "Unknown exception";
  }
  Platform::SetErrorInfo(info);
  return info.Code;
}

} // namespace Kavlo
