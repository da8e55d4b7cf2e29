// The application instance's side files: project information, collapsed
// nodes, breakpoints and the actions' dynamic properties kept beside the
// project file.

#include "Core/Application/Kavlo.Core.Application.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Tree.h"
#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Project/Kavlo.Core.Project.DebuggingInfo.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"

namespace Kavlo {

void TZBApplication::LoadProjectInfo()
{
  // The file name is tested as well as the project, because LoadSideFiles locks that path before
  // it reads.
  if (!FProject || FFileName.empty())
    return;
  // False asks for no upgrade of the project information. The debugging information is read again
  // by the same call.
  LoadSideFiles(false);
}

void TZBApplication::SaveProjectInfo()
{
  if (!FProject || FProject->GetFileName().empty())
    return;
  TZBInstanceLogBuild build;
  // The build figures come from the latest build in the log. With no open log, or none of its
  // builds found, zero times, a true result and an empty ID are stored instead.
  if (FLogFile && FLogFile->GetIsOpen() && FLogFile->GetLatestBuild(build))
    FProject->ProjectInfoApplyProjectProperties(build.StartTime, build.RunTime, build.Result, build.BuildID);
  else
    FProject->ProjectInfoApplyProjectProperties(0, 0, true, "");
  try {
    FProject->SaveProjectInfo();
  } catch (const std::exception& error) {
    throw Exception("Unable to save project information: " + FProject->GetFileName() + " : " + error.what());
  }
}

void TZBApplication::SaveProjectDebuggingInfo()
{
  if (!FProject || FProject->GetFileName().empty())
    return;
  try {
    const std::shared_ptr<IProjectDebuggingInfo> info = FProject->ProjectDebuggingInfo();
    // SaveProject may have given the project a new file name since the load, so the name is handed
    // over before each save.
    info->SetProjectFilename(FProject->GetFileName());
    info->Save();
  } catch (const std::exception& error) {
    throw Exception("Unable to save project debugging information: " + FProject->GetFileName() + " : " + error.what());
  }
}

void TZBApplication::ForEachAction(const std::function<void(const IZBActionPtr&)>& visit)
{
  if (!FProject)
    return;
  const auto lists = FProject->GetActionLists();
  // The collection may be null and a list may lack a root action; both are passed over.
  for (int i = 0; lists && i < lists->GetCount(); ++i)
    if (const IZBActionPtr root = lists->GetListByIndex(i)->GetRootAction())
      Kavlo::ForEachAction(root, visit);
}

void TZBApplication::LoadActionSideStates()
{
  if (!FProject)
    return;
  Platform::TStringList collapsed;
  // Find, used below for each action, searches a sorted list, so the order is set before the list
  // is filled.
  collapsed.SetSorted(true);
  collapsed.SetDuplicates(Platform::TDuplicates::dupIgnore);
  FProject->ProjectInfoGetCollapsedNodeStates(collapsed);
  IActionBreakPointListPtr breakpoints = FProject->ProjectDebuggingInfo()->GetBreakpoints();
  // An empty list is treated like none, which spares a lookup for each action.
  if (breakpoints && breakpoints->GetCount() == 0)
    breakpoints.reset();
  ForEachAction([&](const IZBActionPtr& action) {
    int index = 0;
    // Set on each action visited, so one whose ID is not in the list ends up expanded even if it
    // was collapsed before.
    action->SetNodeCollapsed(collapsed.Count() > 0 && collapsed.Find(action->GetObjectID(), index));
    if (breakpoints)
      if (const IActionBreakPointPtr breakpoint = breakpoints->GetByAction(action))
        action->AssignBreakPoint(breakpoint);
    action->LoadDynamicProperties();
  });
}

void TZBApplication::SaveCollapsedNodeStates()
{
  if (!FProject)
    return;
  Platform::TStringList collapsed;
  collapsed.SetSorted(true);
  collapsed.SetDuplicates(Platform::TDuplicates::dupIgnore);
  // Built afresh from the actions, so the IDs of actions deleted since the load drop out.
  ForEachAction([&](const IZBActionPtr& action) {
    if (action->GetNodeCollapsed())
      collapsed.Add(action->GetObjectID());
  });
  FProject->ProjectInfoSetCollapsedNodeStates(collapsed);
}

void TZBApplication::SaveBreakpoints()
{
  if (!FProject)
    return;
  // The new list replaces the old one in memory; SaveProjectDebuggingInfo has to follow to write
  // it to disk.
  const auto breakpoints = std::make_shared<TActionBreakPointList>();
  ForEachAction([&](const IZBActionPtr& action) {
    if (const IActionBreakPointPtr breakpoint = action->GetBreakPoint())
      breakpoints->Add(breakpoint);
  });
  FProject->ProjectDebuggingInfo()->SetBreakpoints(breakpoints);
}

} // namespace Kavlo
