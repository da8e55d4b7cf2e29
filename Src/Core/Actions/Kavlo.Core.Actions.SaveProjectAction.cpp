/*
 * Saves the project an action runs in, either to its own file or as a copy under an expanded path.
 * Execute first settles on the real project and a target path, reporting a path it cannot use, and
 * only then writes. The writing goes through a replaceable hook or, when that is unset, the writer
 * made for the file name. Results reach the user as status messages, and the return value tells
 * whether the action succeeded.
 */
#include "Core/Actions/Kavlo.Core.Actions.SaveProjectAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.FileNames.h"

namespace Kavlo {

namespace {

// The file the system opens for path, a relative path counting from the
// project's folder; a ".." after a link goes up from the link's target, as
// for a load.
std::string FileToSaveTo(const std::string& path, const std::string& projectFile)
{
  // Joined to path with no separator added, so the folder text has to bring its own. A project
  // that was never saved has no folder, and path then goes on unchanged.
  const std::string folder = Platform::ExtractFilePath(projectFile);
  return Platform::ExpandFileNameAsOpened(TPathUtils::IsPathRooted(path) || folder.empty() ? path : folder + path);
}

bool WriteProject(const IZBProjectPtr& project, const std::string& fileName)
{
  // A hook that is set does the whole job, and its result is final: the standard writer is not
  // tried after it.
  if (const TSaveProjectMethod method = SaveProjectMethod().Get())
    return method(project, fileName);
  return TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, GetDefaultFileEncoding());
}

} // namespace

THostHook<TSaveProjectMethod>& SaveProjectMethod()
{
  // Built on the first call, so other code can set the hook during its own static initialization.
  static THostHook<TSaveProjectMethod> hook;
  return hook;
}

const TClassMeta& TZBSaveProjectAction::ClassMeta()
{
  using A = TZBSaveProjectAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBSaveProjectAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.project.save")
                                    .Field("SaveAs", &A::SaveAs)
                                    .Default(false)
                                    .Field("TargetPath", &A::TargetPath)
                                    .Register();
  return meta;
}

void TZBSaveProjectAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Quenvale IDE", &ClassMeta(), "SAVEPROJECT");
}

bool TZBSaveProjectAction::Execute()
{
  IZBProjectPtr project = GetProject();
  // Proxies can wrap one another, so this repeats until the project is no longer a proxy.
  while (const auto proxy = Supports<IZBProjectProxy>(project))
    project = proxy->RootProject();

  std::string path;
  if (SaveAs) {
    if (!TryExpandExpression("Project Save Path", TargetPath, path, true))
      return false;
    path = FileToSaveTo(path, project->GetFileName());
    // Tested on the expanded path, so an extension that comes from a variable counts, and before
    // the write, so a refused path leaves no file behind.
    const std::string extension = Platform::ExtractFileExt(path);
    if (extension != ".qvp5" && extension != ".qvz5") {
      SendMessage("Error : The project file extension must be either .qvp5 or .qvz5", TStatusTag::Error);
      return false;
    }
  } else {
    path = project->GetFileName();
    if (path.empty()) {
      SendMessage("Error : The project has never been saved, so it has no file name to save to; use Save As",
                  TStatusTag::Error);
      return false;
    }
  }

  bool written = false;
  try {
    written = WriteProject(project, path);
    // A copy leaves the side file alone, and so does a write that reported failure.
    if (written && !SaveAs) {
      // The side file keeps the persistent variables as the run has them now.
      project->ProjectInfoSavePersistentVariables(project->GetVariables());
      project->SaveProjectInfo();
    }
  } catch (const std::exception& e) {
    // Covers the project writer and the side file alike: an exception from either fails the
    // action.
    SendMessage("An error occured saving the project file to " + path + ":", TStatusTag::Error);
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
  // A writer may also return false without raising; there is no reason to show then, only the
  // path.
  if (written)
    SendMessage("Saved project file to " + path, TStatusTag::Success);
  else
    SendMessage("An error occured saving the project file to " + path, TStatusTag::Error);
  return written;
}

std::string TZBSaveProjectAction::GetActionName()
{
  return "Save Quenvale Project";
}

int TZBSaveProjectAction::GetHelpTopicID()
{
  return 5200;
}

std::string TZBSaveProjectAction::GetQuickHelpFilename()
{
  return "SaveProject.html";
}

std::string TZBSaveProjectAction::GetFormattedDescription()
{
  // Shows TargetPath as entered, with its variables unexpanded.
  return SaveAs ? "Save copy of project as " + TargetPath : GetActionName();
}

bool TZBSaveProjectAction::CanRunUnderAsync()
{
  return false;
}

} // namespace Kavlo
