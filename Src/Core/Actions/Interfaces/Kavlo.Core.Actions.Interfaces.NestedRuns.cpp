/*
 * Resolves the nested run service from the core IoC container at each call.
 */
#include "Core/Actions/Interfaces/Kavlo.Core.Actions.Interfaces.NestedRuns.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

INestedRunServicePtr NestedRunService()
{
  return TCoreIoC::Resolve<INestedRunService>();
}

} // namespace Kavlo
