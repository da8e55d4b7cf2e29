#pragma once

#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"

#include <string>

// The engine's own reports on the runner's console.
namespace Kavlo::Runner {

class TConsole;

// While it lives, prints what the engine reports outside the run's records:
// each global error report (a damaged log archive set aside, a write of the
// log that failed) as warning lines, and each failure of a handler of the
// watched channel's records as an error line. It installs the engine's
// global error reporting, so one lives at a time. No lock of its own: the
// reports arrive on any thread and the console serialises the lines.
class TEngineReports
{
public:
  explicit TEngineReports(TConsole& console);
  ~TEngineReports();
  TEngineReports(const TEngineReports&) = delete;
  TEngineReports& operator=(const TEngineReports&) = delete;

  // Prints the failures of the channel's record handlers from now on.
  void Watch(const IMessageChannelPtr& channel);

private:
  TConsole& FConsole;
  IMessageChannelPtr FChannel;
};

// The report's lines without the blank ones, each line break a LF.
std::string ReportLines(const std::string& report);

} // namespace Kavlo::Runner
