#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

namespace Kavlo {

// The invisible root action of an action list: its children are the list's
// actions, which resolve variables in the namespace it answers (the list's
// parameters while they live, else the project's variables).
class TRootAction : public TZBAction, public virtual IRootAction
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the class with the serializer, also under the name older
  // project files stored the root by, and as the transient IRootAction that
  // every new action list takes its root from.
  static void RegisterTypes();

  // Read into an action list: takes the list's parameters as its namespace
  // before the actions below it are read, so that they link to it as they
  // are added instead of in a walk of the whole tree once the list gets it.
  void CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass) override;
  // Relinks every local namespace below the root to its new parent when the
  // namespace is not the one set already.
  void SetVariableNameSpace(const IVariableNameSpacePtr& value) override;
  IVariableNameSpacePtr GetVariableNameSpace() override;

private:
  TWeakReference<IVariableNameSpace> FVariableNameSpace;
};

} // namespace Kavlo
