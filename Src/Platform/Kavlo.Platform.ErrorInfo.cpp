/*
 * Keeps one optional error record per thread and hands it out once.
 */
#include "Platform/Kavlo.Platform.ErrorInfo.h"

namespace Kavlo::Platform {

namespace {

thread_local std::optional<TErrorInfo> ThreadErrorInfo;

} // namespace

void SetErrorInfo(const TErrorInfo& info)
{
  ThreadErrorInfo = info;
}

std::optional<TErrorInfo> GetErrorInfo()
{
  std::optional<TErrorInfo> info = std::move(ThreadErrorInfo);
  // A moved-from optional still holds a value, so without the reset the next read would return a
  // hollow record.
  ThreadErrorInfo.reset();
  return info;
}

void ClearErrorInfo()
{
  ThreadErrorInfo.reset();
}

} // namespace Kavlo::Platform
