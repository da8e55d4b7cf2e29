/*
 * Resolves the service through the container on each call, caching nothing here.
 */
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.NestedRuns.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

INestedRunServicePtr NestedRunService()
{
  return TCoreIoC::Resolve<INestedRunService>();
}

} // namespace Kavlo
