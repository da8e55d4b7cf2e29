/*
 * Makes a project's objects reachable by name from the root of the expression language.
 * RegisterProjectRootMembers takes the project from a general interface and registers a descriptor
 * for the project itself, for each property set and file set it finds, and for the trigger files.
 * Each registration first asks whether the name is taken, so the order of the steps decides which
 * object gets a disputed name. The project's own descriptor reads the name anew at each request,
 * so it follows a later change.
 */
#include "Core/Project/Kavlo.Core.Project.Descriptor.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.TriggerFiles.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Descriptor.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Descriptor.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

namespace {

// Keeps the member already registered under the name and drops the new descriptor without an
// error.
void RegisterUnlessTaken(IRootDescriptor& root, const std::string& name, const IDescriptorPtr& descriptor)
{
  if (!root.HasMember(name))
    root.RegisterMember(name, descriptor);
}

} // namespace

TProjectDescriptor::TProjectDescriptor(std::shared_ptr<IZBProject> project) : FProject(std::move(project)) {}

std::string TProjectDescriptor::GetObjectTypeName()
{
  return "project";
}

std::vector<std::string> TProjectDescriptor::GetMemberNames()
{
  return {"Name", "Path"};
}

bool TProjectDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  // Cleared first, so that an unknown name ends with a null descriptor and the result false.
  descriptor = nullptr;
  if (Platform::SameName(name, "Name"))
    descriptor = TTextDescriptor::Create(FProject->GetName());
  else if (Platform::SameName(name, "Path"))
    descriptor = TTextDescriptor::Create(Platform::ExtractFilePath(FProject->GetName()));
  return descriptor != nullptr;
}

TDescriptorValue TProjectDescriptor::GetValue()
{
  return TDescriptorValue(FProject->GetName());
}

IInterfacePtr TProjectDescriptor::GetProject()
{
  return FProject;
}

void RegisterProjectRootMembers(const IInterfacePtr& object, IRootDescriptor& root)
{
  // An object that is not a project, or a null one, registers nothing.
  const auto project = std::dynamic_pointer_cast<IZBProject>(object);
  if (!project)
    return;
  // Comes before the sets, so a property set or file set named "QV" cannot take the project's
  // place.
  RegisterUnlessTaken(root, "QV", std::make_shared<TProjectDescriptor>(project));
  // By index: the same order as the unfiltered list, without a list object.
  if (const IPropertySetServicePtr service = project->GetPropertySetService())
    for (int i = 0; const IPropertySetPtr set = service->GetPropertySetByIndex(i); ++i)
      RegisterUnlessTaken(root, set->Get_Name(), std::make_shared<TPropertySetDescriptor>(set));
  // The property sets above end at the first null; here the count sets the end, and a null entry
  // is passed over without stopping the loop.
  if (const std::shared_ptr<IZBFileSetService> service = project->GetFileSetAPI())
    if (const IZBFileSetListPtr sets = service->GetFileSetList())
      for (int i = 0; i < sets->GetCount(); ++i)
        if (const IZBFileSetPtr set = sets->GetFileSet(i))
          RegisterUnlessTaken(root, set->Get_Name(), std::make_shared<TFileSetDescriptor>(set));
  // Comes last, so a property set or file set that is itself named "ZBTriggerFiles" keeps the
  // name.
  RegisterUnlessTaken(root, "ZBTriggerFiles", std::make_shared<TTriggerFilesDescriptor>(TriggerFiles()));
}

} // namespace Kavlo
