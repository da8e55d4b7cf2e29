#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IncludeProject.Interfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

class IStepper;
class ITargetParamValueList;
class INestedTargetRunner;

// The persistent class "projectparameter".
class TProjectParameter : public TSerializableObject, public virtual IProjectParameter
{
public:
  TProjectParameter();
  static const TClassMeta& ClassMeta();

  void Assign(const IProjectParameterPtr& source) override;
  std::string GetName() override;
  void SetName(const std::string& value) override;
  // The multi-line value of an older file, without its final line break,
  // when no value is set otherwise.
  std::string GetValue() override;
  void SetValue(const std::string& value) override;
  std::string GetOutVariableName() override;
  void SetOutVariableName(const std::string& value) override;
  Platform::TStringList& GetOldValue();

private:
  std::string FName;
  std::string FStrValue;
  std::string FOutVariableName;
  std::unique_ptr<Platform::TStringList> FValue;
};

// The persistent class "projectparametercollection": its parameters are its
// children.
class TProjectParameterCollection : public TSerializableObject, public virtual IProjectParameterCollection
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the parameter and collection classes for serialization.
  static void RegisterTypes();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  IProjectParameterPtr GetParamByIndex(int index) override;
  void SetParamByIndex(int index, const IProjectParameterPtr& value) override;
  void Add(const IProjectParameterPtr& value) override;
  IProjectParameterPtr Add(const std::string& name, const std::string& value,
                           const std::string& outVariableName) override;
  void Clear() override;
  ISerializablePtr AsObject() override;
  int Count() override;
  void Assign(const IProjectParameterCollectionPtr& source) override;

private:
  std::vector<IProjectParameterPtr> FParameters;
};

// Runs one action list of another project file as a step of the current
// run: loads it into an application instance linked to the host's, prepares
// its variables (shared with the host through proxies, or set from
// parameters), runs the list with a dependency runner on the host's run
// thread under the host's stepper, then merges counters, run-time variables
// and out variables back.
//
// Lock: FRunnerLock guards FRunner, which stop and terminate requests reach
// from the stepper's thread while the run thread creates and releases it; a
// leaf (the runner's command calls take only their own locks).
class TCustomIncludeProjectAction : public TZBAction,
                                    public virtual IZBIncludeProjectAction,
                                    public virtual IActionRenameVariableReferences,
                                    public virtual IActionSearchInternals
{
public:
  TCustomIncludeProjectAction();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  bool Execute() override;
  void StopSignalled() override;
  void TerminateAction() override;
  std::string GetErrors() override;
  std::string GetErrorActionDescription() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  bool CanRunUnderAsync() override;
  std::string GetFormattedDescription() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  // IZBIncludeProjectAction: ProjectFile expanded without raising.
  std::string GetProjectFileName() override;
  // Renames parameters, references in their values and out variables.
  void RenameVariableReference(const Platform::TStringList& renamedVariables) override;
  void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& registerResult) override;
  void DoInternalReplace(const std::string& propertyName, const std::string& oldText, const std::string& newText,
                         bool ignoreCase) override;

  IProjectParameterCollectionPtr GetParameters() { return FParameters; }
  // The parameters as lines of name, "=" and value, made anew at each read.
  Platform::TStringList& GetParameterLines();
  // Replaces the parameters by the lines of name, "=" and value; a line
  // without "=" replaces the value of the parameter before it.
  void SetParameters(const Platform::TStringList& lines);

  std::string ProjectFile;
  bool ShareHostVariableNameSpace = true;
  std::string RunActionList;
  bool FailIfUndefinedVars = false;
  bool LogParameters = false;

private:
  // An included project's action-list IDs, renewed for the run.
  struct TListIDs
  {
    ITargetPtr List;
    std::string ID;
    std::string TargetID;
  };
  using TIDMap = std::map<std::string, std::string>;

  // One included run, phase by phase: load the project, prepare its
  // variables, run its list and report, return its variables, end the run.
  struct TIncludedRun;
  bool IncludedRun(const IZBApplicationInstancePtr& host, const std::string& path);
  bool LoadIncluded(TIncludedRun& run);
  bool PrepareIncluded(TIncludedRun& run, const std::shared_ptr<ITargetParamValueList>& values,
                       const IProjectParameterCollectionPtr& variables);
  bool RunIncluded(TIncludedRun& run, const std::shared_ptr<ITargetParamValueList>& values,
                   const TProjectMergeVariableValues& merge);
  bool ReportIncludedResult();
  void ReturnVariables(TIncludedRun& run);
  // Writes the included project's side file when the run changed a value it
  // keeps; a file that cannot be written is a warning. Never raises.
  void SaveIncludedProjectInfo(const TIncludedRun& run);
  void EndIncludedRun(TIncludedRun& run);
  bool SortParameters(const std::shared_ptr<ITargetParamValueList>& values,
                      const IProjectParameterCollectionPtr& variables, const IZBProjectPtr& included);
  bool SetVariableParameters(const IProjectParameterCollectionPtr& variables, const IVariableNameSpacePtr& target);
  // Starts the list to run; false when the project has no such list.
  bool StartRunner(const IZBApplicationInstancePtr& included, const std::shared_ptr<IStepper>& stepper,
                   const std::shared_ptr<ITargetParamValueList>& values, bool steppingInto);
  bool SetOutVariables(const ITargetPtr& ranList);
  std::vector<TListIDs> RenewListIDs(const IZBProjectPtr& project);
  void RestoreListIDs(const IZBProjectPtr& project, const std::vector<TListIDs>& saved);
  // Dependencies, Run Action List and Export Log references through the map.
  static void MapListReferences(const IZBProjectPtr& project, const TIDMap& map);

  IProjectParameterCollectionPtr FParameters;
  std::unique_ptr<Platform::TStringList> FParameterLines; // what the last read of Parameters gave
  std::mutex FRunnerLock;
  std::shared_ptr<INestedTargetRunner> FRunner;
  std::string FIncludedErrors;
  std::string FIncludedFailingAction;
};

// The registered class, which publishes the properties.
class TIncludeProjectAction : public TCustomIncludeProjectAction
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the class and its project-file editor.
  static void RegisterActions();
};

} // namespace Kavlo
