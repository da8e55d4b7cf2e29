#pragma once

// One run of a project from the command line, start to end.
namespace Kavlo::Runner {

class TConsole;
struct TRunRequest;

// Runs the request's project as a host does: loads it, sets the variables,
// runs what it selects through a project runner while its messages are
// printed, waits for the log archive, exports the log, names the archive
// and prints the result line. The engine must be started (InitCore) and the
// stop signals caught (CatchStopSignals). Returns the exit code: 0 the run
// succeeded, 1 it failed (or its log could not be exported), 128 + the
// signal's number when a stop signal came (before the run, the run is not
// started; during it, it is stopped; after it, the log is still archived and
// exported whole). Raises EBadInput for bad input found before the run.
int RunProject(const TRunRequest& request, TConsole& console);

// Lets the process's end (a second stop signal) wait while a log of the
// engine opens, when its archive is made, upgraded or mended, and not while
// the rest of a project loads. Call once, after InitCore. Never raises.
void HoldEndWhileLogsOpen();

// Prints "Stopping the run" the first time it is called (not once the last
// line is printed): whichever thread acts on the first stop signal first.
void AnnounceStop(TConsole& console);

// What a second stop signal does, on the thread that answers it: says the
// process ends, lets the archive write the records that wait and the run's
// end (a stopped end when the run had not ended) and closes it, removes the
// process's temporary files (an export half written, the temporary log) and
// ends the process with 128 + the signal's number, while the runner's own
// closing work waits. Returns at once, doing nothing, when the runner has
// printed its last line already: the process ends as that line says.
void EndProcessAtOnce(TConsole& console);

} // namespace Kavlo::Runner
