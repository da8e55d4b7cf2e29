/*
 * Brings the engine's error reports to the console as lines stamped with the current time. One
 * callback is registered globally and one on the watched channel, and both capture this, so the
 * destructor detaches them before the members go. Both pass the text through ReportLines first.
 */
#include "Runner/Kavlo.Runner.EngineReports.h"

#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Runner/Kavlo.Runner.Console.h"

#include <string_view>

namespace Kavlo::Runner {

TEngineReports::TEngineReports(TConsole& console) : FConsole(console)
{
  // The trailing this identifies the registration for the destructor.
  AssignGlobalErrorReportingProcedure(
    [this](const std::string& report) { PrintNow(FConsole, TStatusTag::Warning, ReportLines(report)); }, this);
}

TEngineReports::~TEngineReports()
{
  if (FChannel)
    FChannel->SetOnError(nullptr);
  RemoveGlobalErrorReportingProcedure(this);
}

void TEngineReports::Watch(const IMessageChannelPtr& channel)
{
  // The previous channel loses its callback first, so one channel at most reports here; a null
  // channel just ends the watching.
  if (FChannel)
    FChannel->SetOnError(nullptr);
  FChannel = channel;
  if (FChannel)
    FChannel->SetOnError([this](const std::string& error) {
      PrintNow(FConsole, TStatusTag::Error, "A record of the run was not handled: " + ReportLines(error));
    });
}

// For example, "a \r\n\r\nb" becomes "a\nb"; blanks at the start of a line stay.
std::string ReportLines(const std::string& report)
{
  std::string lines;
  std::string_view rest = report;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.remove_suffix(1);
    if (line.empty())
      continue;
    if (!lines.empty())
      lines += '\n';
    lines += line;
  }
  return lines;
}

} // namespace Kavlo::Runner
