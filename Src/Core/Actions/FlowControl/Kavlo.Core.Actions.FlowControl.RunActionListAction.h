#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

class ITargetParamValueList;
class INestedTargetRunner;
class IStepper;

// Calls another action list of the same project like a subroutine: passes
// parameter values, runs the list with its dependencies through a
// dependency runner on the caller's thread under the caller's stepper, one
// call level deeper, and copies out parameters back.
//
// Lock: FRunnerLock guards FRunner, which the stepper's thread reaches
// through StopSignalled and GetCanTerminate while the run thread creates
// and releases it; a leaf (the runner's own calls take only their own).
class TRunActionListAction : public TZBAction,
                             public virtual IZBRunActionListAction,
                             public virtual IActionSearchInternals,
                             public virtual IActionRenameVariableReferences
{
public:
  TRunActionListAction();
  static const TClassMeta& ClassMeta();
  // Registers the class, its list editor and its script method.
  static void RegisterActions();

  // ISerializable: the parameter values are a child object.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  bool Execute() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  bool GetCanIgnoreFailure() override;
  bool CanRunUnderAsync() override;
  std::string GetFormattedDescription() override;
  bool GetCanTerminate() override;
  void StopSignalled() override;
  std::string GetErrors() override;
  std::string GetErrorActionDescription() override;
  std::unique_ptr<Platform::TStringList> GetDefinedVariables() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  // IZBRunActionListAction
  void SetErrorsInfo(const std::string& errors, const std::string& errorActionDescription) override;
  std::string GetActionListID() override;
  void SetActionListID(const std::string& value);

  // IActionSearchInternals: the parameter values.
  void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& registerResult) override;
  void DoInternalReplace(const std::string& propertyName, const std::string& oldText, const std::string& newText,
                         bool ignoreCase) override;
  // IActionRenameVariableReferences: out variables only.
  void RenameVariableReference(const Platform::TStringList& renamedVariables) override;

  // Raises "Unable to find Action List: <name>" when the project has none.
  void SetActionListByName(const std::string& AActionListName);
  // The simple form: lines of name, "=" and value.
  Platform::TStringList& GetParams();
  // Replaces the parameter values by the lines' (first value of a name wins).
  void SetParams(const Platform::TStringList& value);
  std::shared_ptr<ITargetParamValueList> GetTargetParamValueList();

  bool FailIfActionListEmpty = false;
  bool ResetDependencyChain = false;

private:
  // Everything of a call after the runner exists; false when it failed.
  bool RunList(const std::shared_ptr<IStepper>& stepper, const std::string& listName);
  void ReleaseRunner();

  std::string FActionListID;
  std::unique_ptr<Platform::TStringList> FParams;
  std::shared_ptr<ITargetParamValueList> FParamValues;
  std::mutex FRunnerLock;
  std::shared_ptr<INestedTargetRunner> FRunner;
  std::atomic<bool> FStopRequested = false;
  std::string FRunErrors;
  std::string FRunErrorActionDescription;
};

} // namespace Kavlo
