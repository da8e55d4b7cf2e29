// The base action's reach into its project: project objects, property
// sets, file sets and the project's encryption.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

IZBProjectPtr TZBAction::GetProject()
{
  return FProject.Data();
}

IProjectObjectServicePtr TZBAction::GetProjectObjectService()
{
  const IZBProjectPtr project = GetProject();
  // An action without a project gets a null service here and in the next two methods, so callers
  // have to test for it.
  return project ? project->GetProjectObjectService() : nullptr;
}

IPropertySetServicePtr TZBAction::GetPropertySetService()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetPropertySetService() : nullptr;
}

IFileSetServicePtr TZBAction::GetFileSetService()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetFileSetService() : nullptr;
}

int TZBAction::GetPropSetID(const std::string& name)
{
  const IPropertySetServicePtr service = GetPropertySetService();
  // The result is an index for GetPropSetValue, and -1 also stands for an action with no property
  // set service.
  return service ? service->GetPropertySetIndex(name) : -1;
}

void TZBAction::GetPropSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue)
{
  const IPropertySetServicePtr service = GetPropertySetService();
  const IPropertySetPtr set = service ? service->GetPropertySetByIndex(VarID) : nullptr;
  // An index can point to another set once the list has changed, so the name is compared again. A
  // missing set or a different name gives Null instead of the wrong set's object.
  VarValue = set && Platform::SameName(set->Get_Name(), VarName) ? set->GetObject() : Platform::Variant::Null();
}

int TZBAction::GetFileSetID(const std::string& name)
{
  // File sets are looked up through the project's file set API, not through the service that
  // GetFileSetService returns.
  const std::shared_ptr<IZBFileSetService> fileSets = FileSetsOfProject();
  return fileSets ? fileSets->GetFileSetIndex(name) : -1;
}

void TZBAction::GetFileSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue)
{
  const std::shared_ptr<IZBFileSetService> fileSets = FileSetsOfProject();
  const IZBFileSetPtr fileSet = fileSets ? fileSets->GetFileSetByIndex(VarID) : nullptr;
  // The name is checked against the index as for property sets, and the file set is handed over as
  // a script object.
  VarValue =
    fileSet && Platform::SameName(fileSet->Get_Name(), VarName) ? ScriptObjectOf(fileSet) : Platform::Variant::Null();
}

std::shared_ptr<IZBFileSetService> TZBAction::FileSetsOfProject()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetFileSetAPI() : nullptr;
}

TCryptoAlgorithm TZBAction::ProjectAlgorithm()
{
  const IZBProjectPtr project = GetProject();
  // Encryption and decryption both ask here at each call. If the project's setting changes in
  // between, decryption is asked for with another algorithm than encryption was.
  return project ? project->GetCryptoAlgorithm() : TCryptoAlgorithm::Blowfish;
}

std::string TZBAction::EncryptString(const std::string& value)
{
  // The empty key selects the form without a key of the caller's own.
  return EncryptStringWithKey(value, {});
}

std::string TZBAction::DecryptString(const std::string& value)
{
  return DecryptStringWithKey(value, {});
}

std::string TZBAction::EncryptStringWithKey(const std::string& value, const std::string& key)
{
  // An empty value stays empty and is not encrypted, so it can still be recognised as unset;
  // DecryptStringWithKey mirrors this.
  if (value.empty())
    return {};
  const TCryptoAlgorithm algorithm = ProjectAlgorithm();
  return key.empty() ? TCryptoUtils::EncryptString(algorithm, value)
                     : TCryptoUtils::EncryptStringWithKey(algorithm, value, key);
}

std::string TZBAction::DecryptStringWithKey(const std::string& value, const std::string& key)
{
  if (value.empty())
    return {};
  const TCryptoAlgorithm algorithm = ProjectAlgorithm();
  return key.empty() ? TCryptoUtils::DecryptString(algorithm, value)
                     : TCryptoUtils::DecryptStringWithKey(algorithm, value, key);
}

} // namespace Kavlo
