#pragma once

// One run of a project from the command line, start to end.
namespace Kavlo::Runner {

class TConsole;
struct TRunRequest;

// Runs the request's project as a host does: loads it, sets the variables,
// runs what it selects through a project runner while its messages are
// printed, waits for the log archive, exports the log, names the archive
// and prints the result line. The engine must be started (InitCore). Returns the exit
// code: 0 the run succeeded, 1 it failed (or its log could not be
// exported), 128 + the signal's number when SIGINT or SIGTERM stopped it.
// A second such signal ends the process with 128 + its number once the
// archive holds the run's records and its end. Raises EBadInput for bad
// input found before the run.
int RunProject(const TRunRequest& request, TConsole& console);

} // namespace Kavlo::Runner
