/*
 * Leaves the innermost enclosing loop and works out where the run continues. Execute marks the
 * loop as exited and stores the following action; GetNextAction then hands that out once and
 * clears it.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitLoopAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"

namespace Kavlo {

const TClassMeta& TExitLoopAction::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TExitLoopAction>("TExitLoopAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.loop.exit")
                                    .Register();
  return meta;
}

void TExitLoopAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Flow Control", &ClassMeta(), "HEXITLOOP");
}

IZBActionPtr TExitLoopAction::GetLoopAction()
{
  // Walks outwards from the parent, so the nearest loop wins. Iterators that answer false to
  // IsLoopAction are passed over.
  for (IZBActionPtr action = GetParent(); action; action = action->GetParent())
    if (const auto loop = Supports<IZBIteratorAction>(action); loop && loop->IsLoopAction())
      return action;
  return nullptr;
}

void TExitLoopAction::Reset()
{
  FNextAction.Clear();
  FLeftLoop = false;
}

bool TExitLoopAction::Execute()
{
  Reset();
  const IZBActionPtr loop = GetLoopAction();
  if (!loop) {
    SendMessage("No loop found.. the Exit Loop action must be inside a loop or iterator.", TStatusTag::Error);
    return false;
  }
  // ExitLoop must come first: asked for the action after its last child, the loop could otherwise
  // start another iteration.
  Supports<IZBIteratorAction>(loop)->ExitLoop();
  const IZBActionPtr next =
    loop->GetNextAction(GetActionContext(), loop->GetChildAction(loop->GetChildActionCount() - 1));
  if (next)
    FNextAction = TWeakReference<IZBAction>(next);
  // Set even when nothing follows the loop, so that an empty FNextAction then means the end and
  // not the usual walk.
  FLeftLoop = true;
  return true;
}

IZBActionPtr TExitLoopAction::GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action)
{
  IZBActionPtr next = FLeftLoop && GetActionStatus() != TZBActionStatus::bsSkipped
    ? FNextAction.Data()
    : TZBAction::GetNextAction(context, Action);
  // Cleared only after next was read, so a stale target can't serve a later pass.
  Reset();
  return next;
}

TZBActionType TExitLoopAction::GetActionType()
{
  return TZBActionType::atExitLoop;
}

std::string TExitLoopAction::GetActionName()
{
  return "Exit Loop";
}

} // namespace Kavlo
