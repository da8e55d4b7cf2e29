#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

// A namespace reset met variables whose defaults refer to each other in a
// circle.
class EZBVariableRecursionException : public Exception
{
public:
  using Exception::Exception;
};

// Expands texts for an editor or a log export, and lists the variables it
// expands with.
class IStringExpand : public virtual IInterface
{
public:
  virtual std::string ExpandString(const std::string& s, bool ARaiseExceptions) = 0;
  virtual std::string ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions) = 0;
  // Replaces the list's items by the names of the variables, each followed
  // by "=" and its type's identifier when includeTypeInfo; updatableOnly
  // keeps the variables of UpdatableScopes that are no macros, and a
  // non-empty typeFilter the variables of those types.
  virtual void GetVariablesList(Platform::TStringList& list, bool updatableOnly, TVariableScopes UpdatableScopes,
                                bool includeTypeInfo, TVariableTypes typeFilter) = 0;
  // Replaces the list's items by "name=default value" of every variable.
  virtual void GetVariablesNameDefaultValuePairs(Platform::TStringList& list) = 0;
};

using IStringExpandPtr = std::shared_ptr<IStringExpand>;

// A stack of names that refuses a name already on it (without regard to
// case), for code that follows references by name and must stop at a cycle.
class IZBAntiRecursionStack : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F3CD465B-7A22-443F-8D8A-C1AC47243560}");

  // False, changing nothing, when the name is on the stack already.
  virtual bool Push(const std::string& name) = 0;
  // The top name, removed; empty when the stack is empty.
  virtual std::string Pop() = 0;
  virtual void Clear() = 0;
};

using IZBAntiRecursionStackPtr = std::shared_ptr<IZBAntiRecursionStack>;

class IZBAction;
class IZBApplicationInstance;
class IZBActionValidateErrorList;
class ITargetCollection;
class IProjectObjectService;
class IProjectObjectList;
class IPropertySetService;
class IFileSetService;
class IZBFileSetService;
class IProjectDebuggingInfo;

// The project-wide script of one script language.
class IZBProjectGlobalScript : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{06A3D301-0085-428C-A537-CACA1D2A1031}");

  virtual std::string GetScriptLanguage() = 0;
  virtual std::string GetScript() = 0;
  virtual void SetScriptLanguage(const std::string& value) = 0;
  virtual void SetScript(const std::string& value) = 0;
};

using IZBProjectGlobalScriptPtr = std::shared_ptr<IZBProjectGlobalScript>;

