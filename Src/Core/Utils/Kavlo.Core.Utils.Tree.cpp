/*
 * Raises the error for a visit that refuses children during an upward walk or after they were
 * visited.
 */
#include "Core/Utils/Kavlo.Core.Utils.Tree.h"

namespace Kavlo {

void RaiseCannotStopChildren(TVisitorDirection direction)
{
  throw Exception(direction == TVisitorDirection::VisitParents
                    ? "Can not stop children call when recursing parents!"
                    : "Can not stop children call when using tail recursion!");
}

} // namespace Kavlo
