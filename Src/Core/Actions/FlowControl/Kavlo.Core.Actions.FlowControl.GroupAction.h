#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include <memory>
#include <string>

namespace Kavlo {

// Runs its children in order inside a variable scope of its own: variables
// defined on the group live in its local namespace, whose parent is the
// namespace of the group's parent action, so the children find them first.
// The local variables are saved as the group's first children.
class TGroupAction : public TZBAction, public virtual IActionSearchInternals, public virtual IOwnsVariableNamespace
{
public:
  TGroupAction();
  ~TGroupAction() override;
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  bool Execute() override;
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  IVariableNameSpacePtr GetVariableNameSpace() override;
  std::unique_ptr<Platform::TStringList> GetDefinedVariables() override;
  bool ActionHasVariables() override;
  void SetParent(const IZBActionPtr& value) override;
  void HandleParentChanged() override;
  void ResetLocalVariables() override;
  // Resets the local variables only, from their expanded defaults.
  void ResetLocalVariablesEx(bool raiseExceptions) override;
  void EndAction(bool ActionResult) override;
  std::string GetActionName() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  // IActionSearchInternals: the local variables' names and default values.
  void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& registerResult) override;
  // Only for "LocalVariable.DefaultValue": whole default values equal to
  // oldText become newText.
  void DoInternalReplace(const std::string& propertyName, const std::string& oldText, const std::string& newText,
                         bool ignoreCase) override;
  // IOwnsVariableNamespace
  void UpdateNamespaceParent() override;

  bool GetLastResult() const { return FLastResult; }

private:
  IVariableNameSpacePtr FLocalVariables;
  bool FLastResult = false;
};

} // namespace Kavlo
