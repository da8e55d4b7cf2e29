/*
 * Recursive depth-first walk over an action tree.
 */
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Tree.h"

namespace Kavlo {

void ForEachAction(const IZBActionPtr& action, const std::function<void(const IZBActionPtr&)>& visit)
{
  visit(action);
  // The count is read afresh, so children that visit appends are walked too.
  for (int index = 0; index < action->GetChildActionCount(); ++index)
    ForEachAction(action->GetChildAction(index), visit);
}

} // namespace Kavlo
