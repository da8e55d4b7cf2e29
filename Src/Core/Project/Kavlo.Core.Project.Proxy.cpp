#include "Core/Project/Kavlo.Core.Project.Proxy.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

using Platform::TStringList;

TProjectProxy::TProjectProxy(IZBProjectPtr ARootProject) : FProject(std::move(ARootProject))
{
  const auto list = std::make_shared<TZBProjectObjectList>();
  FProjObjList = list;
  FProjectObjectService = std::make_shared<TZBProjectObjectServiceImpl>(list, FProject);
  FPropertySetService = std::make_shared<TZBPropertySetServiceImpl>(list, FProject);
  FFileSetService = std::make_shared<TZBFileSetServiceImpl>(list, FProject, FProjectObjectService);
}

TProjectProxy::~TProjectProxy()
{
  FPropertySetService.reset();
  FFileSetService.reset();
  FProjectObjectService.reset();
  FProject.reset();
  FProjObjList.reset();
}

std::vector<std::shared_ptr<Platform::IDispatch>> TProjectProxy::ServiceDispatches() const
{
  return {Supports<Platform::IDispatch>(FProjectObjectService), Supports<Platform::IDispatch>(FPropertySetService),
          Supports<Platform::IDispatch>(FFileSetService)};
}

std::shared_ptr<Platform::IDispatch> TProjectProxy::ServiceOf(Platform::DISPID member,
                                                              Platform::DISPID& serviceMember) const
{
  const std::vector<std::shared_ptr<Platform::IDispatch>> services = ServiceDispatches();
  const Platform::DISPID position = member / ServiceIDBlock - 1;
  if (member < 0 || position < 0 || position >= static_cast<Platform::DISPID>(services.size()))
    return nullptr;
  serviceMember = member % ServiceIDBlock;
  return services[static_cast<std::size_t>(position)];
}

Platform::HRESULT TProjectProxy::GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids)
{
  Platform::HRESULT code = Platform::DISP_E_UNKNOWNNAME;
  Platform::DISPID block = ServiceIDBlock;
  for (const std::shared_ptr<Platform::IDispatch>& service : ServiceDispatches()) {
    code = service->GetIDsOfNames(names, ids);
    if (Platform::Succeeded(code)) {
      ids[0] += block;
      return code;
    }
    block += ServiceIDBlock;
  }
  return code;
}

Platform::TDispMemberKind TProjectProxy::GetMemberKind(Platform::DISPID member)
{
  Platform::DISPID serviceMember = Platform::DISPID_UNKNOWN;
  const std::shared_ptr<Platform::IDispatch> service = ServiceOf(member, serviceMember);
  return service ? service->GetMemberKind(serviceMember) : Platform::TDispMemberKind::dmkUnknown;
}

Platform::HRESULT TProjectProxy::Invoke(Platform::DISPID member, Platform::TDispatchFlags flags,
                                        Platform::TDispParams& params, Platform::Variant* result,
                                        Platform::TExcepInfo* excepInfo, std::uint32_t* argErr)
{
  Platform::DISPID serviceMember = Platform::DISPID_UNKNOWN;
  const std::shared_ptr<Platform::IDispatch> service = ServiceOf(member, serviceMember);
  return service ? service->Invoke(serviceMember, flags, params, result, excepInfo, argErr)
                 : Platform::DISP_E_MEMBERNOTFOUND;
}

IProjectObjectListPtr TProjectProxy::GetProjectObjectList()
{
  const auto merged = std::make_shared<TZBProjectObjectList>();
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  for (int index = 0; index < own->Get_Count(); ++index)
    merged->AddObject(own->ProjectObjects(index));
  if (FProject)
    if (const IProjectObjectListPtr root = FProject->GetProjectObjectList())
      for (int index = 0; index < root->Get_Count(); ++index) {
        const IProjectObjectPtr object = root->ProjectObjects(index);
        if (!merged->GetObjectByName(object->Get_Name(), object->Get_Category()))
          merged->AddObject(object);
      }
  return merged;
}

std::shared_ptr<IZBFileSetService> TProjectProxy::GetFileSetAPI()
{
  return AsInterface<IZBFileSetService>();
}

namespace {

const char* const FileSetCategory = "FileSetObject";

std::shared_ptr<IZBFileSetService> RootFileSets(const IZBProjectPtr& root)
{
  return root ? root->GetFileSetAPI() : nullptr;
}

} // namespace

IZBFileSetListPtr TProjectProxy::GetFileSetList()
{
  const auto result = std::make_shared<TZBFileSetList>();
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  for (int index = 0; index < own->Get_Count(); ++index) {
    const IProjectObjectPtr object = own->ProjectObjects(index);
    if (Platform::SameName(object->Get_Category(), FileSetCategory))
      if (const auto fileSet = std::dynamic_pointer_cast<IZBFileSet>(object))
        result->AddFileSet(fileSet);
  }
  return result;
}