// The root of a project's object tree: its action lists, variables, global
// scripts, project objects and side-file data.
class IZBProject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3B12441F-CE26-4D17-AFA7-708570206835}");

  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& Value) = 0;
  virtual std::string GetFileName() = 0;
  virtual void SetFileName(const std::string& Value) = 0;
  virtual void SetModified(bool Value) = 0;
  // Also true while a side file has unsaved changes.
  virtual bool GetModified() = 0;
  virtual void SetIsIncluded(bool Value) = 0;
  virtual bool GetIsIncluded() = 0;
  virtual void SetEditPassword(const std::string& Value) = 0;
  virtual std::string GetEditPassword() = 0;
  // Finds or creates the script of that language.
  virtual IZBProjectGlobalScriptPtr GetProjectGlobalScript(const std::string& scriptLanguage) = 0;
  virtual IZBProjectGlobalScriptPtr GetProjectGlobalScript(int index) = 0;
  virtual int GetProjectGlobalScriptCount() = 0;
  // Makes every ID unique; one line per change.
  virtual std::unique_ptr<Platform::TStringList> ValidateProjectIDs() = 0;
  virtual std::shared_ptr<ITargetCollection> GetActionLists() = 0;
  virtual IVariableNameSpacePtr GetVariables() = 0;
  virtual std::shared_ptr<IProjectObjectService> GetProjectObjectService() = 0;
  virtual std::shared_ptr<IProjectObjectList> GetProjectObjectList() = 0;
  virtual std::shared_ptr<IPropertySetService> GetPropertySetService() = 0;
  virtual std::shared_ptr<IFileSetService> GetFileSetService() = 0;
  virtual std::shared_ptr<IZBFileSetService> GetFileSetAPI() = 0;
  virtual IVariableNameSpacePtr GetRuntimeDefinedVariables() = 0;
  virtual std::string GetProjectAuthor() = 0;
  virtual std::string GetProjectNotes() = 0;
  virtual void SetProjectAuthor(const std::string& Value) = 0;
  virtual void SetProjectNotes(const std::string& Value) = 0;
  virtual std::string GetProjectID() = 0;
  // An empty text keeps the ID.
  virtual void SetProjectID(const std::string& value) = 0;
  virtual TCryptoAlgorithm GetCryptoAlgorithm() = 0;
  virtual void SetCryptoAlgorithm(TCryptoAlgorithm value) = 0;
  virtual void ReloadAllCustomActionsFromPackageDefs() = 0;
  virtual bool GetProjectHasActions() = 0;
  virtual void ResetBuildStatus() = 0;
  virtual int GetMyRefCount() = 0;
  virtual std::shared_ptr<IZBActionValidateErrorList> ValidateProject(
      const std::shared_ptr<IZBApplicationInstance>& AAplicationInstance) = 0;
  virtual std::shared_ptr<IZBActionValidateErrorList> ValidateSelectedActions(
      const std::shared_ptr<IZBApplicationInstance>& AAplicationInstance,
      const std::vector<std::shared_ptr<IZBAction>>& selectedActions, bool includeChildActions) = 0;
  virtual void ResetProjectObjects() = 0;
  virtual void ResetLocalVariables() = 0;
  // Made for the current file name on first use.
  virtual std::shared_ptr<IProjectDebuggingInfo> ProjectDebuggingInfo() = 0;
  virtual std::shared_ptr<IZBAction> FindActionByOriginalID(const std::string& originalID) = 0;
  // Only for an included project.
  virtual void AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType,
                                         const std::string& AFormatString, const std::string& ADefaultValue,
                                         bool makeEnv, bool isMacro, bool isPersistent) = 0;
  virtual void AddRuntimeDefinedVariable(const IVariablePtr& variable) = 0;
  // The project-information side file.
  virtual void ProjectInfoGetWatchesList(Platform::TStringList& AList) = 0;
  virtual void ProjectInfoSetWatchesList(const Platform::TStringList& AList) = 0;
  virtual void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  virtual void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  virtual void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  virtual void ProjectInfoSetCollapsedNodeStates(const Platform::TStringList& AList) = 0;
  virtual void ProjectInfoGetCollapsedNodeStates(Platform::TStringList& AList) = 0;
  // Values an action keeps outside the project file, keyed by its original ID.
  virtual void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                             const std::string& AValue) = 0;
  // "" when nothing is stored.
  virtual std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) = 0;
  virtual void ProjectInfoActionClearPersistValues(const std::string& AActionID) = 0;
  virtual void ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                                  const std::string& AValue) = 0;
  virtual std::string ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                          const std::string& AValueName) = 0;
  virtual void ProjectInfoPropertySetClearValues(const std::string& APropSetName) = 0;
  virtual bool ProjectInfoPropertySetSectionExists(const std::string& APropSetName) = 0;
  virtual void ProjectInfoPropertySetGetNames(const std::string& APropSetName, Platform::TStringList& ANamesSL) = 0;
  virtual void ProjectInfoApplyProjectProperties(double ALastBuildStart, double ALastBuildRun, bool ALastBuildState,
                                                 const std::string& ALastBuildID) = 0;
  virtual void SaveProjectInfo() = 0;
  virtual void LoadProjectInfo(bool AttemptToUpgrade) = 0;
  virtual std::string GetProjectInfoFilename() = 0;
};

using IZBProjectPtr = std::shared_ptr<IZBProject>;

// Implemented by the stand-in project of an asynchronous run.
class IZBProjectProxy : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{10CAD021-9AEC-491A-BB7E-EF71BDE04181}");

  virtual IZBProjectPtr RootProject() = 0;
};

} // namespace Kavlo
