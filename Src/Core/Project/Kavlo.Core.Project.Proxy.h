/*
 * Declares a project that stands in for a root project while keeping a separate set of project
 * objects. Object and file-set members are answered from FProjObjList and the services built on
 * it, script calls are routed to those services by ID, and the remaining IZBProject members go
 * through Forward to the root. The forwarding base is inherited privately, so callers get the root
 * from RootProject and not from the base. State set through a forwarder belongs to the root and is
 * seen by others that use it, whereas the own list stays with the proxy.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Forwarder.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.StringList.h"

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
                      public virtual Platform::IDispatch,
                      private TForwarder<IZBProject>
{
public:
  // The own list starts out new, with nothing copied into it from the root. Being explicit, the
  // constructor keeps a project pointer from turning into a proxy unnoticed.
  explicit TProjectProxy(IZBProjectPtr ARootProject);

  // IDispatch: a name is looked for in the project-object service, then the
  // property-set service, then the file-set service, and calls go to the
  // service that has it.
  Platform::HRESULT GetIDsOfNames(std::span<const std::string> names, std::span<Platform::DISPID> ids) override;
  // Gives dmkUnknown for an ID outside the services' blocks, such as 999 or 4000.
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  // Expects the ID as GetIDsOfNames returned it, block included; the service gets it with the
  // block taken off. An ID of no service gives DISP_E_MEMBERNOTFOUND and leaves result and
  // excepInfo untouched.
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;

  // IZBProjectProxy
  IZBProjectPtr RootProject() override { return ForwardTarget(); }

  // IGetProjectObjListPriv
  IZBProjectObjectListPrvIntfPtr GetProjObjListPriv() override { return FProjObjList; }

  // IZBFileSetService: the index space is the own objects first, then the
  // root project's file sets.
  // The own file sets only.
  IZBFileSetListPtr GetFileSetList() override;
  // An own file set hides a root one of the same name; nullptr when neither side has it.
  IZBFileSetPtr GetFileSetByName(const std::string& name) override;
  // Gives -1 when the name is not found. Root indexes are shifted by the number of own objects, so
  // an index holds only until an own object is added or removed.
  int GetFileSetIndex(const std::string& name) override;
  // nullptr for an own object that is no file set.
  IZBFileSetPtr GetFileSetByIndex(int index) override;

  // Answered by the proxy itself.
  IProjectObjectServicePtr GetProjectObjectService() override { return FProjectObjectService; }
  // A snapshot: the own objects, then the root's that no own object of the
  // same name and category hides.
  IProjectObjectListPtr GetProjectObjectList() override;
  // Not forwarded: the root's service would not work on the run's own list.
  std::shared_ptr<IPropertySetService> GetPropertySetService() override { return FPropertySetService; }
  // A separate object with the IFileSetService interface, unlike GetFileSetAPI, which returns the
  // proxy as an IZBFileSetService.
  std::shared_ptr<IFileSetService> GetFileSetService() override { return FFileSetService; }
  // The proxy itself.
  std::shared_ptr<IZBFileSetService> GetFileSetAPI() override;
  // Counts the references to the proxy, not those to the root project.
  int GetMyRefCount() override;
  // The root project's objects, then the own ones.
  void ResetProjectObjects() override;

  // Forwarded to the root project.
  std::string GetName() override { return Forward(&IZBProject::GetName); }
  // Writes to the root, so the new name is not local to the run and stays after the proxy is gone.
  // The same holds for the other forwarded setters.
  void SetName(const std::string& Value) override { Forward(&IZBProject::SetName, Value); }
  std::string GetFileName() override { return Forward(&IZBProject::GetFileName); }
  void SetFileName(const std::string& Value) override { Forward(&IZBProject::SetFileName, Value); }
  // The flag is kept by the root alone, so GetModified answers the same on the proxy as on the
  // root.
  void SetModified(bool Value) override { Forward(&IZBProject::SetModified, Value); }
  bool GetModified() override { return Forward(&IZBProject::GetModified); }
  void SetIsIncluded(bool Value) override { Forward(&IZBProject::SetIsIncluded, Value); }
  bool GetIsIncluded() override { return Forward(&IZBProject::GetIsIncluded); }
  void SetEditPassword(const std::string& Value) override { Forward(&IZBProject::SetEditPassword, Value); }
  std::string GetEditPassword() override { return Forward(&IZBProject::GetEditPassword); }
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(const std::string& scriptLanguage) override
  {
    // GetProjectGlobalScript is overloaded, so its address alone is ambiguous. The signature given
    // to Forward picks the look-up by language; without it the call does not compile.
    return Forward<IZBProjectGlobalScriptPtr(const std::string&)>(&IZBProject::GetProjectGlobalScript, scriptLanguage);
  }
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(int index) override
  {
    // The int signature picks the overload by index, for the same reason.
    return Forward<IZBProjectGlobalScriptPtr(int)>(&IZBProject::GetProjectGlobalScript, index);
  }
  int GetProjectGlobalScriptCount() override { return Forward(&IZBProject::GetProjectGlobalScriptCount); }
  // The list comes back as a unique_ptr, so the caller owns it and the proxy keeps no reference.
  std::unique_ptr<Platform::TStringList> ValidateProjectIDs() override
  {
    return Forward(&IZBProject::ValidateProjectIDs);
  }
  // Passes on whatever collection the root returns. Action lists have no own layer, so nothing is
  // merged as it is for project objects.
  std::shared_ptr<ITargetCollection> GetActionLists() override { return Forward(&IZBProject::GetActionLists); }
  IVariableNameSpacePtr GetVariables() override { return Forward(&IZBProject::GetVariables); }
  // Runtime-defined variables have no own layer either: both AddRuntimeDefinedVariable overloads
  // hand them to the root, and they are read back from there.
  IVariableNameSpacePtr GetRuntimeDefinedVariables() override
  {
    return Forward(&IZBProject::GetRuntimeDefinedVariables);
  }
  std::string GetProjectAuthor() override { return Forward(&IZBProject::GetProjectAuthor); }
  std::string GetProjectNotes() override { return Forward(&IZBProject::GetProjectNotes); }
  void SetProjectAuthor(const std::string& Value) override { Forward(&IZBProject::SetProjectAuthor, Value); }
  void SetProjectNotes(const std::string& Value) override { Forward(&IZBProject::SetProjectNotes, Value); }
  std::string GetProjectID() override { return Forward(&IZBProject::GetProjectID); }
  void SetProjectID(const std::string& value) override { Forward(&IZBProject::SetProjectID, value); }
  TCryptoAlgorithm GetCryptoAlgorithm() override { return Forward(&IZBProject::GetCryptoAlgorithm); }
  void SetCryptoAlgorithm(TCryptoAlgorithm value) override { Forward(&IZBProject::SetCryptoAlgorithm, value); }
  void ReloadAllCustomActionsFromPackageDefs() override { Forward(&IZBProject::ReloadAllCustomActionsFromPackageDefs); }
  bool GetProjectHasActions() override { return Forward(&IZBProject::GetProjectHasActions); }
  void ResetBuildStatus() override { Forward(&IZBProject::ResetBuildStatus); }
  // Runs on the root with the application instance as the only argument; the own project objects
  // are not handed over.
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateProject(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance) override
  {
    return Forward(&IZBProject::ValidateProject, AApplicationInstance);
  }
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                          const std::vector<std::shared_ptr<IZBAction>>& selectedActions,
                          bool includeChildActions) override
  {
    return Forward(&IZBProject::ValidateSelectedActions, AApplicationInstance, selectedActions, includeChildActions);
  }
  void ResetLocalVariables() override { Forward(&IZBProject::ResetLocalVariables); }
  std::shared_ptr<IProjectDebuggingInfo> ProjectDebuggingInfo() override
  {
    return Forward(&IZBProject::ProjectDebuggingInfo);
  }
  // An action found this way belongs to the root, since the proxy holds no actions of its own.
  std::shared_ptr<IZBAction> FindActionByOriginalID(const std::string& originalID) override
  {
    return Forward(&IZBProject::FindActionByOriginalID, originalID);
  }
  void AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType, const std::string& AFormatString,
                                 const std::string& ADefaultValue, bool makeEnv, bool isMacro,
                                 bool isPersistent) override
  {
    // The full signature selects this overload over the one that takes a variable. The last three
    // arguments are all bool, so a swap would still compile: keep the order makeEnv, isMacro,
    // isPersistent.
    Forward<void(const std::string&, TVariableType, const std::string&, const std::string&, bool, bool, bool)>(
      &IZBProject::AddRuntimeDefinedVariable, AName, AType, AFormatString, ADefaultValue, makeEnv, isMacro,
      isPersistent);
  }
  void AddRuntimeDefinedVariable(const IVariablePtr& variable) override
  {
    // Selects the overload for a ready variable; the root is handed the caller's object itself and
    // not a copy.
    Forward<void(const IVariablePtr&)>(&IZBProject::AddRuntimeDefinedVariable, variable);
  }
  void ProjectInfoGetWatchesList(Platform::TStringList& AList) override
  {
    // AList is the caller's object, taken by non-const reference. The root has to be given that
    // same object, because anything written to a copy would be lost.
    Forward(&IZBProject::ProjectInfoGetWatchesList, AList);
  }
  void ProjectInfoSetWatchesList(const Platform::TStringList& AList) override
  {
    Forward(&IZBProject::ProjectInfoSetWatchesList, AList);
  }
  // The name space is the caller's choice here and in the save and load calls below; the proxy
  // does not put GetVariables() in its place.
  void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override
  {
    Forward(&IZBProject::ProjectInfoUpdatePersistentVariables, variableNameSpace);
  }
  void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override
  {
    Forward(&IZBProject::ProjectInfoSavePersistentVariables, variableNameSpace);
  }
  void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override
  {
    Forward(&IZBProject::ProjectInfoLoadPersistentVariables, variableNameSpace);
  }
  void ProjectInfoSetCollapsedNodeStates(const Platform::TStringList& AList) override
  {
    Forward(&IZBProject::ProjectInfoSetCollapsedNodeStates, AList);
  }
  void ProjectInfoGetCollapsedNodeStates(Platform::TStringList& AList) override
  {
    Forward(&IZBProject::ProjectInfoGetCollapsedNodeStates, AList);
  }
  // Three strings follow one another, so a mix-up would compile: the order is action ID, value
  // name, value. ProjectInfoActionRetrieveValue takes the first two in the same order.
  void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                     const std::string& AValue) override
  {
    Forward(&IZBProject::ProjectInfoActionPersistValue, AActionID, AValueName, AValue);
  }
  std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) override
  {
    return Forward(&IZBProject::ProjectInfoActionRetrieveValue, AActionID, AValueName);
  }
  void ProjectInfoActionClearPersistValues(const std::string& AActionID) override
  {
    Forward(&IZBProject::ProjectInfoActionClearPersistValues, AActionID);
  }
  // Works like the action values but is keyed by the property set's name. The proxy does not check
  // whether that name belongs to an own or a root property set.
  void ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                          const std::string& AValue) override
  {
    Forward(&IZBProject::ProjectInfoPropertySetPersistValue, APropSetName, AValueName, AValue);
  }
  std::string ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                  const std::string& AValueName) override
  {
    // Returned just as the root gives it; the proxy puts in no default for a value that was not
    // stored.
    return Forward(&IZBProject::ProjectInfoPropertySetRetrieveValue, APropSetName, AValueName);
  }
  void ProjectInfoPropertySetClearValues(const std::string& APropSetName) override
  {
    Forward(&IZBProject::ProjectInfoPropertySetClearValues, APropSetName);
  }
  // Answered by the root without a look at FProjObjList, so registering an own property set does
  // not by itself make this true.
  bool ProjectInfoPropertySetSectionExists(const std::string& APropSetName) override
  {
    return Forward(&IZBProject::ProjectInfoPropertySetSectionExists, APropSetName);
  }
  // ANamesSL is the caller's list and is passed on by reference, as in ProjectInfoGetWatchesList.
  void ProjectInfoPropertySetGetNames(const std::string& APropSetName, Platform::TStringList& ANamesSL) override
  {
    Forward(&IZBProject::ProjectInfoPropertySetGetNames, APropSetName, ANamesSL);
  }
  void ProjectInfoApplyProjectProperties(double ALastBuildStart, double ALastBuildRun, bool ALastBuildState,
                                         const std::string& ALastBuildID) override
  {
    // ALastBuildStart and ALastBuildRun are both double, so the compiler would not notice if they
    // were swapped.
    Forward(&IZBProject::ProjectInfoApplyProjectProperties, ALastBuildStart, ALastBuildRun, ALastBuildState,
            ALastBuildID);
  }
  // Values persisted through the proxy were forwarded at once, so the proxy has nothing of its own
  // to write first.
  void SaveProjectInfo() override { Forward(&IZBProject::SaveProjectInfo); }
  void LoadProjectInfo(bool AttemptToUpgrade) override { Forward(&IZBProject::LoadProjectInfo, AttemptToUpgrade); }
  std::string GetProjectInfoFilename() override { return Forward(&IZBProject::GetProjectInfoFilename); }
  bool GetProjectInfoModified() override { return Forward(&IZBProject::GetProjectInfoModified); }

private:
  // The services' script objects, in look-up order; a member's ID is its
  // number in its service plus (position + 1) * ServiceIDBlock.
  static constexpr Platform::DISPID ServiceIDBlock = 1000;
  // Builds the vector anew on each call. The name search and ServiceOf both take their positions
  // from it, which keeps added and removed blocks in step.
  std::vector<std::shared_ptr<Platform::IDispatch>> ServiceDispatches() const;
  // The service of a member's ID and the member's ID in it; nullptr when none.
  std::shared_ptr<Platform::IDispatch> ServiceOf(Platform::DISPID member, Platform::DISPID& serviceMember) const;

  // The run's own objects. All three services were given this same list, so it must not be
  // replaced after construction: they would go on with the former one.
  IZBProjectObjectListPrvIntfPtr FProjObjList;
  // Also handed to the file-set service, so it must not be replaced on its own either.
  IProjectObjectServicePtr FProjectObjectService;
  // Members are destroyed in reverse order of declaration, so the three services let go of their
  // pointers before FProjObjList does.
  std::shared_ptr<IFileSetService> FFileSetService;
  std::shared_ptr<IPropertySetService> FPropertySetService;
};

} // namespace Kavlo