IZBFileSetPtr TProjectProxy::GetFileSetByName(const std::string& name)
{
  if (const auto own = std::dynamic_pointer_cast<IZBFileSet>(FProjObjList->GetObjectByName(name, FileSetCategory)))
    return own;
  const auto root = RootFileSets(FProject);
  return root ? root->GetFileSetByName(name) : nullptr;
}

int TProjectProxy::GetFileSetIndex(const std::string& name)
{
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  const int ownCount = own->Get_Count();
  for (int index = 0; index < ownCount; ++index) {
    const IProjectObjectPtr object = own->ProjectObjects(index);
    if (Platform::SameName(object->Get_Name(), name) && std::dynamic_pointer_cast<IZBFileSet>(object))
      return index;
  }
  const auto root = RootFileSets(FProject);
  const int rootIndex = root ? root->GetFileSetIndex(name) : -1;
  return rootIndex < 0 ? -1 : rootIndex + ownCount;
}

IZBFileSetPtr TProjectProxy::GetFileSetByIndex(int index)
{
  const auto own = InterfaceCast<IProjectObjectList>(FProjObjList);
  const int ownCount = own->Get_Count();
  if (index >= 0 && index < ownCount)
    return std::dynamic_pointer_cast<IZBFileSet>(own->ProjectObjects(index));
  const auto root = RootFileSets(FProject);
  return root ? root->GetFileSetByIndex(index - ownCount) : nullptr;
}

int TProjectProxy::GetMyRefCount()
{
  return static_cast<int>(GetRefCount());
}

void TProjectProxy::ResetProjectObjects()
{
  FProject->ResetProjectObjects();
  FProjObjList->ResetObjects();
}

std::string TProjectProxy::GetName()
{
  return FProject->GetName();
}

void TProjectProxy::SetName(const std::string& Value)
{
  FProject->SetName(Value);
}

std::string TProjectProxy::GetFileName()
{
  return FProject->GetFileName();
}

void TProjectProxy::SetFileName(const std::string& Value)
{
  FProject->SetFileName(Value);
}

void TProjectProxy::SetModified(bool Value)
{
  FProject->SetModified(Value);
}

bool TProjectProxy::GetModified()
{
  return FProject->GetModified();
}

void TProjectProxy::SetIsIncluded(bool Value)
{
  FProject->SetIsIncluded(Value);
}

bool TProjectProxy::GetIsIncluded()
{
  return FProject->GetIsIncluded();
}

void TProjectProxy::SetEditPassword(const std::string& Value)
{
  FProject->SetEditPassword(Value);
}

std::string TProjectProxy::GetEditPassword()
{
  return FProject->GetEditPassword();
}

IZBProjectGlobalScriptPtr TProjectProxy::GetProjectGlobalScript(const std::string& scriptLanguage)
{
  return FProject->GetProjectGlobalScript(scriptLanguage);
}

IZBProjectGlobalScriptPtr TProjectProxy::GetProjectGlobalScript(int index)
{
  return FProject->GetProjectGlobalScript(index);
}

int TProjectProxy::GetProjectGlobalScriptCount()
{
  return FProject->GetProjectGlobalScriptCount();
}

std::unique_ptr<TStringList> TProjectProxy::ValidateProjectIDs()
{
  return FProject->ValidateProjectIDs();
}

std::shared_ptr<ITargetCollection> TProjectProxy::GetActionLists()
{
  return FProject->GetActionLists();
}

IVariableNameSpacePtr TProjectProxy::GetVariables()
{
  return FProject->GetVariables();
}

IVariableNameSpacePtr TProjectProxy::GetRuntimeDefinedVariables()
{
  return FProject->GetRuntimeDefinedVariables();
}

std::string TProjectProxy::GetProjectAuthor()
{
  return FProject->GetProjectAuthor();
}

std::string TProjectProxy::GetProjectNotes()
{
  return FProject->GetProjectNotes();
}

void TProjectProxy::SetProjectAuthor(const std::string& Value)
{
  FProject->SetProjectAuthor(Value);
}

void TProjectProxy::SetProjectNotes(const std::string& Value)
{
  FProject->SetProjectNotes(Value);
}

std::string TProjectProxy::GetProjectID()
{
  return FProject->GetProjectID();
}

void TProjectProxy::SetProjectID(const std::string& value)
{
  FProject->SetProjectID(value);
}

TCryptoAlgorithm TProjectProxy::GetCryptoAlgorithm()
{
  return FProject->GetCryptoAlgorithm();
}

void TProjectProxy::SetCryptoAlgorithm(TCryptoAlgorithm value)
{
  FProject->SetCryptoAlgorithm(value);
}

void TProjectProxy::ReloadAllCustomActionsFromPackageDefs()
{
  FProject->ReloadAllCustomActionsFromPackageDefs();
}

