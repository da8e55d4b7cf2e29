#include "Runner/Kavlo.Runner.Project.h"

#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Runner/Kavlo.Runner.Options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <unistd.h>
#include <utility>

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

// How much of a project file is looked at to tell whether it is text.
constexpr std::size_t TextProbeLength = 64 * 1024;

// A byte no text file holds: a control character other than the tab, the
// line and page breaks.
bool IsControlByte(unsigned char byte)
{
  return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7F;
}

// Raises EBadInput when the file starts with bytes no text holds, unless it
// is a compressed project or a UTF-16 text, whose bytes the loader reads.
void CheckIsText(const std::string& file)
{
  std::ifstream stream(file, std::ios::binary);
  std::string head(TextProbeLength, '\0');
  stream.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(stream.gcount()));
  for (const std::string_view binaryForm : {"PK\x03\x04", "\xFF\xFE", "\xFE\xFF"})
    if (head.starts_with(binaryForm))
      return;
  const auto control = std::ranges::find_if(head, [](char c) { return IsControlByte(static_cast<unsigned char>(c)); });
  if (control != head.end())
    throw EBadInput("cannot read the project file '" + file + "': it is not text (byte " +
                    Platform::EscapedByte(static_cast<unsigned char>(*control)) + " at offset " +
                    std::to_string(control - head.begin()) + ")");
}

// Raises EBadInput unless a file can be made in the folder of each export:
// found out before the run, so a run is not wasted on a log it cannot keep.
void CheckExportFolders(const TRunRequest& request)
{
  for (const TLogExportRequest& exportRequest : request.Exports) {
    const std::filesystem::path folder = std::filesystem::absolute(exportRequest.FileName).parent_path();
    const std::string failure =
      "cannot export the log to '" + exportRequest.FileName + "': the folder '" + folder.string() + "' ";
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status))
      throw EBadInput(failure + "does not exist");
    if (!std::filesystem::is_directory(status))
      throw EBadInput(failure + "is no folder");
    std::string probe = (folder / ".kavlo-run-XXXXXX").string();
    const int handle = mkstemp(probe.data());
    if (handle < 0)
      throw EBadInput(failure + "is not writable: " + std::strerror(errno));
    close(handle);
    std::filesystem::remove(probe, error);
  }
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

// The error's message on one line, control characters escaped.
std::string OneLineReason(const std::exception& error)
{
  std::string reason = Platform::PrintableText(error.what());
  for (std::size_t pos = 0; (pos = reason.find_first_of("\r\n", pos)) != std::string::npos;) {
    const std::size_t end = reason.find_first_not_of("\r\n", pos);
    reason.replace(pos, (end == std::string::npos ? reason.size() : end) - pos, " ");
  }
  return reason;
}

// The error of a project that does not load, on one line.
EBadInput DoesNotLoad(const TRunRequest& request, const std::exception& error)
{
  return EBadInput("the project '" + request.ProjectFile + "' does not load: " + OneLineReason(error));
}

} // namespace

std::shared_ptr<TZBApplication> NewProjectInstance(const TRunRequest& request)
{
  CheckReadable(request.ProjectFile);
  CheckIsText(request.ProjectFile);
  CheckExportFolders(request);
  auto app = std::make_shared<TZBApplication>(true);
  if (request.NoArchive && request.Exports.empty())
    app->SetDisableSaveLogtoArchive(true);
  return app;
}

void OpenProject(TZBApplication& app, const TRunRequest& request)
{
  // The file every check above opened: a ".." after a link goes up from the
  // link's target.
  const std::string file = Platform::ExpandFileNameAsOpened(request.ProjectFile);
  const TProjectLogMode logMode =
    request.NoArchive && !request.Exports.empty() ? TProjectLogMode::UseTemp : TProjectLogMode::Load;
  try {
    app.LoadProject(file, logMode, nullptr, false, nullptr);
  } catch (const EZBLogInUse&) {
    throw; // not bad input: the run can be repeated once the other one ends
  } catch (const EZBLogUnusable& error) {
    // The project loaded: its log archive is what is wrong.
    throw EBadInput("the log archive of the project '" + request.ProjectFile +
                    "' cannot be used: " + OneLineReason(error));
  } catch (const std::exception& error) {
    throw DoesNotLoad(request, error);
  }
}

void ResetProjectVariables(TZBApplication& app, const TRunRequest& request)
{
  try {
    app.ResetVariables();
  } catch (const std::exception& error) {
    throw DoesNotLoad(request, error);
  }
}

void SetRunVariables(const IZBProjectPtr& project, const std::vector<TVariableSetting>& settings)
{
  const IVariableNameSpacePtr variables = project->GetVariables();
  for (const TVariableSetting& setting : settings) {
    IVariablePtr variable;
    if (!variables->TryResolveVariable(setting.Name, variable)) {
      // Made for this run only: recorded as the run's own, so that no save
      // writes it (a secret passed here stays out of the project file).
      variable = variables->AddVariable(setting.Name, "Runtime Defined", TVariableType::btString, "", setting.Value,
                                        false, false, false, "", "");
      project->AddRuntimeDefinedVariable(variable->Clone());
    }
    try {
      // Taken as given: a reference to the variable does not expand it again.
      if (TCustomVariable* const keeper = ValueKeeperOf(*variable))
        keeper->SetAsLiteralString(setting.Value);
      else
        variable->SetAsString(setting.Value);
    } catch (const std::exception& error) {
      throw EBadInput("cannot set the variable " + setting.Name + ": " + error.what());
    }
  }
}

void MarkUnattendedRun(TZBApplication& app)
{
  app.SetIsInteractive(false);
  const std::pair<const char*, bool> flags[] = {{"ISCONSOLE", true}, {"ISAUTORUN", true}, {"ISINTERACTIVE", false}};
  for (const auto& [name, on] : flags) {
    app.SetApplicationVariableDefaultValue(name, Platform::BoolToStr(on, true));
    app.SetApplicationVariable(name, Platform::Variant(on));
  }
}

std::string KeepPersistentValues(TZBApplication& app)
{
  const IZBProjectPtr project = app.GetProject();
  try {
    project->ProjectInfoUpdatePersistentVariables(project->GetVariables());
    if (project->GetProjectInfoModified())
      project->SaveProjectInfo();
    return {};
  } catch (const std::exception& error) {
    return "Unable to save project information: " + project->GetFileName() + " : " + OneLineReason(error);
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
      throw EBadInput("the actions to run belong to different action lists ('" + selection.ActionsList->GetListName() +
                      "' and '" + list->GetListName() + "')");
    selection.ActionsList = list;
    selection.Actions.push_back(action);
  }
  return selection;
}

} // namespace Kavlo::Runner
