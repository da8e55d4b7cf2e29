/*
 * Holds a whole project in memory as one serializable root, whose scripts, variables, action lists
 * and project objects are reached through IZBProject. TZBProjectGlobalScript is a small leaf of
 * that tree: a language paired with a text, kept in the root's list and asked for by language or
 * by position. Projects come from New, since the constructor is protected, and are passed round as
 * shared pointers. Reading and writing go through ClassMeta, GetChildren, AddChildObject and
 * Loaded, while the ProjectInfo members concern a separate side-file object that the project owns
 * alone.
 */
#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

// Declared ahead because this header holds it only by unique_ptr and reference. A source file that
// creates or destroys the object needs the full type, and the same goes for TProjectDebuggingInfo.
class TZBProjectInfo;
class TProjectDebuggingInfo;
class ITargetCollection;
using ITargetCollectionPtr = std::shared_ptr<ITargetCollection>;

// The persistent class "project.globalscript": the project-wide script of
// one script language.
class TZBProjectGlobalScript : public TSerializableObject, public IZBProjectGlobalScript
{
public:
  // Static, so the class description can be had before an instance exists.
  static const TClassMeta& ClassMeta();

  std::string GetScriptLanguage() override;
  std::string GetScript() override;
  void SetScriptLanguage(const std::string& value) override;
  void SetScript(const std::string& value) override;

private:
  // This is what a lookup by language goes by, so changing it on a script already in a project
  // changes which request finds that script.
  std::string FScriptLanguage;
  std::string FScript;
};

// The persistent class "project": the root of a project's object tree. It
// owns its action lists, variables, global scripts, project objects and
// side-file objects. Its own monitor (FMonitor) guards only the finding and
// creating of global scripts.
class TZBProject : public TSerializableObject, public IZBProject, public IVariableProject, public IGetProjectObjListPriv
{
public:
  // A new project holding one empty main list "Default"; the service
  // container and readers make projects through it.
  static std::shared_ptr<TZBProject> New();
  // Has to be defined where TZBProjectInfo and TProjectDebuggingInfo are complete types. A body
  // written here would not compile, because the unique_ptr members must be able to delete them.
  ~TZBProject() override;

  static const TClassMeta& ClassMeta();
  // Registers the project and its global scripts for serialization and the
  // project as the transient IZBProject.
  static void RegisterTypes();

  // Children leave the tree through proc and come back through AddChildObject. A new kind of child
  // needs handling in both, or it is lost between saving and loading.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  // The persisted form of the algorithm: 1 for AES256, else 0. Setting it
  // (as readers do) leaves the stored password as it is.
  int GetCryptoLevel();
  // Meant for readers, whose encrypted password already matches the level they load. Going through
  // SetCryptoAlgorithm instead would encrypt a loaded password a second time.
  void SetCryptoLevel(int value);
  bool GetCryptoLevelStored();
  std::string GetEncryptedEditPassword();
  // Takes text that is already encrypted, whereas SetEditPassword takes it plain. The two are not
  // interchangeable, although both are strings.
  void SetEncryptedEditPassword(const std::string& value);

