#include "Runner/Kavlo.Runner.Project.h"

#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Runner/Kavlo.Runner.Options.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Kavlo::Runner {

namespace {

// Raises EBadInput unless the file can be opened for reading.
void CheckReadable(const std::string& file)
{
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status))
    throw EBadInput("cannot read the project file '" + file + "': no such file");
  if (std::filesystem::is_directory(status))
    throw EBadInput("cannot read the project file '" + file + "': it is a folder");
  std::ifstream stream(file, std::ios::binary);
  if (!stream)
    throw EBadInput("cannot read the project file '" + file + "': " + std::strerror(errno));
}

// An action ID as the project file writes it: upper case, in braces.
std::string CanonicalActionID(const std::string& id)
{
  std::string canonical = Platform::Utf8UpperCase(id);
  if (!canonical.starts_with('{'))
    canonical = "{" + canonical + "}";
  return canonical;
}

// The action with this ID (or original ID) and its list; false when no
// list holds it.
bool FindAction(const ITargetCollectionPtr& lists, const std::string& id, IZBActionPtr& action, ITargetPtr& list)
{
  for (int index = 0; index < lists->GetCount(); ++index) {
    list = lists->GetListByIndex(index);
    action = list->FindActionByID(id);
    if (!action)
      action = list->FindActionByOriginalID(id);
    if (action)
      return true;
  }
  return false;
}

} // namespace

std::shared_ptr<TZBApplication> OpenProject(const TRunRequest& request)
{
  CheckReadable(request.ProjectFile);
  const std::string file = std::filesystem::absolute(request.ProjectFile).lexically_normal().string();
  auto app = std::make_shared<TZBApplication>(true);
  TProjectLogMode logMode = TProjectLogMode::Load;
  if (request.NoArchive && request.Exports.empty())
    app->SetDisableSaveLogtoArchive(true);
  else if (request.NoArchive)
    logMode = TProjectLogMode::UseTemp;
  try {
    app->LoadProject(file, logMode, nullptr, false, nullptr);
  } catch (const EZBLogInUse&) {
    throw; // not bad input: the run can be repeated once the other one ends
  } catch (const std::exception& error) {
    throw EBadInput("the project '" + request.ProjectFile + "' does not load: " + error.what());
  }
  return app;
}

void SetRunVariables(const IZBProjectPtr& project, const std::vector<TVariableSetting>& settings)
{
  const IVariableNameSpacePtr variables = project->GetVariables();
  for (const TVariableSetting& setting : settings) {
    IVariablePtr variable;
    if (!variables->TryResolveVariable(setting.Name, variable))
      variable = variables->AddVariable(setting.Name, "Runtime Defined", TVariableType::btString, "", setting.Value,
                                        false, false, false, "", "");
    try {
      variable->SetAsString(setting.Value);
    } catch (const std::exception& error) {
      throw EBadInput("cannot set the variable " + setting.Name + ": " + error.what());
    }
  }
}

TRunSelection SelectionOf(const IZBProjectPtr& project, const TRunRequest& request)
{
  const ITargetCollectionPtr lists = project->GetActionLists();
  TRunSelection selection;
  for (const std::string& name : request.ActionLists) {
    const ITargetPtr list = lists->GetListByName(name);
    if (!list)
      throw EBadInput("the project has no action list '" + name + "'");
    selection.ListIDs.push_back(list->GetTargetID());
  }
  for (const std::string& id : request.ActionIDs) {
    IZBActionPtr action;
    ITargetPtr list;
    if (!FindAction(lists, id, action, list) && !FindAction(lists, CanonicalActionID(id), action, list))
      throw EBadInput("the project has no action with the ID '" + id + "'");
    if (selection.ActionsList && selection.ActionsList != list)
      throw EBadInput("the actions to run belong to different action lists ('" +
                      selection.ActionsList->GetListName() + "' and '" + list->GetListName() + "')");
    selection.ActionsList = list;
    selection.Actions.push_back(action);
  }
  return selection;
}

} // namespace Kavlo::Runner
