#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

namespace Kavlo {

// Ends the innermost loop around it and tells the runner where the run goes
// on: the action after that loop.
class TExitLoopAction : public TZBAction, public virtual IZBExitLoopAction, public virtual IZBActionNeedsRuntimeReset
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  // IZBExitLoopAction: the nearest ancestor that is a loop; empty when none.
  IZBActionPtr GetLoopAction() override;
  // IZBActionNeedsRuntimeReset
  void Reset() override;

  bool Execute() override;
  using TZBAction::GetNextAction;
  // The action after the loop once the loop was left; a skipped Exit Loop,
  // or one whose failure was ignored, lets the walk go on as usual.
  IZBActionPtr GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action) override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;

private:
  // Weak: the action after the loop may be an enclosing loop.
  TWeakReference<IZBAction> FNextAction;
  // The last execution left its loop.
  bool FLeftLoop = false;
};

} // namespace Kavlo
