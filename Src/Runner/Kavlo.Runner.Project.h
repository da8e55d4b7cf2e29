#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo {
class TZBApplication;
class IZBProject;
using IZBProjectPtr = std::shared_ptr<IZBProject>;
} // namespace Kavlo

// The project of a run request, opened and prepared as a host does it.
namespace Kavlo::Runner {

struct TRunRequest;
struct TVariableSetting;

// What a run runs: the action lists by target ID, or selected actions of
// one list (with their children); neither: the project's start list.
struct TRunSelection
{
  std::vector<std::string> ListIDs;
  ITargetPtr ActionsList;
  std::vector<IZBActionPtr> Actions;
};

// A new stand-alone application instance for the request's project, with
// its log not yet open. Raises EBadInput naming the file when it cannot be
// read or is not text (unless it is a compressed project), and naming an
// export whose folder is missing or not writable.
std::shared_ptr<TZBApplication> NewProjectInstance(const TRunRequest& request);

// Loads the request's project into the instance with its log: the project's
// log archive, a temporary log when the run stays out of the archive but
// its log is exported, else none. Raises EBadInput naming the file when it
// does not load or its archive cannot be used.
void OpenProject(TZBApplication& app, const TRunRequest& request);

// Gives the project's variables their defaults; EBadInput naming the file
// when a default does not fit its variable.
void ResetProjectVariables(TZBApplication& app, const TRunRequest& request);

// Gives each named variable the value for the run, taken literally (a
// reference to the variable gives the value as it is): a variable the
// project's namespaces resolve takes it; another name becomes a run-time
// variable of the project (text, in the group "Runtime Defined"). Raises
// EBadInput when a variable refuses the value.
void SetRunVariables(const IZBProjectPtr& project, const std::vector<TVariableSetting>& settings);

// Marks the run as one without a user watching: ISCONSOLE and ISAUTORUN
// True, ISINTERACTIVE False (default and value), which included projects
// take over.
void MarkUnattendedRun(TZBApplication& app);

// Keeps the current values of the project's persistent variables in its
// side file (written only when a value changed). "" when they are kept,
// else what went wrong.
std::string KeepPersistentValues(TZBApplication& app);

// The lists or actions the request names. Raises EBadInput for a name or ID
// the project does not hold and for actions of different lists.
TRunSelection SelectionOf(const IZBProjectPtr& project, const TRunRequest& request);

} // namespace Kavlo::Runner
