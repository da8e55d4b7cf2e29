/*
 * Stands in for a project where code under test needs a root object, with nothing read from or
 * written to disk. Variables, persisted values and project objects are really kept, in public
 * fields that a test can fill beforehand and inspect afterwards. The persist, retrieve and clear
 * methods work on two maps, one for actions and one for property sets, while both services share a
 * single object list. Most other methods do nothing or return an empty, zero, false or null
 * result, so a value set through the interface is often not there when read back.
 */
#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/VariableNamespaces.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Kavlo::Testing {

// A project root for action tests: a project namespace, a namespace of
// runtime-defined variables, an encryption algorithm, a project-object list
// with its services, and the per-action and per-property-set persisted values
// in memory.
class TFakeProject : public TSerializableObject, public virtual IZBProject
{
public:
  TFakeProject()
  {
    // The variable types are registered before a test can put variables into the namespaces below.
    RegisterVariableTypes();
    Variables = NewNamespace("Project", TVariableScope::vtProject);
    RuntimeVariables = NewNamespace("Runtime", TVariableScope::vtProject);
  }

  // GetVariables hands out this same pointer, so what a test adds here is what the code under test
  // finds.
  IVariableNameSpacePtr Variables;
  IVariableNameSpacePtr RuntimeVariables;
  // Changed only by writing the field: SetCryptoAlgorithm ignores its argument. IsIncluded and
  // FileName below work the same way.
  TCryptoAlgorithm Algorithm = TCryptoAlgorithm::Blowfish;
  bool IsIncluded = false;
  std::string FileName;
  // The key is the action ID followed by the value name, so two actions can use the same name
  // without meeting.
  std::map<std::pair<std::string, std::string>, std::string> Values;
  // Property-set sections of the project information: section -> name -> value.
  std::map<std::string, std::map<std::string, std::string>> PropertySetValues;
  // How often SaveProjectInfo was called; a test can tell from it that a save was asked for,
  // though nothing is saved.
  int ProjectInfoSaves = 0;
  std::vector<std::string> RuntimeDefined; // names handed to AddRuntimeDefinedVariable
  // Must stay above the two services: members are initialised in the order of declaration, and
  // both services take this list as they are built.
  const std::shared_ptr<TZBProjectObjectList> ObjectList = std::make_shared<TZBProjectObjectList>();
  const std::shared_ptr<IProjectObjectService> ObjectService =
    std::make_shared<TZBProjectObjectServiceImpl>(ObjectList, nullptr);
  const std::shared_ptr<IPropertySetService> PropertySets =
    std::make_shared<TZBPropertySetServiceImpl>(ObjectList, nullptr);

