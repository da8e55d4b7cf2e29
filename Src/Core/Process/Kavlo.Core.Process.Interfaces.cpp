/*
 * Resolves IProcess through the container, so callers need no implementing class.
 */
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

IProcessPtr TProcess::NewProcess()
{
  return TCoreIoC::Resolve<IProcess>();
}

} // namespace Kavlo
