#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <cstdint>
#include <optional>
#include <string>

// COM-style error results and the per-thread error information that goes
// with them.
namespace Kavlo::Platform {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009);
// The status a script object reports a call with when the script's
// interrupt (a stop, a terminate) ended it: one of our own (the customer bit
// set), which no other object reports; a language's error handler does not
// take it.
inline constexpr HRESULT E_SCRIPT_CALL_INTERRUPTED = static_cast<HRESULT>(0xA0000001);

// A result of 0 and above is a success.
inline constexpr bool Succeeded(HRESULT result)
{
  return result >= 0;
}
inline constexpr bool Failed(HRESULT result)
{
  return result < 0;
}

// What a COM-style boundary records about the exception that stopped a call.
struct KAVLO_API TErrorInfo
{
  TGUID Guid;              // the interface or object that raised it
  std::string Description; // the exception's message
  std::string Source;
  std::string HelpFile;
  std::int32_t HelpContext = 0;
  HRESULT Code = S_OK;
};

// The calling thread's error information, as SetErrorInfo/GetErrorInfo keep it.
// Reading it clears it.
KAVLO_API void SetErrorInfo(const TErrorInfo& info);
KAVLO_API std::optional<TErrorInfo> GetErrorInfo();
KAVLO_API void ClearErrorInfo();

// An exception that carries an error result of its own.
class KAVLO_API EOleSysError : public Exception
{
public:
  EOleSysError(std::string message, HRESULT errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
  // The result the exception carries.
  HRESULT ErrorCode() const { return FErrorCode; }

private:
  HRESULT FErrorCode;
};

} // namespace Kavlo::Platform
