/*
 * Fills and clears the class slots of three custom action kinds: both script kinds share one class
 * and the COM kind has its own. The reset stores null in the same three slots, so a kind added to
 * one function belongs in the other too.
 */
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.Runtimes.h"

#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.NativeAction.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.ScriptBasedAction.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.Services.h"

namespace Kavlo {

void InitCustomActionServices()
{
  SetCustomActionClass(TZBUserActionImplType::atScript, &TZBScriptBasedAction::ClassMeta());
  SetCustomActionClass(TZBUserActionImplType::atRuntimeScript, &TZBScriptBasedAction::ClassMeta());
  SetCustomActionClass(TZBUserActionImplType::atComObject, &TZBComBasedAction::ClassMeta());
}

void ResetCustomActionServices()
{
  for (const TZBUserActionImplType kind :
       {TZBUserActionImplType::atScript, TZBUserActionImplType::atRuntimeScript, TZBUserActionImplType::atComObject})
    SetCustomActionClass(kind, nullptr);
}

} // namespace Kavlo
