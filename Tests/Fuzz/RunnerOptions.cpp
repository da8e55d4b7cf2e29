// kavlo-run's command lines (one argument a line) read into run requests:
// bad input is one EBadInput with a one-line message, and every request
// read holds what the runner relies on.
#include "Fuzz/FuzzSupport.h"
#include "Runner/Kavlo.Runner.Options.h"

#include <string>
#include <vector>

using namespace Kavlo::Runner;

namespace {

void CheckRequest(const TRunRequest& request)
{
  using Kavlo::Fuzzing::Check;
  if (request.ShowUsage)
    return;
  Check(!request.ProjectFile.empty(), "a request without a project file");
  Check(request.ActionLists.empty() || request.ActionIDs.empty(), "lists and actions together");
  for (const TVariableSetting& setting : request.Variables)
    Check(!setting.Name.empty() && setting.Name.find('=') == std::string::npos, "a bad variable name", setting.Name);
  for (const TLogExportRequest& exportRequest : request.Exports) {
    const std::size_t dot = exportRequest.FileName.rfind('.');
    Check(dot != std::string::npos, "an export without an extension", exportRequest.FileName);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  try {
    CheckRequest(ReadRunRequest(Kavlo::Fuzzing::ArgumentsOf(Kavlo::Fuzzing::TextOf(data, size))));
  } catch (const EBadInput& error) {
    Kavlo::Fuzzing::Check(!error.Message().empty() && error.Message().find('\n') == std::string::npos,
                          "bad input not named in one line", error.Message());
  }
  return 0;
}
