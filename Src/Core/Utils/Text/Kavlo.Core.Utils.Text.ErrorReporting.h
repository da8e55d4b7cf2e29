#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <string>

// The hooks through which the host receives error reports and stack traces.
namespace Kavlo {

using TGlobalErrorReportingProc = std::function<void(const std::string& text)>;
using TStackTraceProc = std::function<std::string(bool a, bool b, bool c)>;

// Installs the procedure, replacing any earlier one. owner identifies the
// installer (usually its object): only the same owner removes it again.
KAVLO_API void AssignGlobalErrorReportingProcedure(TGlobalErrorReportingProc proc, const void* owner);
// Removes the procedure when owner installed it. Never raises.
KAVLO_API void RemoveGlobalErrorReportingProcedure(const void* owner);
// Hands the text to the installed procedure; without one raises "Unable to
// report global error : " + text (Exception).
KAVLO_API void ReportGlobalError(const std::string& text);
// For destructors and other places that must not raise: a report nobody
// receives is dropped.
KAVLO_API void ReportGlobalErrorNoThrow(const std::string& text) noexcept;
// Inside a catch block: reports prefix + the message of the exception being
// handled, whatever its type. Never raises.
KAVLO_API void ReportCurrentException(const std::string& prefix) noexcept;

// Installs the function that makes stack traces, replacing any earlier one.
KAVLO_API void AssignStackTraceProc(TStackTraceProc proc);
// The installed function's text, or "" without one.
KAVLO_API std::string GetStackTrace(bool a, bool b, bool c);
} // namespace Kavlo
