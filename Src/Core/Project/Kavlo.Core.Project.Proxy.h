#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Dispatch.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

// The project an asynchronous run works on: every project operation goes to
// the root project, except the project objects, which the run registers in
// a list of its own. Look-ups see the own objects first, then the root's.
// Scripts call the members of its project-object, property-set and file-set
// services on the proxy itself.
// Used by the one run thread it was made for; it adds no lock.
class TProjectProxy : public TSerializableObject,
                      public virtual IZBProject,
                      public virtual IZBProjectProxy,
                      public virtual IZBFileSetService,
                      public virtual IGetProjectObjListPriv,
                      public virtual Platform::IDispatch
{
public:
  explicit TProjectProxy(IZBProjectPtr ARootProject);
  ~TProjectProxy() override;

  // IDispatch: a name is looked for in the project-object service, then the
  // property-set service, then the file-set service, and calls go to the
  // service that has it.
  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

  // IZBProjectProxy
  IZBProjectPtr RootProject() override { return FProject; }

  // IGetProjectObjListPriv
  IZBProjectObjectListPrvIntfPtr GetProjObjListPriv() override { return FProjObjList; }

  // IZBFileSetService: the index space is the own objects first, then the
  // root project's file sets.
  // The own file sets only.
  IZBFileSetListPtr GetFileSetList() override;
  IZBFileSetPtr GetFileSetByName(const std::string& name) override;
  int GetFileSetIndex(const std::string& name) override;
  // nullptr for an own object that is no file set.
  IZBFileSetPtr GetFileSetByIndex(int index) override;

  // Answered by the proxy itself.
  IProjectObjectServicePtr GetProjectObjectService() override { return FProjectObjectService; }
  // A snapshot: the own objects, then the root's that no own object of the
  // same name and category hides.
  IProjectObjectListPtr GetProjectObjectList() override;
  std::shared_ptr<IPropertySetService> GetPropertySetService() override { return FPropertySetService; }
  std::shared_ptr<IFileSetService> GetFileSetService() override { return FFileSetService; }
  // The proxy itself.
  std::shared_ptr<IZBFileSetService> GetFileSetAPI() override;
  int GetMyRefCount() override;
  // The root project's objects, then the own ones.
  void ResetProjectObjects() override;

  // Forwarded to the root project.
  std::string GetName() override;
  void SetName(const std::string& Value) override;
  std::string GetFileName() override;
  void SetFileName(const std::string& Value) override;
  void SetModified(bool Value) override;
  bool GetModified() override;
  void SetIsIncluded(bool Value) override;
  bool GetIsIncluded() override;
  void SetEditPassword(const std::string& Value) override;
  std::string GetEditPassword() override;
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(const std::string& scriptLanguage) override;
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(int index) override;
  int GetProjectGlobalScriptCount() override;
  std::unique_ptr<Platform::TStringList> ValidateProjectIDs() override;
  std::shared_ptr<ITargetCollection> GetActionLists() override;
  IVariableNameSpacePtr GetVariables() override;
  IVariableNameSpacePtr GetRuntimeDefinedVariables() override;
  std::string GetProjectAuthor() override;
  std::string GetProjectNotes() override;
  void SetProjectAuthor(const std::string& Value) override;
  void SetProjectNotes(const std::string& Value) override;
  std::string GetProjectID() override;
  void SetProjectID(const std::string& value) override;
  TCryptoAlgorithm GetCryptoAlgorithm() override;
  void SetCryptoAlgorithm(TCryptoAlgorithm value) override;
  void ReloadAllCustomActionsFromPackageDefs() override;
  bool GetProjectHasActions() override;
  void ResetBuildStatus() override;
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateProject(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance) override;
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                          const std::vector<std::shared_ptr<IZBAction>>& selectedActions,
                          bool includeChildActions) override;
  void ResetLocalVariables() override;
  std::shared_ptr<IProjectDebuggingInfo> ProjectDebuggingInfo() override;
  std::shared_ptr<IZBAction> FindActionByOriginalID(const std::string& originalID) override;
  void AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType, const std::string& AFormatString,
                                 const std::string& ADefaultValue, bool makeEnv, bool isMacro,
                                 bool isPersistent) override;
  void AddRuntimeDefinedVariable(const IVariablePtr& variable) override;
  void ProjectInfoGetWatchesList(Platform::TStringList& AList) override;
  void ProjectInfoSetWatchesList(const Platform::TStringList& AList) override;
  void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ProjectInfoSetCollapsedNodeStates(const Platform::TStringList& AList) override;
  void ProjectInfoGetCollapsedNodeStates(Platform::TStringList& AList) override;
  void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                     const std::string& AValue) override;
  std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) override;
  void ProjectInfoActionClearPersistValues(const std::string& AActionID) override;
  void ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                          const std::string& AValue) override;
  std::string ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                  const std::string& AValueName) override;
  void ProjectInfoPropertySetClearValues(const std::string& APropSetName) override;
  bool ProjectInfoPropertySetSectionExists(const std::string& APropSetName) override;
  void ProjectInfoPropertySetGetNames(const std::string& APropSetName, Platform::TStringList& ANamesSL) override;
  void ProjectInfoApplyProjectProperties(double ALastBuildStart, double ALastBuildRun, bool ALastBuildState,
                                         const std::string& ALastBuildID) override;
  void SaveProjectInfo() override;
  void LoadProjectInfo(bool AttemptToUpgrade) override;
  std::string GetProjectInfoFilename() override;

private:
  // The services' script objects, in look-up order; a member's ID is its
  // number in its service plus (position + 1) * ServiceIDBlock.
  static constexpr Platform::DISPID ServiceIDBlock = 1000;
  std::vector<std::shared_ptr<Platform::IDispatch>> ServiceDispatches() const;
  // The service of a member's ID and the member's ID in it; nullptr when none.
  std::shared_ptr<Platform::IDispatch> ServiceOf(Platform::DISPID member, Platform::DISPID& serviceMember) const;

  IZBProjectPtr FProject;
  IProjectObjectServicePtr FProjectObjectService;
  std::shared_ptr<IPropertySetService> FPropertySetService;
  std::shared_ptr<IFileSetService> FFileSetService;
  IZBProjectObjectListPrvIntfPtr FProjObjList;
};

} // namespace Kavlo
