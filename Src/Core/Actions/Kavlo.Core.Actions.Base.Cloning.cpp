// The base action's cloning through the object copier that start-up
// installs.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include <mutex>

namespace Kavlo {

namespace {

std::mutex& CopierLock()
{
  static std::mutex lock;
  return lock;
}

TObjectCopier& Copier()
{
  static TObjectCopier copier;
  return copier;
}

} // namespace

void TZBAction::SetObjectCopier(TObjectCopier copier)
{
  std::lock_guard lock(CopierLock());
  Copier() = std::move(copier);
}

namespace {

// Gives each descendant of the copy the breakpoint of its twin in the
// source, as long as both trees have the same shape.
void CloneDescendantBreakPoints(const IZBActionPtr& source, const IZBActionPtr& copy)
{
  const int count = source->GetChildActionCount();
  if (count != copy->GetChildActionCount())
    return;
  for (int i = 0; i < count; ++i) {
    const IZBActionPtr sourceChild = source->GetChildAction(i);
    const IZBActionPtr copyChild = copy->GetChildAction(i);
    copyChild->CloneBreakPoint(sourceChild->GetBreakPoint());
    CloneDescendantBreakPoints(sourceChild, copyChild);
  }
}

} // namespace

IZBActionPtr TZBAction::CloneAction(bool includeChildren, const ISerializablePtr& ANewRoot, bool newIDs)
{
  TObjectCopier copier;
  {
    std::lock_guard lock(CopierLock());
    copier = Copier();
  }
  if (!copier)
    throw Exception("Cannot clone action " + GetDescription() + ": no object copier is installed");
  const IZBActionPtr self = Self();
  const IZBActionPtr copy = Supports<IZBAction>(copier(self, ANewRoot ? ANewRoot : GetRootObject()));
  if (!copy)
    throw Exception("Cannot clone action " + GetDescription() + ": the copy is not an action");
  if (newIDs)
    copy->ResetID();
  copy->CloneBreakPoint(GetBreakPoint());
  if (includeChildren) {
    CloneDescendantBreakPoints(self, copy);
  } else {
    while (const IZBActionPtr child = copy->GetChildAction(0))
      child->SetParent(nullptr);
  }
  return copy;
}

} // namespace Kavlo
