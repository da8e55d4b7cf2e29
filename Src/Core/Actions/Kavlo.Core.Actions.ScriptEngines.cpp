#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo::TCoreScripting {

namespace {

template <class I>
std::shared_ptr<I> ResolveOrNothing()
{
  try {
    return TCoreIoC::Resolve<I>();
  } catch (const EIoCResolutionException&) {
    return nullptr;
  }
}

} // namespace

IZBScriptEngineProviderPtr Provider()
{
  return ResolveOrNothing<IZBScriptEngineProvider>();
}

IZBScriptEngineHelperPtr Helper()
{
  return ResolveOrNothing<IZBScriptEngineHelper>();
}

} // namespace Kavlo::TCoreScripting
