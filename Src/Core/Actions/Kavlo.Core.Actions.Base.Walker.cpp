// The base action's walker: which action runs after this one.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

namespace Kavlo {

// Finds the action to run next by going down into children and back up through parents. An action
// asked about itself looks to its children; asked about one of them, it looks for the next
// runnable child and then usually asks its own parent. GetNextActionSource lets a derived class
// change the choice before and after the children, and ActOnNextAction carries it out. A null
// result means that there is no next action.
void TZBAction::GetNextActionSource(TZBNextActionSourceState /*state*/, TZBNextAction& /*next*/) {}

IZBActionPtr TZBAction::GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action)
{
  // The context is in place only for this walk, where ActOnNextAction reads it. Both exits put the
  // previous one back, so nested walks unwind correctly.
  IZBActionContextPtr previous = FContext.exchange(context);
  try {
    IZBActionPtr result = GetNextAction(Action);
    FContext.store(std::move(previous));
    return result;
  } catch (...) {
    FContext.store(std::move(previous));
    throw;
  }
}

IZBActionPtr TZBAction::ParentAnswer()
{
  const IZBActionPtr parent = GetParent();
  // Passing itself tells the parent where to resume: after this child.
  return parent ? parent->GetNextAction(Self()) : nullptr;
}

IZBActionPtr TZBAction::NextRunnableChildAfter(int index)
{
  // With three children of which the second is not runnable, index 0 leads to the third.
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < ChildActions().size(); ++i)
    if (ChildActions()[i]->GetIsRunable())
      return ChildActions()[i];
  return nullptr;
}

IZBActionPtr TZBAction::ActOnNextAction(TZBNextAction next)
{
  switch (next) {
  case TZBNextAction::naNone:
    return nullptr;
  case TZBNextAction::naFirstChild:
    if (IZBActionPtr child = GetFirstExcutableChildAction())
      return child;
    return ParentAnswer();
  case TZBNextAction::naSelf:
    return Self();
  case TZBNextAction::naDelegateToParent:
    return ParentAnswer();
  case TZBNextAction::naParentNextSibling: {
    const IZBActionPtr parent = GetParent();
    // The root has no siblings to move to, so the walk ends.
    if (!parent || parent->GetIsRootAction())
      return nullptr;
    for (IZBActionPtr sibling = parent->GetNextSibling(); sibling; sibling = sibling->GetNextSibling())
      if (sibling->GetEnabled() && sibling->GetActionType() != TZBActionType::atCommentAction)
        return sibling;
    // With no sibling left, the grandparent continues as if the parent had just finished, under
    // the same context.
    const IZBActionPtr grandparent = parent->GetParent();
    return grandparent ? grandparent->GetNextAction(FContext.load(), parent) : nullptr;
  }
  }
  return nullptr;
}

IZBActionPtr TZBAction::GetNextAction(const IZBActionPtr& Action)
{
  if (!Action)
    return nullptr;
  const bool eligible = FEnabled &&
    (FStatus == TZBActionStatus::bsReady || FStatus == TZBActionStatus::bsRunning ||
     FStatus == TZBActionStatus::bsCompleted);
  // A disabled action, or one in another status, does not offer its children; the parent moves on
  // past it.
  if (!eligible)
    return ParentAnswer();
  if (Action.get() == static_cast<IZBAction*>(this)) {
    TZBNextAction next = TZBNextAction::naFirstChild;
    GetNextActionSource(TZBNextActionSourceState::nsBeforeChildren, next);
    return ActOnNextAction(next);
  }
  const int index = GetChildActionIndexOf(Action);
  if (index < 0)
    return nullptr;
  if (IZBActionPtr child = NextRunnableChildAfter(index))
    return child;
  // An override that answers naSelf here makes the action run again after its children, which is
  // how a loop can repeat.
  TZBNextAction next = TZBNextAction::naDelegateToParent;
  GetNextActionSource(TZBNextActionSourceState::nsAfterChildren, next);
  return ActOnNextAction(next);
}

} // namespace Kavlo
