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

  // Relinks every local namespace below the root to its new parent when the
  // namespace is not the one set already.
  void SetVariableNameSpace(const IVariableNameSpacePtr& value) override;
  IVariableNameSpacePtr GetVariableNameSpace() override;

private:
  TWeakReference<IVariableNameSpace> FVariableNameSpace;
};

} // namespace Kavlo