bool TProjectProxy::GetProjectHasActions()
{
  return FProject->GetProjectHasActions();
}

void TProjectProxy::ResetBuildStatus()
{
  FProject->ResetBuildStatus();
}

std::shared_ptr<IZBActionValidateErrorList>
TProjectProxy::ValidateProject(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance)
{
  return FProject->ValidateProject(AApplicationInstance);
}

std::shared_ptr<IZBActionValidateErrorList>
TProjectProxy::ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                                       const std::vector<std::shared_ptr<IZBAction>>& selectedActions,
                                       bool includeChildActions)
{
  return FProject->ValidateSelectedActions(AApplicationInstance, selectedActions, includeChildActions);
}

void TProjectProxy::ResetLocalVariables()
{
  FProject->ResetLocalVariables();
}

std::shared_ptr<IProjectDebuggingInfo> TProjectProxy::ProjectDebuggingInfo()
{
  return FProject->ProjectDebuggingInfo();
}

std::shared_ptr<IZBAction> TProjectProxy::FindActionByOriginalID(const std::string& originalID)
{
  return FProject->FindActionByOriginalID(originalID);
}

void TProjectProxy::AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType,
                                              const std::string& AFormatString, const std::string& ADefaultValue,
                                              bool makeEnv, bool isMacro, bool isPersistent)
{
  FProject->AddRuntimeDefinedVariable(AName, AType, AFormatString, ADefaultValue, makeEnv, isMacro, isPersistent);
}

void TProjectProxy::AddRuntimeDefinedVariable(const IVariablePtr& variable)
{
  FProject->AddRuntimeDefinedVariable(variable);
}

void TProjectProxy::ProjectInfoGetWatchesList(TStringList& AList)
{
  FProject->ProjectInfoGetWatchesList(AList);
}

void TProjectProxy::ProjectInfoSetWatchesList(const TStringList& AList)
{
  FProject->ProjectInfoSetWatchesList(AList);
}

void TProjectProxy::ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  FProject->ProjectInfoUpdatePersistentVariables(variableNameSpace);
}

void TProjectProxy::ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  FProject->ProjectInfoSavePersistentVariables(variableNameSpace);
}

void TProjectProxy::ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  FProject->ProjectInfoLoadPersistentVariables(variableNameSpace);
}

void TProjectProxy::ProjectInfoSetCollapsedNodeStates(const TStringList& AList)
{
  FProject->ProjectInfoSetCollapsedNodeStates(AList);
}

void TProjectProxy::ProjectInfoGetCollapsedNodeStates(TStringList& AList)
{
  FProject->ProjectInfoGetCollapsedNodeStates(AList);
}

void TProjectProxy::ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                                  const std::string& AValue)
{
  FProject->ProjectInfoActionPersistValue(AActionID, AValueName, AValue);
}

std::string TProjectProxy::ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName)
{
  return FProject->ProjectInfoActionRetrieveValue(AActionID, AValueName);
}

void TProjectProxy::ProjectInfoActionClearPersistValues(const std::string& AActionID)
{
  FProject->ProjectInfoActionClearPersistValues(AActionID);
}

void TProjectProxy::ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                                       const std::string& AValue)
{
  FProject->ProjectInfoPropertySetPersistValue(APropSetName, AValueName, AValue);
}

std::string TProjectProxy::ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                               const std::string& AValueName)
{
  return FProject->ProjectInfoPropertySetRetrieveValue(APropSetName, AValueName);
}

void TProjectProxy::ProjectInfoPropertySetClearValues(const std::string& APropSetName)
{
  FProject->ProjectInfoPropertySetClearValues(APropSetName);
}

bool TProjectProxy::ProjectInfoPropertySetSectionExists(const std::string& APropSetName)
{
  return FProject->ProjectInfoPropertySetSectionExists(APropSetName);
}

void TProjectProxy::ProjectInfoPropertySetGetNames(const std::string& APropSetName, TStringList& ANamesSL)
{
  FProject->ProjectInfoPropertySetGetNames(APropSetName, ANamesSL);
}

void TProjectProxy::ProjectInfoApplyProjectProperties(double ALastBuildStart, double ALastBuildRun,
                                                      bool ALastBuildState, const std::string& ALastBuildID)
{
  FProject->ProjectInfoApplyProjectProperties(ALastBuildStart, ALastBuildRun, ALastBuildState, ALastBuildID);
}

void TProjectProxy::SaveProjectInfo()
{
  FProject->SaveProjectInfo();
}

void TProjectProxy::LoadProjectInfo(bool AttemptToUpgrade)
{
  FProject->LoadProjectInfo(AttemptToUpgrade);
}

std::string TProjectProxy::GetProjectInfoFilename()
{
  return FProject->GetProjectInfoFilename();
}

} // namespace Kavlo
