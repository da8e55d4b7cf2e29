/*
 * Connects each implementation kind of an action definition with the class that carries it out,
 * and disconnects them again. Both script kinds share TZBScriptBasedAction, while atComObject has
 * its own class.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Runtimes.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeAction.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptBasedAction.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"

namespace Kavlo {

void InitCustomActionServices()
{
  SetCustomActionClass(TZBUserActionImplType::atScript, &TZBScriptBasedAction::ClassMeta());
  SetCustomActionClass(TZBUserActionImplType::atRuntimeScript, &TZBScriptBasedAction::ClassMeta());
  SetCustomActionClass(TZBUserActionImplType::atComObject, &TZBComBasedAction::ClassMeta());
}

void ResetCustomActionServices()
{
  // The list must name the same kinds as InitCustomActionServices, or a kind added there would
  // keep its class after shut-down.
  for (const TZBUserActionImplType kind :
       {TZBUserActionImplType::atScript, TZBUserActionImplType::atRuntimeScript, TZBUserActionImplType::atComObject})
    SetCustomActionClass(kind, nullptr);
}

} // namespace Kavlo