  // IZBProject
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
  // Finding and creating form one step under FMonitor, so two threads that ask for the same new
  // language do not each add a script.
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(const std::string& scriptLanguage) override;
  // Goes by position, so it belongs with GetProjectGlobalScriptCount. A request by language may
  // add a script and raise that count between two calls.
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(int index) override;
  int GetProjectGlobalScriptCount() override;
  // The caller owns the returned list.
  std::unique_ptr<Platform::TStringList> ValidateProjectIDs() override;
  ITargetCollectionPtr GetActionLists() override;
  IVariableNameSpacePtr GetVariables() override;
  IProjectObjectServicePtr GetProjectObjectService() override;
  IProjectObjectListPtr GetProjectObjectList() override;
  std::shared_ptr<IPropertySetService> GetPropertySetService() override;
  std::shared_ptr<IFileSetService> GetFileSetService() override;
  std::shared_ptr<IZBFileSetService> GetFileSetAPI() override;
  IVariableNameSpacePtr GetRuntimeDefinedVariables() override;
  std::string GetProjectAuthor() override;
  std::string GetProjectNotes() override;
  void SetProjectAuthor(const std::string& Value) override;
  void SetProjectNotes(const std::string& Value) override;
  std::string GetProjectID() override;
  void SetProjectID(const std::string& value) override;
  TCryptoAlgorithm GetCryptoAlgorithm() override;
  // The stored edit password is encrypted anew under the new algorithm.
  void SetCryptoAlgorithm(TCryptoAlgorithm value) override;
  void ReloadAllCustomActionsFromPackageDefs() override;
  bool GetProjectHasActions() override;
  void ResetBuildStatus() override;
  int GetMyRefCount() override;
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateProject(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance) override;
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                          const std::vector<std::shared_ptr<IZBAction>>& selectedActions,
                          bool includeChildActions) override;
  void ResetProjectObjects() override;
  void ResetLocalVariables() override;
  std::shared_ptr<IProjectDebuggingInfo> ProjectDebuggingInfo() override;
  std::shared_ptr<IZBAction> FindActionByOriginalID(const std::string& originalID) override;
  // The variable itself goes to FVariables and its name to FRuntimeDefinedVariable. Both are
  // needed, as the name is what tells it from a variable that has to be saved.
  void AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType, const std::string& AFormatString,
                                 const std::string& ADefaultValue, bool makeEnv, bool isMacro,
                                 bool isPersistent) override;
  void AddRuntimeDefinedVariable(const IVariablePtr& variable) override;
  // The caller makes and keeps the list; it is filled through the reference.
  void ProjectInfoGetWatchesList(Platform::TStringList& AList) override;
  void ProjectInfoSetWatchesList(const Platform::TStringList& AList) override;
  void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ProjectInfoSetCollapsedNodeStates(const Platform::TStringList& AList) override;
  void ProjectInfoGetCollapsedNodeStates(Platform::TStringList& AList) override;
  // A value is addressed by action ID and value name together, so two actions can use the same
  // value name. The property set members below pair a set name with a value name in the same way.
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
  bool GetProjectInfoModified() override;

  // IGetProjectObjListPriv
  IZBProjectObjectListPrvIntfPtr GetProjObjListPriv() override;

  // The project-information side file.
  TZBProjectInfo& ProjectInfo() { return *FProjectInfo; }

protected:
  // Out of reach for std::make_shared and for outside code, which keeps a project without its main
  // list from being made by accident.
  TZBProject();

private:
  void Initialize();
  void ResetToNew();

  // Recursive, so a thread that already holds it can enter a second guarded method without
  // blocking itself. The other fields get no protection from it.
  std::recursive_mutex FMonitor;
  ITargetCollectionPtr FActionLists;
  IVariableNameSpacePtr FVariables;
  std::string FName;
  std::string FProjectID;
  bool FModified = false;
  std::string FFileName;
  IZBProjectObjectListPrvIntfPtr FProjObjList;
  // Readable only under the algorithm in FCryptoAlgorithm, so the two have to change together.
  // SetCryptoAlgorithm does this by encrypting anew.
  std::string FEncryptedEditPassword;
  // The order counts, because callers can ask for a script by its index.
  std::vector<IZBProjectGlobalScriptPtr> FGlobalScripts;
  std::string FProjectAuthor;
  std::string FProjectNotes;
  IProjectObjectServicePtr FProjectObjectService;
  std::shared_ptr<IFileSetService> FFileSetService;
  std::shared_ptr<IZBFileSetService> FFileSetAPI;
  std::shared_ptr<IPropertySetService> FPropertySetService;
  // ProjectInfo() dereferences this without a test, so it has to be set before the first such call
  // and stay set for the life of the project.
  std::unique_ptr<TZBProjectInfo> FProjectInfo;
  std::unique_ptr<TProjectDebuggingInfo> FProjectDebuggingInfo;
  bool FIsIncluded = false;
  // The names of the variables the run defined (Define Variable, a run's
  // own settings): they live in FVariables for the run and are never saved.
  IVariableNameSpacePtr FRuntimeDefinedVariable;
  // Has no initial value here, unlike FModified and FIsIncluded, so construction has to assign one
  // before anything reads it.
  TCryptoAlgorithm FCryptoAlgorithm;
};

} // namespace Kavlo
