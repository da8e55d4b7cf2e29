/*
 * Binds the definition interfaces of custom actions (pages, properties, events, scripts, packages
 * and so on) to their implementing classes in the core type register. It is one straight run of
 * calls in which no call uses the result of another, and all pass the same flag. Code that asks
 * the register for one of these interfaces depends on this function having run first.
 */
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.Types.h"

#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.ActionDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.ControlEventDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.EventDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.OptionsDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.PackageDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.PropertyDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.PropertyPageDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.PropertyPageProxyDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.PropertySetDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.ScriptDef.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.ScriptParams.h"
#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

void TCustomActionTypes::RegisterTypes()
{
  // Gives the bare false in the calls below a readable name. All fourteen registrations share it,
  // so changing it here changes every one of them at once.
  constexpr bool Transient = false;
  TCoreIoCRegister::RegisterType<IZBUserActionPropertyPageDef, TZBUserActionPropertyPageDef>(Transient);
  // A page with a script has an interface of its own, so it is registered beside the plain page
  // definition and does not replace it.
  TCoreIoCRegister::RegisterType<IZBUserPropPageWithScriptDef, TZBUserActionPropertyPageWithScriptDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionPropertyPageProxyDef, TZBUserActionPropertyPageProxyDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserSharedPropertyPage, TZBUserSharedPropertyPage>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionControlEventDef, TZBUserActionControlEventDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionPropertyDef, TZBUserActionPropertyDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionEventDef, TZBUserActionEventDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionScriptParamDef, TZBUserActionScriptParamDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionScriptParamsDef, TZBUserActionScriptParamsDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserScriptDef, TZBUserScriptDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionDef, TZBUserActionDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserOptionsDef, TZBUserOptionsDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserPropertySetDef, TZBUserPropertySetDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionPackageDef, TZBUserActionPackageDef>(Transient);
}

} // namespace Kavlo
