#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo::TCoreScripting {

IZBScriptEngineProviderPtr Provider()
{
  try {
    return TCoreIoC::Resolve<IZBScriptEngineProvider>();
  } catch (const EIoCResolutionException&) {
    return nullptr;
  }
}

} // namespace Kavlo::TCoreScripting
