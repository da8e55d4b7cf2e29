/*
 * Keeps the process-wide logger in an atomic shared pointer, so a caller's logger stays alive even
 * while SetLog installs another.
 */
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.Diagnostics.h"

#include <atomic>

namespace Kavlo {

namespace {

std::atomic<ILoggerPtr>& LogSlot()
{
  static std::atomic<ILoggerPtr> slot{std::make_shared<TNullLogger>()};
  return slot;
}

} // namespace

ILoggerPtr TDiagnostics::Log()
{
  return LogSlot().load();
}

void TDiagnostics::SetLog(ILoggerPtr logger)
{
  LogSlot().store(logger ? std::move(logger) : std::make_shared<TNullLogger>());
}

} // namespace Kavlo