  IVariableNameSpacePtr GetVariables() override { return Variables; }
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() override { return ObjectService; }
  std::shared_ptr<IPropertySetService> GetPropertySetService() override { return PropertySets; }
  std::shared_ptr<IFileSetService> GetFileSetService() override { return nullptr; }
  TCryptoAlgorithm GetCryptoAlgorithm() override { return Algorithm; }
  void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                     const std::string& AValue) override
  {
    // A second value under the same action and name replaces the first.
    Values[{AActionID, AValueName}] = AValue;
  }
  std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) override
  {
    // Uses find and not the index operator, so that a lookup adds no entry. A missing value and a
    // stored empty one both come back as an empty string.
    const auto found = Values.find({AActionID, AValueName});
    return found == Values.end() ? std::string() : found->second;
  }
  void ProjectInfoActionClearPersistValues(const std::string& AActionID) override
  {
    // Compares only the action half of the key: with {A,x}, {A,y} and {B,x} stored, clearing A
    // leaves {B,x}.
    std::erase_if(Values, [&](const auto& entry) { return entry.first.first == AActionID; });
  }

  // The rest of the project answers nothing.
  std::string GetName() override { return {}; }
  // Dropped, so GetName stays empty whatever was set.
  void SetName(const std::string&) override {}
  std::string GetFileName() override { return FileName; }
  void SetFileName(const std::string&) override {}
  void SetModified(bool) override {}
  bool GetModified() override { return false; }
  void SetIsIncluded(bool) override {}
  bool GetIsIncluded() override { return IsIncluded; }
  void SetEditPassword(const std::string&) override {}
  std::string GetEditPassword() override { return {}; }
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(const std::string&) override { return {}; }
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(int) override { return {}; }
  int GetProjectGlobalScriptCount() override { return 0; }
  // A null pointer, not an empty list; the same holds for the validation results further down.
  std::unique_ptr<Platform::TStringList> ValidateProjectIDs() override { return {}; }
  std::shared_ptr<ITargetCollection> GetActionLists() override { return {}; }
  // Null although ObjectList exists; a test reaches the list through the field or through the
  // services that share it.
  std::shared_ptr<IProjectObjectList> GetProjectObjectList() override { return {}; }
  std::shared_ptr<IZBFileSetService> GetFileSetAPI() override { return {}; }
  IVariableNameSpacePtr GetRuntimeDefinedVariables() override { return RuntimeVariables; }
  std::string GetProjectAuthor() override { return {}; }
  std::string GetProjectNotes() override { return {}; }
  void SetProjectAuthor(const std::string&) override {}
  void SetProjectNotes(const std::string&) override {}
  std::string GetProjectID() override { return {}; }
  void SetProjectID(const std::string&) override {}
  void SetCryptoAlgorithm(TCryptoAlgorithm) override {}
  void ReloadAllCustomActionsFromPackageDefs() override {}
  bool GetProjectHasActions() override { return false; }
  void ResetBuildStatus() override {}
  int GetMyRefCount() override { return 0; }
  std::shared_ptr<IZBActionValidateErrorList> ValidateProject(const std::shared_ptr<IZBApplicationInstance>&) override
  {
    return {};
  }
  std::shared_ptr<IZBActionValidateErrorList> ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>&,
                                                                      const std::vector<std::shared_ptr<IZBAction>>&,
                                                                      bool) override
  {
    return {};
  }
  void ResetProjectObjects() override {}
  void ResetLocalVariables() override {}
  std::shared_ptr<IProjectDebuggingInfo> ProjectDebuggingInfo() override { return {}; }
  std::shared_ptr<IZBAction> FindActionByOriginalID(const std::string&) override { return {}; }
  // Notes just the name and drops type, value and flags. No variable is created, so
  // RuntimeVariables does not hold it, and a name handed in twice is listed twice.
  void AddRuntimeDefinedVariable(const std::string& AName, TVariableType, const std::string&, const std::string&, bool,
                                 bool, bool) override
  {
    RuntimeDefined.push_back(AName);
  }
  // Unlike the overload above, this one puts the variable itself into RuntimeVariables and leaves
  // RuntimeDefined as it was.
  void AddRuntimeDefinedVariable(const IVariablePtr& variable) override { RuntimeVariables->AddVariable(variable); }
  void ProjectInfoGetWatchesList(Platform::TStringList&) override {}
  void ProjectInfoSetWatchesList(const Platform::TStringList&) override {}
  void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr&) override {}
  void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr&) override {}
  void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr&) override {}
  void ProjectInfoSetCollapsedNodeStates(const Platform::TStringList&) override {}
  void ProjectInfoGetCollapsedNodeStates(Platform::TStringList&) override {}
  void ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                          const std::string& AValue) override
  {
    // The first value of a property set also creates its section, and from then on
    // ProjectInfoPropertySetSectionExists answers true.
    PropertySetValues[APropSetName][AValueName] = AValue;
  }
  std::string ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                  const std::string& AValueName) override
  {
    // Looks up section and name in two steps, because indexing would create the section and a mere
    // read would then make it seem to exist.
    const auto section = PropertySetValues.find(APropSetName);
    if (section == PropertySetValues.end())
      return {};
    const auto found = section->second.find(AValueName);
    return found == section->second.end() ? std::string() : found->second;
  }
  void ProjectInfoPropertySetClearValues(const std::string& APropSetName) override
  {
    // Removes the section itself along with its values, so it no longer exists afterwards; an
    // unknown name changes nothing.
    PropertySetValues.erase(APropSetName);
  }
  bool ProjectInfoPropertySetSectionExists(const std::string& APropSetName) override
  {
    return PropertySetValues.contains(APropSetName);
  }
  void ProjectInfoPropertySetGetNames(const std::string& APropSetName, Platform::TStringList& ANamesSL) override
  {
    // Cleared before the lookup, so an unknown section gives an empty list and not the caller's
    // old entries. The names are added in the map's sorted order, not in the order they were
    // stored.
    ANamesSL.Clear();
    if (const auto section = PropertySetValues.find(APropSetName); section != PropertySetValues.end())
      for (const auto& [name, value] : section->second)
        ANamesSL.Add(name);
  }
  void ProjectInfoApplyProjectProperties(double, double, bool, const std::string&) override {}
  void SaveProjectInfo() override { ++ProjectInfoSaves; }
  void LoadProjectInfo(bool) override {}
  std::string GetProjectInfoFilename() override { return {}; }
  bool GetProjectInfoModified() override { return false; }
};

} // namespace Kavlo::Testing
