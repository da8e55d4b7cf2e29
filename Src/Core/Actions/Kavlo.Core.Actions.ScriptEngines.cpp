/*
 * Tracks which stop flags apply to the scripts of each thread, through a chain of nested scopes,
 * and looks up the engine provider and helper in the service container.
 */
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

namespace {

thread_local const TScriptStopScope* CurrentStopScope = nullptr;

} // namespace

TScriptStopScope::TScriptStopScope(const std::atomic<bool>& stopRequested)
  : FStopRequested(stopRequested), FOuter(CurrentStopScope)
{
  CurrentStopScope = this;
}

TScriptStopScope::~TScriptStopScope()
{
  CurrentStopScope = FOuter;
}

bool TScriptStopScope::StopRequested()
{
  return CurrentStopScope && CurrentStopScope->Requested();
}

const TScriptStopScope* TScriptStopScope::Current()
{
  return CurrentStopScope;
}

bool TScriptStopScope::Requested() const
{
  // Searches outward, so a stop set on an outer scope also reaches scripts nested in it whose own
  // flag is clear.
  for (const TScriptStopScope* scope = this; scope; scope = scope->FOuter)
    if (scope->FStopRequested)
      return true;
  return false;
}

} // namespace Kavlo

namespace Kavlo::TCoreScripting {

namespace {

template <class I>
std::shared_ptr<I> ResolveOrNothing()
{
  try {
    return TCoreIoC::Resolve<I>();
  } catch (const EIoCResolutionException&) {
    // Only a failed resolution becomes an empty pointer; other exceptions pass through to the
    // caller.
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
