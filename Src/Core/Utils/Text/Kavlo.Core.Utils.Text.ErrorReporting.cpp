/*
 * Keeps two process-wide hooks, one for error reports and one for stack traces, under one mutex.
 * Assigning and removing change a hook under the lock, while callers copy it there and run the
 * copy after the lock is released, so a hook may itself assign or remove hooks without a deadlock.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <mutex>

namespace Kavlo {

namespace {

struct THooks
{
  std::mutex Lock;
  TGlobalErrorReportingProc Report;
  const void* ReportOwner = nullptr;
  TStackTraceProc StackTrace;
};

THooks& Hooks()
{
  // Built on first use, so static initializers elsewhere can already assign hooks.
  static THooks hooks;
  return hooks;
}

} // namespace

void AssignGlobalErrorReportingProcedure(TGlobalErrorReportingProc proc, const void* owner)
{
  THooks& hooks = Hooks();
  std::lock_guard lock(hooks.Lock);
  hooks.Report = std::move(proc);
  hooks.ReportOwner = owner;
}

void RemoveGlobalErrorReportingProcedure(const void* owner)
{
  THooks& hooks = Hooks();
  std::lock_guard lock(hooks.Lock);
  // An object that goes away after another has installed its procedure fails the owner test, so
  // the newer procedure stays.
  if (hooks.Report && hooks.ReportOwner == owner) {
    hooks.Report = nullptr;
    hooks.ReportOwner = nullptr;
  }
}

void ReportGlobalError(const std::string& text)
{
  TGlobalErrorReportingProc report;
  {
    THooks& hooks = Hooks();
    std::lock_guard lock(hooks.Lock);
    report = hooks.Report;
  }
  if (!report)
    throw Exception("Unable to report global error : " + text);
  report(text);
}

void ReportGlobalErrorNoThrow(const std::string& text) noexcept
{
  try {
    ReportGlobalError(text);
  } catch (...) {
    // Nobody receives reports, or the report itself failed.
  }
}

void ReportCurrentException(const std::string& prefix) noexcept
{
  try {
    std::string message = "unknown error";
    try {
      // Rethrowing the exception being handled lets the catch clauses sort it by type; outside a
      // catch block this statement would call std::terminate.
      throw;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
      // Not one of ours nor the library's: it carries no text.
    }
    ReportGlobalErrorNoThrow(prefix + message);
  } catch (...) {
    // The report's text could not be built (no memory): nothing can be said.
  }
}

void AssignStackTraceProc(TStackTraceProc proc)
{
  THooks& hooks = Hooks();
  std::lock_guard lock(hooks.Lock);
  hooks.StackTrace = std::move(proc);
}

std::string GetStackTrace(bool a, bool b, bool c)
{
  TStackTraceProc stackTrace;
  {
    THooks& hooks = Hooks();
    std::lock_guard lock(hooks.Lock);
    stackTrace = hooks.StackTrace;
  }
  return stackTrace ? stackTrace(a, b, c) : std::string();
}
} // namespace Kavlo
