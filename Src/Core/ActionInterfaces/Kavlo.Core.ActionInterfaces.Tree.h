#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"

#include <functional>

namespace Kavlo {

// Calls visit on the action, then on every action under it, parents before
// their children, in the children's order. Raises what visit raises.
void ForEachAction(const IZBActionPtr& action, const std::function<void(const IZBActionPtr&)>& visit);

} // namespace Kavlo
